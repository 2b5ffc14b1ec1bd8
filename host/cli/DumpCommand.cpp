// dump: every vector object built, as text lines or one JSON answer.
#include "CommandRuns.h"
#include "Dump.h"
#include "DumpExtension.h"
#include "Report.h"
#include "Stages.h"

int RunDump(const Options& o, Session* s, std::ostream& out, std::ostream&) {
  BeginStage(o.stages, Stage::kWrite);
  if (o.json)
    out << "{\"result\": 1, \"objects\": " << DumpJsonObjects(s->document())
        << DocumentExtensionJson(s->document()) << JsonDiagnostics(s->diagnostics) << "}\n";
  else
    out << DumpText(s->document());
  return 0;
}
