/*
 * Writes a synthetic SVG document of a requested size from a fixed pseudo-random sequence. After a
 * header with a gradient and a style sheet, it appends whole groups of random paths and shapes
 * until the size is reached, then closes the root. All items draw from one shared sequence, so
 * adding, removing or reordering a single draw changes everything written after it.
 */
#include "SvgGenerator.h"

#include <cstdint>
#include <cstdio>

namespace svgbench {
namespace {

// A small linear congruential generator: the sequence is fixed by the seed, on every platform.
class Sequence {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so only the top 31 bits are
    // used.
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must be positive, since zero would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_ = 0x5EED5EEDULL;
};

class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer& operator<<(const char* s) {
    out_ += s;
    return *this;
  }
  Writer& operator<<(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    out_ += buf;
    return *this;
  }
  // A coordinate with one decimal, as drawing programs write them.
  Writer& Coord(int tenths) {
    // 12345 becomes "1234.5". The value must not be negative, because the remainder would then
    // bring a minus sign of its own after the point.
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
    out_ += buf;
    return *this;
  }

 private:
  std::string& out_;
};

// The calls to Below(8) rely on these eight entries, and url(#grad1) on the gradient id that
// Header writes.
const char* const kColours[] = {"#FF0000",     "#00A0E0", "#333333",        "none",
                                "url(#grad1)", "#7F7F7F", "rgb(10,200,30)", "blue"};
const char* const kWords[] = {"Lorem",      "ipsum", "dolor", "sit", "amet",    "consectetur",
                              "adipiscing", "elit",  "sed",   "do",  "eiusmod", "tempor"};

// The draws within one chain happen from left to right, as C++17 orders the operands of <<, which
// keeps the output the same across compilers.
void Path(Writer& w, Sequence& r) {
  w << "<path fill=\"" << kColours[r.Below(8)] << "\" stroke=\"" << kColours[r.Below(8)]
    << "\" stroke-width=\"" << 1 + r.Below(4) << "\" d=\"M";
  w.Coord(r.Below(20000)) << ",";
  w.Coord(r.Below(20000));
  int segments = 4 + r.Below(24);
  for (int i = 0; i < segments; ++i) {
    // Segments 0, 3, 6 and so on are cubic curves, which take three points each; the others are
    // lines with one.
    w << (i % 3 == 0 ? " C" : " L");
    int points = i % 3 == 0 ? 3 : 1;
    for (int p = 0; p < points; ++p) {
      w << " ";
      w.Coord(r.Below(20000)) << ",";
      w.Coord(r.Below(20000));
    }
  }
  w << " z\"/>\n";
}

void Shape(Writer& w, Sequence& r) {
  switch (r.Below(4)) {
    case 0:
      w << "<rect x=\"" << r.Below(2000) << "\" y=\"" << r.Below(2000) << "\" width=\""
        << 1 + r.Below(300) << "\" height=\"" << 1 + r.Below(300)
        << "\" style=\"fill:" << kColours[r.Below(8)] << ";stroke:#000000;stroke-width:0.5\"/>\n";
      break;
    case 1:
      w << "<circle cx=\"" << r.Below(2000) << "\" cy=\"" << r.Below(2000) << "\" r=\""
        << 1 + r.Below(100) << "\" fill=\"" << kColours[r.Below(8)] << "\"/>\n";
      break;
    case 2:
      w << "<polygon class=\"st" << r.Below(10) << "\" points=\"";
      // The bound is drawn again on each pass, so a polygon gets 6 to 15 points, with the low
      // counts more likely.
      for (int i = 0; i < 6 + r.Below(10); ++i) {
        w.Coord(r.Below(20000)) << ",";
        w.Coord(r.Below(20000)) << " ";
      }
      w << "\"/>\n";
      break;
    default:
      w << "<text x=\"" << r.Below(2000) << "\" y=\"" << r.Below(2000)
        << "\" font-family=\"Arial\" font-size=\"" << 8 + r.Below(30) << "\">"
        << kWords[r.Below(12)] << " " << kWords[r.Below(12)] << " &amp; <tspan dx=\"4\" "
        << "font-weight=\"bold\">" << kWords[r.Below(12)] << "</tspan> &#169; "
        << kWords[r.Below(12)] << "</text>\n";
      break;
  }
}

void Header(Writer& w) {
  w << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
       "<!-- Generated for the reader benchmark -->\n"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
       "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
       "  <!ENTITY st0 \"fill:#FF0000;stroke:none;\">\n]>\n"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
       "version=\"1.1\" width=\"2000\" height=\"2000\" viewBox=\"0 0 2000 2000\">\n"
       "<defs>\n<linearGradient id=\"grad1\" x1=\"0%\" y1=\"0%\" x2=\"100%\" y2=\"0%\">\n"
       "<stop offset=\"0%\" style=\"stop-color:rgb(255,255,0);stop-opacity:1\"/>\n"
       "<stop offset=\"100%\" style=\"stop-color:rgb(255,0,0);stop-opacity:1\"/>\n"
       "</linearGradient>\n</defs>\n"
       "<style type=\"text/css\"><![CDATA[\n  .st0 { fill: #231F20; }\n  .st1 { stroke: red; }\n"
       "]]></style>\n";
}

}  // namespace

std::string GenerateSvg(std::size_t targetBytes) {
  std::string out;
  // The extra 64 KiB holds what the last group adds past the target, at most 39 items of under 1
  // KB each, so the string need not grow.
  out.reserve(targetBytes + (64u << 10));
  Writer w(out);
  Sequence r;
  Header(w);
  int group = 0;
  // The size is tested only between groups, so no element is cut short. A target of 0 gives just
  // the header and the closing tag.
  while (out.size() < targetBytes) {
    ++group;
    w << "<g id=\"layer" << group << "\" transform=\"translate(" << r.Below(100) << ","
      << r.Below(100) << ")\">\n<!-- group " << group << " -->\n";
    // A depth of 1 to 3 means up to two opacity groups inside the layer; the closing loop below
    // must count the same way to keep the tags balanced.
    int depth = 1 + r.Below(3);
    for (int d = 1; d < depth; ++d) w << "<g opacity=\"0." << 1 + r.Below(9) << "\">\n";
    int items = 10 + r.Below(30);
    for (int i = 0; i < items; ++i) {
      if (r.Below(3) == 0)
        Path(w, r);
      else
        Shape(w, r);
    }
    for (int d = 1; d < depth; ++d) w << "</g>\n";
    w << "</g>\n";
  }
  w << "</svg>\n";
  return out;
}

}  // namespace svgbench
