// convert: the file read and saved again as SVG.
#include "CommandRuns.h"
#include "Report.h"
#include "ResultCodes.h"

int RunConvert(const Options& o, Session* s, std::ostream&, std::ostream& err) {
  // The host's order: fltLoad with the kept description (no bitmap), then the save.
  auto load = MakeLoadRecord(o, s, nullptr);
  std::int32_t rc = s->module.load(load.get());
  if (rc != SUCCESS) return ReportFailure(o, rc, s->diagnostics, err, err);
  rc = SaveDocument(o, s);
  if (rc != SUCCESS) {
    err << o.output << ": " << DescribeResult(rc) << "\n";
    return 1;
  }
  return 0;
}
