// info: the file's description and the numbers of what was built.
#include "CommandRuns.h"
#include "Dump.h"
#include "Report.h"

// Prints the raster's format, size, depth and byte count from the session's fileInfo, followed by
// the layer, group and object counts that CountDocument takes from the built document. With --json
// the same numbers form one object that also carries the diagnostics; the plain text leaves those
// out. It returns 0 in both cases.
int RunInfo(const Options& o, Session* s, std::ostream& out, std::ostream&) {
  const DocumentCounts c = CountDocument(s->document());
  const FileInfoBlock& f = s->fileInfo;
  if (o.json) {
    out << "{\"result\": 1, \"format\": " << Int(f.formatCode) << ", \"width\": " << Int(f.width)
        << ", \"height\": " << Int(f.height) << ", \"bitsPerPixel\": " << Int(f.bitsPerPixel)
        << ", \"bytes\": " << Int(f.imageSize) << ", \"layers\": " << Int(c.layers)
        << ", \"groups\": " << Int(c.groups) << ", \"objects\": " << Int(c.objects)
        << JsonDiagnostics(s->diagnostics) << "}\n";
  } else {
    out << "format " << Int(f.formatCode) << "\nsize " << Int(f.width) << " x " << Int(f.height)
        << "\nbits per pixel " << Int(f.bitsPerPixel) << "\nbytes " << Int(f.imageSize)
        << "\nlayers " << Int(c.layers) << "\ngroups " << Int(c.groups) << "\nobjects "
        << Int(c.objects) << "\n";
  }
  return 0;
}
