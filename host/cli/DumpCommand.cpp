// dump: every vector object built, as text lines or one JSON answer.
#include "CommandRuns.h"
#include "Dump.h"
#include "DumpExtension.h"
#include "Report.h"

int RunDump(const Options& o, Session* s, std::ostream& out, std::ostream&) {
  if (o.json)
    out << "{\"result\": 1, \"objects\": " << DumpJsonObjects(s->document())
        << DocumentExtensionJson(s->document()) << JsonDiagnostics(s->diagnostics) << "}\n";
  else
    out << DumpText(s->document());
  return 0;
}
