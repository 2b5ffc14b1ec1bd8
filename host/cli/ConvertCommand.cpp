// convert: the file read and saved again as SVG.
#include "CommandRuns.h"
#include "Report.h"
#include "ResultCodes.h"
#include "Stages.h"

int RunConvert(const Options& o, Session* s, std::ostream&, std::ostream& err) {
  BeginStage(o.stages, Stage::kWrite);
  // The host's order: fltLoad with the kept description (no bitmap), then the save.
  auto load = MakeLoadRecord(o, s, nullptr);
  std::int32_t rc = s->module.load(load.get());
  if (rc != SUCCESS) return ReportFailure(o, rc, s->diagnostics, err, err);
  // What the save left out is told apart from what the reading did: only the save's are new.
  const std::size_t read = s->diagnostics.size();
  rc = SaveDocument(o, s);
  if (s->diagnostics.size() > read)
    PrintWarnings(o, std::vector<Reported>(s->diagnostics.begin() + read, s->diagnostics.end()),
                  err);
  if (rc != SUCCESS) {
    for (std::size_t i = read; i < s->diagnostics.size(); ++i)
      if (s->diagnostics[i].severity == kDiagnosticError)
        err << DiagnosticLine(o.input, s->diagnostics[i]) << "\n";
    err << o.output << ": " << DescribeResult(rc) << "\n";
    return 1;
  }
  return 0;
}
