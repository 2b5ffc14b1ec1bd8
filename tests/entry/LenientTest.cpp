// Lenient reading through fltInfo: each rule with the specified reading's result beside the
// lenient one, the diagnostics that name where and why, and loads under failing allocations.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ResultCodes.h"
#include "TestFiles.h"
#include "VectorKernel.h"
#include "WholeLoad.h"
#include "svg/EntryPoints.h"

namespace {

using svgtest::LoadedDocument;
using svgtest::ObjectCopy;

// SVG writes red first, so the "#ff0000" of a test file comes back from the drawn object as
// 0x0000FF, and "#0000ff" as 0xFF0000. Compare drawn colours with these constants, not with the
// digits in the SVG text.
constexpr std::uint32_t kRed = 0x0000FF;  // 0x00BBGGRR
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0xFF0000;

// What the callback saw.
struct Seen {
  // Lines and columns count from 1; both are 0 when the file was refused before any place in its
  // text could be named. The count is how many equal occurrences one diagnostic stands for.
  std::int32_t severity, code, line, column, count;
  // Held as strings of their own, so the tests can look at them after the load that reported them
  // has returned.
  std::string element, attribute, value, reason;
};

// The context has to be the vector that OptionsOf stored beside this callback, as the cast is
// unchecked. Errors and warnings are both kept, in the order they arrive; the tests rely on that
// order when they take the last entry for the error that ended a load.
void FLT_CALL Collect(void* context, const Diagnostic* d) {
  static_cast<std::vector<Seen>*>(context)->push_back(Seen{d->severity, d->code, d->line, d->column,
                                                           d->count, d->element, d->attribute,
                                                           d->value, d->reason});
}

// Only the address of `seen` is stored, so the vector must outlive the load that uses the options.
// With a null `seen` the callback and its context stay null from the value initialisation, which
// is how a load without diagnostics is set up.
FilterOptions OptionsOf(std::uint32_t flags, std::vector<Seen>* seen) {
  FilterOptions options{};
  options.flags = flags;
  if (seen) {
    options.diagnostics = &Collect;
    options.diagnosticsContext = seen;
  }
  return options;
}

std::string Svg(const std::string& body, const std::string& prolog = "") {
  return "<?xml version=\"1.0\"?>\n" + prolog +
         "<svg xmlns=\"http://www.w3.org/2000/svg\" "
         "xmlns:xlink=\"http://www.w3.org/1999/xlink\">" +
         body + "</svg>\n";
}

// Compresses the text in a single deflate call. In zlib, adding 16 to the window bits of 15 asks
// for a gzip header and trailer instead of the zlib ones.
std::string Gzipped(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The whole stream has to fit here, because deflate is called once and not in a loop. The 128
  // extra bytes leave room for the gzip wrapper and for text that hardly shrinks.
  std::string out(text.size() + 128, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // Z_STREAM_END says the stream is complete, trailer included. Any other result, such as Z_OK for
  // a full output buffer, means that the bytes kept below are a cut file.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Drops the unused end of the buffer, so that no zero bytes follow the gzip trailer in the file.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uint32_t FillOf(const ObjectCopy& o) { return o.brush.colour; }

// The depth case uses this to open 1100 groups and close the same 1100. The text is well formed
// that way, and only its nesting can be the cause of the refusal.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// One row of the table: a file, the result of each reading, and what the lenient one must draw and
// report. EachRuleAgainstTheSpecifiedReading loads the file twice to compare them.
struct Case {
  const char* rule;
  std::string file;  // as written, not padded
  // The result of a load given no options at all, which is the specified reading. Several rows
  // expect SUCCESS here too: an unknown element, for instance, does not fail that reading, and the
  // lenient one only adds a warning.
  std::int32_t strict;
  std::int32_t lenient;
  std::size_t drawn;    // objects the lenient document draws
  // Matched as a part of the reason, so "value not accepted" also fits a longer text. Null asks
  // for no check; it does not assert that the load was silent.
  const char* warning;  // the reason of a warning lenient reading gives, or null for none
  // Runs only when the number of drawn objects is the expected one, so a check may index up to
  // `drawn` - 1 without testing the size itself.
  std::function<void(const std::vector<ObjectCopy>&)> check = nullptr;
};

const std::string kRect = "<rect width=\"10\" height=\"10\"/>";

std::vector<Case> Cases() {
  // A comment of 307 characters. The specified reading refuses files shorter than 256 bytes, so
  // without it a small file would fail for its size and not for the rule its row is about. The
  // "short file" row leaves it out on purpose.
  const std::string pad = "<!--" + std::string(300, ' ') + "-->";
  return {
      {"short file", "<svg><rect width=\"4\" height=\"4\"/></svg>", ERROR_FILE_FORMAT, SUCCESS, 1,
       nullptr},
      {"root after comments, PIs and a DOCTYPE",
       "\n<!-- c --><?pi x?><!DOCTYPE svg [<!ENTITY e \"<x>\">]>" + pad +
           "<svg><rect width=\"4\" height=\"4\"/></svg>",
       ERROR_FILE_FORMAT, SUCCESS, 1, nullptr},
      {"gzip-compressed file", Gzipped(Svg(kRect + pad)), ERROR_FILE_FORMAT, SUCCESS, 1, nullptr},
      {"numbers of the full grammar",
       Svg("<linearGradient id=\"g\" x1=\"1.5e-5\"/>"
           "<rect x=\"+1\" width=\"1E1\" height=\"4.\" fill-opacity=\"5e-1\"/>"
           "<polygon points=\"0,0 1e1-1e1 .5.5\"/>" +
           pad),
       ERROR_NOT_HANDLED, SUCCESS, 2, nullptr,
       [](const auto& d) {
         // The "+1" is read as 1, and the right edge is x plus width: 1 + 1E1 = 11.
         EXPECT_EQ(double{d[0].first.x}, 1);
         EXPECT_EQ(double{d[0].second.x}, 11);
         // The points "0,0 1e1-1e1 .5.5" hold six numbers with few separators: a minus sign after
         // a digit starts a new number, and so does a second decimal point. They pair up as (0,
         // 0), (10, -10) and (0.5, 0.5). The size is asserted first because the lines below index
         // the points.
         ASSERT_EQ(d[1].points.size(), 3u);
         EXPECT_EQ(double{d[1].points[1].x}, 10);
         EXPECT_EQ(double{d[1].points[1].y}, 10);  // turned over: y up
         EXPECT_EQ(double{d[1].points[2].x}, 0.5);
       }},
      {"no svg root", std::string(300, 'x'), ERROR_FILE_FORMAT, ERROR_FILE_FORMAT, 0, nullptr},
      {"svg elements with a prefix",
       "<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">" + pad +
           "<svg:rect width=\"4\" height=\"4\" fill=\"#ff0000\"/></svg:svg>",
       ERROR_ROOT_NOT_SVG, SUCCESS, 1, nullptr,
       [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kRed); }},
      {"element of another namespace skipped with its subtree",
       Svg("<g xmlns=\"urn:other\">" + kRect + "</g>" + kRect + pad), SUCCESS, SUCCESS, 1,
       "element of another namespace"},
      {"namespace declaration and attribute of another namespace",
       Svg("<use xmlns:i=\"urn:i\" i:layer=\"yes\" xlink:href=\"#r\"/>" + pad), ERROR_NOT_HANDLED,
       SUCCESS, 0, "attribute of another namespace"},
      {"unknown attribute", Svg("<rect width=\"4\" height=\"4\" xml:bogus=\"1\"/>" + pad),
       ERROR_NOT_HANDLED, SUCCESS, 1, "unknown attribute"},
      {"xml:space on a gradient taken without a word",
       Svg("<linearGradient id=\"g\" xml:space=\"preserve\"/>" + kRect + pad), ERROR_NOT_HANDLED,
       SUCCESS, 1, nullptr},
      {"unknown element", Svg("<blink>" + kRect + "</blink>" + kRect + pad), SUCCESS, SUCCESS, 1,
       "element not read"},
      {"refused value: the property keeps its inherited value",
       Svg("<g fill=\"#00ff00\"><rect width=\"4\" height=\"4\" fill=\"url(#x\"/></g>" + pad),
       ERROR_BAD_VALUE, SUCCESS, 1, "value not accepted",
       [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kGreen); }},
      {"refused length: as if absent",
       Svg("<rect width=\"4\" height=\"4\" x=\"7\" y=\"3pc2\"/>" + pad), ERROR_NOT_HANDLED, SUCCESS,
       1, "value not accepted",
       [](const auto& d) {
         // The good x beside the refused y keeps its value: only the attribute that was not
         // accepted is dropped, not the element.
         EXPECT_EQ(double{d[0].first.x}, 7);
         EXPECT_EQ(double{d[0].first.y}, 0);
       }},
      {"repeated attribute: the first counts",
       Svg("<rect height=\"4\" width=\"4\" width=\"5\"/>" + pad), ERROR_DUPLICATE_ATTRIBUTE,
       SUCCESS, 1, "repeated attribute",
       [](const auto& d) { EXPECT_EQ(double{d[0].second.x - d[0].first.x}, 4); }},
      {"refused declaration dropped, the rest applies",
       Svg("<rect width=\"4\" height=\"4\" style=\"fill:#ff0000;stroke-width:thick\"/>" + pad),
       ERROR_NOT_HANDLED, SUCCESS, 1, "value not accepted",
       [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kRed); }},
      {"unknown style property",
       Svg("<rect width=\"4\" height=\"4\" style=\"fill:#0000ff;mix-blend-mode:x\"/>" + pad),
       ERROR_NOT_HANDLED, SUCCESS, 1, "unknown style property",
       [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kBlue); }},
      {"comment in a style attribute",
       Svg("<rect width=\"4\" height=\"4\" style=\"fill:#ff0000;/* x */stroke:#0000ff\"/>" + pad),
       ERROR_NOT_HANDLED, SUCCESS, 1, nullptr,
       [](const auto& d) {
         // The declarations on both sides of the comment must apply; losing the stroke would mean
         // that the comment swallowed what follows it.
         EXPECT_EQ(FillOf(d[0]), kRed);
         EXPECT_EQ(d[0].pen.colour, kBlue);
       }},
      {"missing required attribute: the element is left out",
       Svg("<rect width=\"4\"/><circle r=\"2\"/>" + pad), ERROR_MISSING_ATTRIBUTE, SUCCESS, 1,
       "missing required attribute",
       [](const auto& d) { EXPECT_EQ(d[0].kind, VectorKernel::kKindCircle); }},
      {"id of a left-out element names nothing",
       Svg("<defs><rect id=\"r\" width=\"4\"/><rect id=\"s\" width=\"2\" height=\"2\"/></defs>"
           "<use xlink:href=\"#r\"/><use xlink:href=\"#s\"/>" +
           pad),
       ERROR_MISSING_ATTRIBUTE, SUCCESS, 1, "missing required attribute",
       [](const auto& d) { EXPECT_EQ(double{d[0].second.x - d[0].first.x}, 2); }},
      {"stop without offset", Svg("<linearGradient id=\"g\"><stop/></linearGradient>" + pad),
       ERROR_MISSING_ATTRIBUTE, SUCCESS, 0, "missing offset read as 0"},
      {"path data drawn up to its first error", Svg("<path d=\"M0 0 L10 10 L20 0 K5\"/>" + pad),
       ERROR_INV_PARAMETER, SUCCESS, 2, "read up to its first error",
       [](const auto& d) { EXPECT_EQ(d[0].points.size(), 3u); }},
      {"path data ends before an incomplete segment, named in the warning",
       Svg("<path d=\"M0 0 L10 10 L20 0 L30\"/>" + pad), SUCCESS, SUCCESS, 2,
       "read up to its first error, at character 19",
       [](const auto& d) { EXPECT_EQ(d[0].points.size(), 3u); }},
      {"character reference in an attribute value",
       Svg("<rect width=\"4\" height=\"4\" fill=\"#ff&#48;0ff\"/>" + pad), SUCCESS, SUCCESS, 1,
       nullptr, [](const auto& d) { EXPECT_EQ(FillOf(d[0]), 0xFF00FFu); }},
      {"entity reference in an attribute value",
       Svg("<rect width=\"4\" height=\"4\" fill=\"&c;\"/>" + pad,
           "<!DOCTYPE svg [<!ENTITY c \"&#x23;0000ff\">]>\n"),
       SUCCESS, SUCCESS, 1, nullptr, [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kBlue); }},
      {"style sheet without type",
       Svg("<style>.a{fill:#ff0000}</style><rect class=\"a\" width=\"4\" height=\"4\"/>" + pad),
       ERROR_MISSING_ATTRIBUTE, SUCCESS, 1, nullptr,
       [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kRed); }},
      {"style sheet with parameters in its type",
       Svg("<style type=\"text/css; charset=utf-8\">.a{fill:#ff0000}</style>"
           "<rect class=\"a\" width=\"4\" height=\"4\"/>" +
           pad),
       ERROR_BAD_VALUE, SUCCESS, 1, nullptr, [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kRed); }},
      {"style sheet of another language",
       Svg("<style type=\"text/xsl\">.a{fill:#ff0000}</style>"
           "<rect class=\"a\" width=\"4\" height=\"4\"/>" +
           pad),
       ERROR_BAD_VALUE, SUCCESS, 1, "style sheet of another language",
       [](const auto& d) { EXPECT_EQ(FillOf(d[0]), 0u); }},
      {"at-rules skipped, grouped selectors",
       Svg("<style type=\"text/css\"><![CDATA[@import url(x.css);\n"
           "@media print { .a { fill: #0000ff } } <!-- .b, rect.a { fill: #ff0000 } -->]]></style>"
           "<rect class=\"a\" width=\"4\" height=\"4\"/><circle class=\"b\" r=\"2\"/>" +
           pad),
       SUCCESS, SUCCESS, 2, "style sheet at-rule skipped",
       [](const auto& d) {
         // The blue of the print block must not reach the rect, and the selector group after the
         // "<!--" mark must still be read. The rect matches by "rect.a" and the circle by ".b", so
         // red on both shows that each selector of the group counts.
         EXPECT_EQ(FillOf(d[0]), kRed);
         EXPECT_EQ(FillOf(d[1]), kRed);
       }},
      {"blank rule body", Svg("<style type=\"text/css\">.a { }</style>" + kRect + pad),
       ERROR_BAD_VALUE, SUCCESS, 1, nullptr},
      {"!important wins over the style attribute",
       Svg("<style type=\"text/css\">.a{fill:#ff0000 !important}</style>"
           "<rect class=\"a\" style=\"fill:#0000ff\" width=\"4\" height=\"4\"/>" +
           pad),
       SUCCESS, SUCCESS, 1, nullptr, [](const auto& d) { EXPECT_EQ(FillOf(d[0]), kRed); }},
      {"XML error stays an error", Svg("<rect width=\"4\" height=\"4\">" + pad), ERROR_FILE_FORMAT,
       ERROR_FILE_FORMAT, 0, nullptr},
      {"depth limit stays", Svg(Repeated("<g>", 1100) + Repeated("</g>", 1100)), ERROR_FILE_FORMAT,
       ERROR_FILE_FORMAT, 0, nullptr},
  };
}

// The XML reader applies xml:space on every element, so lenient reading has nothing to warn of
// on the elements whose records keep no xml:space.
TEST(Lenient, XmlSpaceOnGradientsGivesNoWarning) {
  const std::string pad = "<!--" + std::string(300, ' ') + "-->";
  for (const char* gradient : {"linearGradient", "radialGradient"}) {
    SCOPED_TRACE(gradient);
    // A new list for each gradient kind, so a warning is reported under the trace of the kind that
    // caused it.
    std::vector<Seen> seen;
    const FilterOptions options = OptionsOf(kOptionLenient, &seen);
    LoadedDocument lenient(
        Svg(std::string("<") + gradient +
            " id=\"g\" xml:space=\"preserve\"><stop offset=\"0\"/></" + gradient +
            "><rect width=\"4\" height=\"4\" fill=\"url(#g)\"/>" + pad),
        false, &options);
    EXPECT_EQ(lenient.result(), SUCCESS);
    // Every diagnostic is a failure here, whatever its severity, and its reason is printed. This
    // is stricter than the table below, where a null warning goes unchecked.
    for (const Seen& s : seen) ADD_FAILURE() << s.reason;
  }
}

// Loads each file in the specified reading and then in the lenient one, and compares both with the
// row. Most checks are EXPECT, so one row that differs does not hide the rows after it.
TEST(Lenient, EachRuleAgainstTheSpecifiedReading) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.rule);
    {
      // No options are passed, which selects the specified reading. The inner block ends this
      // document before the lenient one is loaded.
      LoadedDocument strict(c.file, false);
      EXPECT_EQ(strict.result(), c.strict);
    }
    // Declared before the document and so destroyed after it: the options point to this vector for
    // as long as the document exists.
    std::vector<Seen> seen;
    const FilterOptions options = OptionsOf(kOptionLenient, &seen);
    LoadedDocument lenient(c.file, false, &options);
    EXPECT_EQ(lenient.result(), c.lenient);
    const std::vector<ObjectCopy> drawn = lenient.Drawn();
    EXPECT_EQ(drawn.size(), c.drawn);
    // The size check above does not end the test when it fails. Without this condition a check
    // could read d[0] or d[1] of a list that is too short.
    if (c.check && drawn.size() == c.drawn) c.check(drawn);
    if (c.warning) {
      // One matching warning is enough; others may stand beside it, since a file can break more
      // than one rule.
      EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                              [&](const Seen& s) {
                                return s.severity == kDiagnosticWarning &&
                                       s.reason.find(c.warning) != std::string::npos;
                              }))
          << "no warning \"" << c.warning << "\"";
    }
    // A lenient load that still fails may have given warnings first, so the error is looked for at
    // the end of the list. Its code has to be the one the load returned.
    if (c.lenient != SUCCESS) {
      ASSERT_FALSE(seen.empty());
      EXPECT_EQ(seen.back().severity, kDiagnosticError);
      EXPECT_EQ(seen.back().code, c.lenient);
    }
  }
}

}  // namespace

namespace {

// The diagnostics of one load of `file` (not padded) under `flags`.
std::vector<Seen> DiagnosticsOf(const std::string& file, std::uint32_t flags,
                                std::int32_t* result = nullptr) {
  // Only the diagnostics and, when asked for, the result leave this function; the document itself
  // is freed on return. Tests that look at drawn objects build a LoadedDocument of their own.
  std::vector<Seen> seen;
  const FilterOptions options = OptionsOf(flags, &seen);
  LoadedDocument document(file, false, &options);
  if (result) *result = document.result();
  return seen;
}

// A refusal of the specified reading, described by where and why.
struct Refusal {
  const char* kind;
  std::string file;
  // An attribute is placed at its own first character, a missing attribute at the start of its
  // element. Refusals made before the XML is read, such as the one for a short file, have 0 for
  // both.
  std::int32_t code, line, column;
  // An empty string, not null, stands for a part that does not apply. For a style declaration the
  // attribute is the name of the property, here "stroke-width", and not "style".
  const char *element, *attribute, *value, *reason;
};

TEST(Diagnostics, RefusalsNameThePlaceAndTheReason) {
  const std::string pad = "<!--" + std::string(300, ' ') + "-->\n";
  const std::string head = "<?xml version=\"1.0\"?>\n<svg>" + pad;
  // All expected texts are compared whole, unlike the partial match in the lenient table, so a
  // change of wording in a reason has to be made here as well.
  const std::vector<Refusal> refusals = {
      {"number with an exponent", head + "<linearGradient id=\"g\"\n    x1=\"1.5e-5\"/></svg>",
       ERROR_NOT_HANDLED, 4, 5, "linearGradient", "x1", "1.5e-5", "number with an exponent"},
      {"unknown attribute", head + "  <rect width=\"1\" height=\"1\" xml:bogus=\"yes\"/></svg>",
       ERROR_NOT_HANDLED, 3, 30, "rect", "xml:bogus", "yes", "unknown attribute"},
      {"missing required attribute", head + "\n\n   <rect width=\"1\"/></svg>",
       ERROR_MISSING_ATTRIBUTE, 5, 4, "rect", "width, height", "", "missing required attribute"},
      {"style declaration",
       head + "<circle r=\"1\" style=\"fill:#000;opacity:x;stroke-width:+1\"/></svg>",
       ERROR_NOT_HANDLED, 3, 1, "circle", "stroke-width", "+1", "number with a leading '+'"},
      // The reader stops after the end tag's name.
      {"XML syntax", head + "<rect width=\"1\" height=\"1\"></svg>", ERROR_FILE_FORMAT, 3, 33, "",
       "", "", "end tag does not match the start tag"},
      {"root element with a prefix", "<?xml version=\"1.0\"?>\n<svg:svg>" + pad + "</svg:svg>",
       ERROR_ROOT_NOT_SVG, 2, 1, "svg:svg", "", "", "root element svg with a namespace prefix"},
      {"short file", "<svg/>", ERROR_FILE_READ, 0, 0, "", "", "", "file shorter than 256 bytes"},
      {"no svg at the start", " <svg>" + pad + "</svg>", ERROR_FILE_FORMAT, 0, 0, "", "", "",
       "file does not start with an XML declaration, an svg DOCTYPE or <svg"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.kind);
    std::int32_t result = 0;
    const std::vector<Seen> seen = DiagnosticsOf(r.file, 0, &result);
    EXPECT_EQ(result, r.code);
    // The specified reading stops at its first refusal, so exactly one diagnostic is expected. The
    // assertion also protects the access to seen[0].
    ASSERT_EQ(seen.size(), 1u);
    const Seen& d = seen[0];
    EXPECT_EQ(d.severity, kDiagnosticError);
    EXPECT_EQ(d.code, r.code);
    EXPECT_EQ(d.line, r.line);
    EXPECT_EQ(d.column, r.column);
    EXPECT_EQ(d.element, r.element);
    EXPECT_EQ(d.attribute, r.attribute);
    EXPECT_EQ(d.value, r.value);
    EXPECT_EQ(d.reason, r.reason);
    EXPECT_EQ(d.count, 1);
  }
}

TEST(Diagnostics, WarningsAreCountedOncePerKindAndName) {
  std::string body;
  // Each rect has a line of its own and a different value for the same unknown attribute. The
  // lines and the values thus tell which of the thousand a merged warning describes.
  for (int i = 0; i < 1000; ++i)
    body += "<rect width=\"1\" height=\"1\" xml:bogus=\"" + std::to_string(i) + "\"/>\n";
  const std::string file = "<?xml version=\"1.0\"?>\n<svg>\n" + body + "<g fill=\"" +
                           std::string(100, 'x') + "(\"/></svg>\n";
  std::int32_t result = 0;
  const std::vector<Seen> seen = DiagnosticsOf(file, kOptionLenient, &result);
  EXPECT_EQ(result, SUCCESS);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].severity, kDiagnosticWarning);
  // The thousand occurrences share one entry although their values differ: the value is no part of
  // what makes two warnings equal.
  EXPECT_EQ(seen[0].count, 1000);
  EXPECT_EQ(seen[0].line, 3);  // the first of them
  EXPECT_EQ(seen[0].column, 28);
  EXPECT_EQ(seen[0].element, "rect");
  EXPECT_EQ(seen[0].attribute, "xml:bogus");
  // Place and value both come from the first occurrence, the rect written with i = 0, and later
  // ones only raise the count.
  EXPECT_EQ(seen[0].value, "0");
  // A warning carries the code with which the specified reading would have failed on the same
  // attribute.
  EXPECT_EQ(seen[0].code, ERROR_NOT_HANDLED);
}

// A use of an element of another file is not drawn, and the load says so.
TEST(Diagnostics, AUseOfAnotherFilesElementIsReported) {
  const std::string file =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
      "xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n<rect id=\"r\" width=\"1\" "
      "height=\"1\"/><use xlink:href=\"other.svg#r\"/><use xlink:href=\"#r\"/></svg>\n<!-- " +
      std::string(256, ' ') + " -->\n";
  // The report does not depend on lenient reading: with flags of 0 it is a warning too, and the
  // load succeeds. The second use names an element of this file and must add no diagnostic.
  for (const std::uint32_t flags : {0u, kOptionLenient | kOptionFullDrawing}) {
    std::int32_t result = 0;
    const std::vector<Seen> seen = DiagnosticsOf(file, flags, &result);
    EXPECT_EQ(result, SUCCESS);
    ASSERT_EQ(seen.size(), 1u) << flags;
    EXPECT_EQ(seen[0].severity, kDiagnosticWarning);
    EXPECT_EQ(seen[0].element, "use");
    EXPECT_EQ(seen[0].reason, "a use of an element of another file is not drawn");
  }
}

TEST(Diagnostics, KindsBeyondTheKeptOnesAreCounted) {
  std::string body;
  // Every rect has an attribute name of its own, which makes 300 kinds of warning with one
  // occurrence each.
  for (int i = 0; i < 300; ++i)
    body += "<rect width=\"1\" height=\"1\" xml:a" + std::to_string(i) + "=\"1\"/>";
  const std::vector<Seen> seen = DiagnosticsOf(Svg(body), kOptionLenient);
  // The first 256 kinds are kept and one closing entry sums up the rest: 256 + 1 = 257 entries.
  // Names count from 0, so the last one kept is xml:a255, and the closing entry counts 300 - 256 =
  // 44.
  ASSERT_EQ(seen.size(), 257u);
  EXPECT_EQ(seen[255].attribute, "xml:a255");
  EXPECT_EQ(seen[256].reason, "more warnings of other kinds");
  EXPECT_EQ(seen[256].count, 44);
}

TEST(Diagnostics, LongValuesAreCut) {
  // The final "q" makes the number of 200 digits one that is refused, so that its long text ends
  // up in a diagnostic.
  const std::string file = "<?xml version=\"1.0\"?>\n<svg><rect width=\"1\" height=\"1\" x=\"" +
                           std::string(200, '7') + "q\"/>" + std::string(300, ' ') + "</svg>";
  const std::vector<Seen> seen = DiagnosticsOf(file, 0);
  ASSERT_EQ(seen.size(), 1u);
  // The cut value is 60 characters long with its dots: 57 of the original and three for the
  // ellipsis.
  EXPECT_EQ(seen[0].value, std::string(57, '7') + "...");
}

TEST(Diagnostics, NoCallbackNoReport) {
  // A load with the lenient bit and no callback reads the same and reports nothing anywhere.
  const FilterOptions options = OptionsOf(kOptionLenient, nullptr);
  LoadedDocument document(Svg("<rect width=\"4\" height=\"4\" xml:bogus=\"1\"/>"), true, &options);
  EXPECT_EQ(document.result(), SUCCESS);
  // The rect with the unknown attribute is still drawn, so leniency comes from the flag and not
  // from having a callback.
  EXPECT_EQ(document.Drawn().size(), 1u);
}

// Takes the place of the host's image decoder and refuses whatever it is given. Its return value
// is the code the test expects back, both in the diagnostic and as the result of the specified
// reading.
std::int32_t FLT_CALL RefuseImage(const void*, ImagingKernel::BitmapRecord*, std::int32_t,
                                  std::int32_t, std::int32_t, std::int32_t, void*, void*) {
  return ERROR_FILE_FORMAT;
}

// An embedded image the host's decoder refuses: the specified reading fails naming the image;
// lenient reading leaves it out with a warning and draws the rest.
TEST(Lenient, UndecodableEmbeddedImageIsLeftOut) {
  svgtest::TempDir dir;
  const auto path = dir.Write(
      "image.svg", Svg("<rect width=\"4\" height=\"4\"/>\n<image width=\"2\" height=\"2\" "
                       "xlink:href=\"data:image/png;base64,AAAA\"/>" +
                       std::string(300, ' ')));
  const std::u16string wide = svgtest::WidePath(path);
  for (const std::uint32_t flags : {0u, kOptionLenient}) {
    // This test fills in an InfoRecord and calls fltInfo itself, because it has to supply a
    // decoder along with the options.
    std::vector<Seen> seen;
    InfoRecord info{};
    FileInfoBlock block{};
    InfoDataHolder holder{};
    info.file = ImagingKernel::OpenFile(wide.c_str(), ImagingKernel::kOpenReadFlags,
                                        ImagingKernel::kOpenReadPermission);
    info.fileInfo = &block;
    info.infoDataSlot = &holder;
    info.sizeMode = 1;
    info.loadImageFromMemory = &RefuseImage;
    info.options = OptionsOf(flags, &seen);
    const std::int32_t rc = fltInfo(&info);
    // The test opened the file and so closes it, whatever fltInfo returned. The document is
    // examined after this point and no longer needs the file.
    IgnoreCleanupResult(ImagingKernel::CloseFile(info.file));
    // Both readings give one diagnostic with the same place, reason and code; only its severity
    // and the result of the load differ.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].element, "image");
    EXPECT_EQ(seen[0].line, 3);
    EXPECT_EQ(seen[0].column, 1);
    EXPECT_EQ(seen[0].reason, "embedded image the host cannot decode");
    EXPECT_EQ(seen[0].code, ERROR_FILE_FORMAT);
    if (flags == 0) {
      EXPECT_EQ(rc, ERROR_FILE_FORMAT);
      EXPECT_EQ(seen[0].severity, kDiagnosticError);
    } else {
      // An assertion, because the lines below follow holder.infoData, which is only filled in by a
      // load that succeeded.
      ASSERT_EQ(rc, SUCCESS);
      EXPECT_EQ(seen[0].severity, kDiagnosticWarning);
      // Only the rect is left. After a successful fltInfo the data belongs to the caller, so it is
      // freed below, once the objects have been counted.
      EXPECT_EQ(svgtest::CopyObjects(holder.infoData->document).size(), 1u);
      IgnoreCleanupResult(fltFreeData(holder.infoData, 0));
    }
  }
}

}  // namespace

namespace {

// Every tracked allocation of a lenient load with diagnostics fails once in turn: the load
// reports ERROR_NO_MEMORY or succeeds (a warning may be lost), and nothing stays allocated.
TEST(Lenient, EveryAllocationOfALenientLoadMayFail) {
  // One file that takes many of the lenient paths at once: compression, a DOCTYPE with an entity,
  // an at-rule, grouped selectors, !important, another namespace, refused values, a missing
  // height, a use and broken path data. Each allocation made on these paths gets its turn to fail.
  const std::string file = Gzipped(Svg(
      "<style><![CDATA[@media print{.a{fill:red}} .a, .b {fill:#00f !important}]]></style>"
      "<g xmlns:i=\"urn:i\" i:x=\"1\" fill=\"url(#q\"><rect id=\"r\" class=\"a b\" width=\"4\"/>"
      "<rect id=\"s\" class=\"a\" width=\"4\" height=\"4\" x=\"1e\" y=\"q\" "
      "style=\"fill:#f00;foo:1;/*c*/stroke:#0f0\"/><use xlink:href=\"#s\"/></g>"
      "<path d=\"M0 0 L4 4 K\"/><metadata><x/></metadata>",
      "<!DOCTYPE svg [<!ENTITY c \"#00ff00\">]>"));
  svgtest::TempDir dir;
  const std::u16string path = svgtest::WidePath(dir.Write("lenient.svgz", file));
  // One complete load that gives back all it took: the file is closed and the data freed whatever
  // the result. The counts of live blocks can therefore be compared from one call to the next.
  auto load = [&] {
    std::vector<Seen> seen;
    InfoRecord info{};
    FileInfoBlock block{};
    InfoDataHolder holder{};
    info.file = ImagingKernel::OpenFile(path.c_str(), ImagingKernel::kOpenReadFlags,
                                        ImagingKernel::kOpenReadPermission);
    info.fileInfo = &block;
    info.infoDataSlot = &holder;
    info.sizeMode = 1;
    info.options = OptionsOf(kOptionLenient, &seen);
    const std::int32_t rc = fltInfo(&info);
    IgnoreCleanupResult(ImagingKernel::CloseFile(info.file));
    // A failed load may have left no data, so the pointer decides here and not the result.
    if (holder.infoData) IgnoreCleanupResult(fltFreeData(holder.infoData, 0));
    return rc;
  };
  const std::uint64_t before = ImagingKernel::AllocationCount();
  ASSERT_EQ(load(), SUCCESS);
  // The number of allocations one undisturbed load makes, and so the number of rounds below. A
  // later load of the same file is expected to make the same ones in the same order.
  const std::uint64_t total = ImagingKernel::AllocationCount() - before;
  // Guards against a count that hardly moves, with which the loop would pass while testing next to
  // nothing.
  ASSERT_GT(total, 100u);
  // Taken after the first load, so anything that load leaves in place for good belongs to the
  // baseline and is not mistaken for a leak.
  const std::size_t liveBlocks = ImagingKernel::LiveBlockCount();
  const std::size_t liveObjects = ImagingKernel::LiveObjectCount();
  for (std::uint64_t n = 1; n <= total; ++n) {
    ImagingKernel::FailNthAllocation(n);
    const std::int32_t rc = load();
    // Switched off before anything else runs, so that a failure this load did not reach cannot
    // strike later code.
    ImagingKernel::FailNthAllocation(0);
    EXPECT_TRUE(rc == SUCCESS || rc == ERROR_NO_MEMORY) << "allocation " << n << ": " << rc;
    // These are assertions because a leaked block stays: every later round would miss the baseline
    // too, and the first n that leaks is the one to look at.
    ASSERT_EQ(ImagingKernel::LiveBlockCount(), liveBlocks) << "allocation " << n;
    ASSERT_EQ(ImagingKernel::LiveObjectCount(), liveObjects) << "allocation " << n;
  }
}

}  // namespace
