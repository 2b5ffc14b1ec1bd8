/*
 * Builds SVG text for benchmarks from a fixed pseudo-random sequence. Each public generator makes
 * its own Writer and Sequence, writes a header, loops over groups or elements and closes the root.
 * Helpers draw their numbers from the shared Sequence as they write, so adding, removing or
 * reordering a draw changes everything generated after it.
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
    // The state wraps modulo 2^64. The shift keeps the top 31 bits, because the low bits of such a
    // generator repeat after short periods.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  // Gives 0 to n - 1; n must be positive, as zero would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_ = 0x5EED5EEDULL;
};

// Appends to a string owned by the caller, which must outlive the writer. There are only two <<
// overloads, so a single char would be promoted to int and written as a number.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}
  Writer& operator<<(const char* s) {
    out_ += s;
    return *this;
  }
  Writer& operator<<(int v) {
    // Sixteen bytes are enough for the longest 32-bit int, -2147483648, with its terminator.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    out_ += buf;
    return *this;
  }
  // A coordinate with one decimal, as drawing programs write them.
  Writer& Coord(int tenths) {
    char buf[24];
    // The value counts tenths: 127 is written as 12.7.
    std::snprintf(buf, sizeof buf, "%d.%d", tenths / 10, tenths % 10);
    out_ += buf;
    return *this;
  }

 private:
  std::string& out_;
};

// Picked with Below(8), so that bound must follow the size of this table. The url entry relies on
// the grad1 gradient that Header defines.
const char* const kColours[] = {"#FF0000",     "#00A0E0", "#333333",        "none",
                                "url(#grad1)", "#7F7F7F", "rgb(10,200,30)", "blue"};
// Picked with Below(12) here and in GenerateShortTexts.
const char* const kWords[] = {"Lorem",      "ipsum", "dolor", "sit", "amet",    "consectetur",
                              "adipiscing", "elit",  "sed",   "do",  "eiusmod", "tempor"};

void Path(Writer& w, Sequence& r) {
  w << "<path fill=\"" << kColours[r.Below(8)] << "\" stroke=\"" << kColours[r.Below(8)]
    << "\" stroke-width=\"" << 1 + r.Below(4) << "\" d=\"M";
  w.Coord(r.Below(20000)) << ",";
  w.Coord(r.Below(20000));
  // Gives 4 to 27 segments. Every third one, starting with the first, is a cubic with three
  // points; the others are lines with one.
  int segments = 4 + r.Below(24);
  for (int i = 0; i < segments; ++i) {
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
      // Classes run from st0 to st9, but the style sheet in Header has rules only for st0 and st1,
      // so the other eight names match nothing.
      w << "<polygon class=\"st" << r.Below(10) << "\" points=\"";
      for (int i = 0; i < 6 + r.Below(10); ++i) {
        w.Coord(r.Below(20000)) << ",";
        w.Coord(r.Below(20000)) << " ";
      }
      w << "\"/>\n";
      break;
    default:
      // The mixed content gives the reader an entity, a character reference and a nested element
      // within one text.
      w << "<text x=\"" << r.Below(2000) << "\" y=\"" << r.Below(2000)
        << "\" font-family=\"Arial\" font-size=\"" << 8 + r.Below(30) << "\">"
        << kWords[r.Below(12)] << " " << kWords[r.Below(12)] << " &amp; <tspan dx=\"4\" "
        << "font-weight=\"bold\">" << kWords[r.Below(12)] << "</tspan> &#169; "
        << kWords[r.Below(12)] << "</text>\n";
      break;
  }
}

// Must come first in the document, and defines what later elements refer to: the grad1 gradient
// and the class rules.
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

// The size is tested only between groups, so the result runs past the target by up to one group
// and the closing tag. A target smaller than the header gives a document without groups. The extra
// 64 KiB reserved is room for that overrun.
std::string GenerateSvg(std::size_t targetBytes) {
  std::string out;
  out.reserve(targetBytes + (64u << 10));
  Writer w(out);
  Sequence r;
  Header(w);
  int group = 0;
  while (out.size() < targetBytes) {
    ++group;
    w << "<g id=\"layer" << group << "\" transform=\"translate(" << r.Below(100) << ","
      << r.Below(100) << ")\">\n<!-- group " << group << " -->\n";
    // A depth of 1 to 3 includes the layer group, so 0 to 2 opacity groups are opened inside it.
    // The closing loop below must use the same bounds to keep the tags balanced.
    int depth = 1 + r.Below(3);
    for (int d = 1; d < depth; ++d) w << "<g opacity=\"0." << 1 + r.Below(9) << "\">\n";
    int items = 10 + r.Below(30);
    for (int i = 0; i < items; ++i) {
      // One item in three, on average, is a path.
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

namespace svgbench {
namespace {

constexpr int kHeavySide = 2000;

void HeavyHeader(Writer& w) {
  w << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
    << kHeavySide << "\" height=\"" << kHeavySide << "\" viewBox=\"0 0 " << kHeavySide << " "
    << kHeavySide << "\">\n";
}

// One of 4096 colours as #rgb, so that colours repeat as they do in real drawings.
void Colour(Writer& w, Sequence& r) {
  static const char kHex[] = "0123456789abcdef";
  // A braced list is evaluated from left to right, so the three digits use the sequence in a fixed
  // order.
  const char colour[] = {'#', kHex[r.Below(16)], kHex[r.Below(16)], kHex[r.Below(16)], '\0'};
  w << colour;
}

// A cubic segment from the current point to somewhere within `reach` tenths of (x, y).
void Curve(Writer& w, Sequence& r, int x, int y, int reach) {
  w << " C";
  for (int p = 0; p < 3; ++p) {
    w << " ";
    // Offsets run from -reach to reach - 1 and are taken from the fixed (x, y), not from the
    // previous point, so a long path does not drift away. A reach of 400 keeps points within 40
    // units.
    w.Coord(x + r.Below(2 * reach) - reach) << ",";
    w.Coord(y + r.Below(2 * reach) - reach);
  }
}

void HeavyShape(Writer& w, Sequence& r) {
  // Positions are in tenths for Coord, hence the factor of 10. Both are drawn before the kind of
  // shape is chosen.
  const int x = r.Below(kHeavySide * 10), y = r.Below(kHeavySide * 10);
  switch (r.Below(3)) {
    case 0:
      w << "<rect x=\"";
      w.Coord(x) << "\" y=\"";
      w.Coord(y) << "\" width=\"" << 2 + r.Below(60) << "\" height=\"" << 2 + r.Below(60)
                 << "\" fill=\"";
      Colour(w, r);
      w << "\" stroke=\"";
      Colour(w, r);
      w << "\"/>\n";
      break;
    case 1:
      w << "<circle cx=\"";
      w.Coord(x) << "\" cy=\"";
      w.Coord(y) << "\" r=\"" << 1 + r.Below(30) << "\" fill=\"";
      Colour(w, r);
      w << "\" stroke=\"";
      Colour(w, r);
      w << "\" stroke-width=\"" << 1 + r.Below(3) << "\"/>\n";
      break;
    default: {
      w << "<path fill=\"";
      Colour(w, r);
      w << "\" stroke=\"";
      Colour(w, r);
      w << "\" d=\"M";
      w.Coord(x) << ",";
      w.Coord(y);
      const int segments = 2 + r.Below(4);
      for (int i = 0; i < segments; ++i) Curve(w, r, x, y, 400);
      w << " z\"/>\n";
      break;
    }
  }
}

}  // namespace

std::string GenerateHeavyShapes(int shapes) {
  std::string out;
  // About 110 bytes a shape: 200,000 shapes reserve some 22 MB at once, which avoids repeated
  // regrowth and copying.
  out.reserve(static_cast<std::size_t>(shapes) * 110 + 4096);
  Writer w(out);
  Sequence r;
  HeavyHeader(w);
  for (int i = 0; i < shapes; ++i) {
    // A new group starts at shapes 0, 20, 40 and so on, closing the one before it except at 0.
    // With 45 shapes the groups hold 20, 20 and 5.
    if (i % 20 == 0) {
      if (i) w << "</g>\n";
      w << "<g transform=\"translate(" << r.Below(40) - 20 << "," << r.Below(40) - 20 << ")\">\n";
    }
    HeavyShape(w, r);
  }
  // Closes the last group; with no shapes none was opened.
  if (shapes > 0) w << "</g>\n";
  w << "</svg>\n";
  return out;
}

std::string GenerateTranslucentCurves(int paths) {
  std::string out;
  Writer w(out);
  Sequence r;
  HeavyHeader(w);
  for (int i = 0; i < paths; ++i) {
    const int x = r.Below(kHeavySide * 10), y = r.Below(kHeavySide * 10);
    w << "<path fill=\"";
    Colour(w, r);
    w << "\" fill-opacity=\"0." << 1 + r.Below(5) << "\"";
    // About a quarter of the paths also get a translucent stroke.
    if (r.Below(4) == 0) {
      w << " stroke=\"";
      Colour(w, r);
      w << "\" stroke-opacity=\"0.5\" stroke-width=\"" << 1 + r.Below(4) << "\"";
    }
    w << " d=\"M";
    w.Coord(x) << ",";
    w.Coord(y);
    const int segments = 6 + r.Below(7);
    // A reach of 8000 tenths is 800 units to either side, so one path can span most of the
    // 2000-unit picture and overlap many others.
    for (int s = 0; s < segments; ++s) Curve(w, r, x, y, 8000);
    w << " z\"/>\n";
  }
  w << "</svg>\n";
  return out;
}

std::string GenerateShortTexts(int texts) {
  static const char* const kFamilies[] = {"DejaVu Sans", "DejaVu Serif", "sans-serif",
                                          "Liberation Sans"};
  std::string out;
  Writer w(out);
  Sequence r;
  HeavyHeader(w);
  for (int i = 0; i < texts; ++i) {
    // Stopping x 100 units short of the right edge leaves some room for the words, and y starts at
    // 10 so that the baseline is not on the top edge. Font sizes are the even numbers from 8 to
    // 22.
    w << "<text x=\"" << r.Below(kHeavySide - 100) << "\" y=\"" << 10 + r.Below(kHeavySide - 10)
      << "\" font-family=\"" << kFamilies[r.Below(4)] << "\" font-size=\"" << 8 + 2 * r.Below(8)
      << "\" fill=\"";
    Colour(w, r);
    w << "\">";
    const int words = 1 + r.Below(3);
    for (int k = 0; k < words; ++k) w << (k ? " " : "") << kWords[r.Below(12)];
    w << "</text>\n";
  }
  w << "</svg>\n";
  return out;
}

std::string GenerateGradientRects(int rects) {
  // The rects below pick ids with the same constant, so each reference finds one of l0 to l63 or
  // r0 to r63.
  constexpr int kGradients = 64;  // of each kind
  std::string out;
  Writer w(out);
  Sequence r;
  HeavyHeader(w);
  w << "<defs>\n";
  for (int g = 0; g < kGradients; ++g) {
    // For even g the product is 0 and y2 is 1; for odd g it is 0 or 1. The number is drawn in both
    // cases, so the sequence advances equally.
    w << "<linearGradient id=\"l" << g << "\" x1=\"0\" y1=\"0\" x2=\"" << r.Below(2) << "\" y2=\""
      << 1 - r.Below(2) * (g % 2) << "\">";
    // The stop count cycles through 2, 3 and 4 with g, and the radial gradient of the same number
    // gets as many.
    for (int s = 0; s < 2 + g % 3; ++s) {
      w << "<stop offset=\"" << s * 40 << "%\" stop-color=\"";
      Colour(w, r);
      w << "\"/>";
    }
    w << "</linearGradient>\n<radialGradient id=\"r" << g << "\" cx=\"0." << 2 + r.Below(6)
      << "\" cy=\"0." << 2 + r.Below(6) << "\" r=\"0." << 3 + r.Below(6) << "\">";
    for (int s = 0; s < 2 + g % 3; ++s) {
      w << "<stop offset=\"" << s * 40 << "%\" stop-color=\"";
      Colour(w, r);
      w << "\" stop-opacity=\"0." << 5 + r.Below(5) << "\"/>";
    }
    w << "</radialGradient>\n";
  }
  w << "</defs>\n";
  for (int i = 0; i < rects; ++i) {
    // Positions run from -40 to 1959, so some rects are cut by the left or top edge.
    w << "<rect x=\"" << r.Below(kHeavySide) - 40 << "\" y=\"" << r.Below(kHeavySide) - 40
      << "\" width=\"" << 10 + r.Below(120) << "\" height=\"" << 10 + r.Below(120)
      << "\" fill=\"url(#" << (r.Below(2) ? "l" : "r") << r.Below(kGradients) << ")\"";
    // About one rect in five has a stroke, which uses a linear gradient whatever the fill is.
    if (r.Below(5) == 0) w << " stroke=\"url(#l" << r.Below(kGradients) << ")\" stroke-width=\"3\"";
    w << "/>\n";
  }
  w << "</svg>\n";
  return out;
}

}  // namespace svgbench
