/*
 * Turns drawing settings into SVG text in a growing memory buffer and moves that text to a file
 * when the frame is closed. OpenFrame opens the file, empties the buffer and appends the head; the
 * Write methods then append elements in call order, and CloseFrame writes the buffer out and
 * commits the file. Within an element the order is fixed: start tag, attributes, then a closing
 * call, since attributes are plain text behind the open tag. Start and end calls must be paired by
 * the caller, as no stack of open elements is kept here. A failure to store text is looked for in
 * CloseFrame, so a SUCCESS from an element method does not prove that its text was kept.
 */
#include "writer/SVGWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "ResultCodes.h"

namespace svg {
namespace {

constexpr const char* kLineEnd = "\r\n";
// The encoding named here binds all text appended later: a byte above 127 is read as ISO-8859-1,
// so UTF-8 text must not be appended as it stands.
constexpr const char* kDeclaration =
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\"?>\r\n";
constexpr const char* kDocumentType =
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.0//EN\" "
    "\"http://www.w3.org/TR/2001/REC-SVG-20010904/DTD/svg10.dtd\"> \r\n";
constexpr const char* kSvgNamespace = "http://www.w3.org/2000/svg";
constexpr const char* kXlinkNamespace = "http://www.w3.org/1999/xlink";
// Digits after the point of what full drawing writes: lengths and opacities, and the gradient
// matrices, whose scale factors can be small.
constexpr int kExtendedDecimals = 4;
// At four decimals a scale factor of 0.00012 would shrink to 0.0001, a sixth too small; eight
// decimals keep it.
constexpr int kMatrixDecimals = 8;

// The banner: a rule, twenty framed lines and a rule, each 120 characters wide.
constexpr int kBannerWidth = 120;
// The text ends up inside an XML comment, so no line may contain two hyphens in a row; that is
// also why the frame is drawn with equals signs. The number of strings must stay equal to the
// array size, since a missing one would be a null pointer handed to snprintf.
constexpr const char* kBannerLines[20] = {
    "SVG export of the vector drawing",
    "",
    "This file was written by the SVG filter of the imaging toolkit from a vector document.",
    "",
    "Every object of the drawing is one element; hatched fills refer to the six patterns below.",
    "",
    "Coordinates are output pixels; a drawing whose larger side exceeds 870 pixels is scaled down.",
    "",
    "Images are stored as PNG, either inside this file as base64 data or in a folder beside it.",
    "",
    "Format:     SVG 1.0",
    "Encoding:   ISO-8859-1, other characters as character references",
    "Line ends:  CR LF",
    "Patterns:   brushDiagForward, brushDiagBack, brushHorz, brushVert, brushCross, brushDiagCross",
    "Images:     PNG",
    "Units:      pixels",
    "Origin:     top left, y pointing down",
    "Writer:     svgfilter",
    "Notice:     written automatically; edit with care",
    "End of notice",
};

// Room for the banner text: a line end, then 22 lines of 120 characters and a line end each.
constexpr std::size_t kBannerBytes = 2 + 22 * (kBannerWidth + 2) + 1;

// Composes the banner text on the stack, so writing it needs no memory beyond the buffer's.
void ComposeBanner(char (&banner)[kBannerBytes]) {
  // 120 - 6 leaves 114 characters for the text. With the frame's 6 characters and the line end's
  // 2, a line takes 122 bytes, and its terminator makes up the kBannerWidth + 3 of the local
  // arrays.
  constexpr int kTextWidth = kBannerWidth - 6;  // "== " in front, " ==" behind
  std::size_t used = 0;
  // Copies without the terminator and without a bounds check. That holds because kBannerBytes is
  // exact: 2 + 22 * 122 = 2686 characters and one place for the terminator. Another line in the
  // banner means changing that constant too.
  auto add = [&](const char* text) {
    std::size_t n = std::strlen(text);
    std::memcpy(banner + used, text, n);
    used += n;
  };
  char rule[kBannerWidth + 3];
  std::memset(rule, '=', kBannerWidth);
  // Three bytes, so that the literal's terminator is copied as well and add can measure the rule
  // with strlen.
  std::memcpy(rule + kBannerWidth, "\r\n", 3);
  add("\r\n");
  add(rule);
  for (const char* text : kBannerLines) {
    char line[kBannerWidth + 3];
    // The width pads a short text with spaces and the precision cuts a long one, so the text field
    // has 114 characters in either case and the right edge stays straight.
    std::snprintf(line, sizeof line, "== %-*.*s ==\r\n", kTextWidth, kTextWidth, text);
    add(line);
  }
  add(rule);
  banner[used] = '\0';
}

// End points of one hatch line, in the coordinates of a 10 by 10 tile with y pointing down.
struct PatternLine {
  int x1, y1, x2, y2;
};
// One hatch tile. Only the first lineCount entries of lines are meant to be drawn; an entry left
// out of the initializer is all zero.
struct Pattern {
  const char* name;
  PatternLine lines[2];
  int lineCount;
};
// The names become element ids, and a fill refers to them as url(#name), so they must match the
// callers' pattern names letter for letter. With y pointing down, brushDiagForward runs from the
// top left to the bottom right.
constexpr Pattern kPatterns[6] = {
    {"brushDiagForward", {{0, 0, 10, 10}}, 1},
    {"brushDiagBack", {{10, 0, 0, 10}}, 1},
    {"brushHorz", {{0, 10, 10, 10}}, 1},
    {"brushVert", {{0, 0, 0, 10}}, 1},
    {"brushCross", {{0, 5, 10, 5}, {5, 0, 5, 10}}, 2},
    {"brushDiagCross", {{0, 0, 10, 10}, {10, 0, 0, 10}}, 2},
};

}  // namespace

SVGWriter::SVGWriter() = default;

// A writer destroyed between OpenFrame and CloseFrame gives up its file here. After CloseFrame the
// handle is already invalid and nothing happens.
SVGWriter::~SVGWriter() { DiscardFrame(); }

std::int32_t SVGWriter::Create() { return Init(kDefaultInitialSize, kDefaultGrowStep); }

// --- File ---

std::int32_t SVGWriter::OpenFrame(const char16_t* fullPath) {
  // A null path or an unusable buffer is refused before any file is touched.
  if (!fullPath || !IsValid()) return ERROR_FILE_OPEN;
  std::size_t length = std::char_traits<char16_t>::length(fullPath);
  // A length equal to kWriterPathChars is refused too, since the terminator needs a place; the
  // copy below takes length + 1 characters.
  if (length == 0 || length >= static_cast<std::size_t>(kWriterPathChars)) return ERROR_FILE_OPEN;
  std::memcpy(fileName_, fullPath, (length + 1) * sizeof(char16_t));

  file_ = ImagingKernel::OpenFileReplacing(fileName_);
  if (file_ == ImagingKernel::kInvalidFile) return ERROR_FILE_OPEN;

  // The buffer may still hold the text of an earlier frame. If it cannot be reset, the file just
  // opened is discarded, so that no handle stays behind.
  const std::int32_t reset = Reset();
  if (reset != SUCCESS) {
    DiscardFrame();
    return reset;
  }
  Append(kDeclaration);
  Append(kDocumentType);
  char banner[kBannerBytes];
  ComposeBanner(banner);
  // The banner begins and ends with a line end, so its two rules stand on lines of their own
  // inside the comment marks.
  WriteComment(banner);
  Append(kLineEnd);
  Append(kLineEnd);
  open_ = 1;
  return SUCCESS;
}

// Gives up the open file, if there is one. Marking the handle invalid makes a second call do
// nothing, so the failure paths and the destructor can all call it without asking who came first.
void SVGWriter::DiscardFrame() {
  if (file_ != ImagingKernel::kInvalidFile) ImagingKernel::DiscardFile(file_);
  file_ = ImagingKernel::kInvalidFile;
  open_ = 0;
}

// Writes the collected text and commits the file. On each way out the handle is invalid
// afterwards, so a second call returns ERROR_FILE_WRITE and the destructor has nothing left to
// discard.
std::int32_t SVGWriter::CloseFrame() {
  if (file_ == ImagingKernel::kInvalidFile) return ERROR_FILE_WRITE;
  const char* text = GetText();
  // Checked before the first byte goes out: a buffer that ran out of memory on the way holds text
  // with gaps, and such a document must not be committed.
  if (!text || LostText()) {
    DiscardFrame();
    return ERROR_NO_MEMORY;
  }
  // The kernel writes at most 2 GiB a call; a longer text goes in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  // A text of 2.5 GiB goes out as pieces of 1, 1 and 0.5 GiB; each fits the 32-bit count. A piece
  // written short counts as a failure and discards the whole file.
  for (std::size_t done = 0, total = Length(); done < total;) {
    const auto piece = static_cast<std::int32_t>(std::min(kPiece, total - done));
    if (ImagingKernel::WriteFile(file_, text + done, piece) != piece) {
      DiscardFrame();
      return ERROR_FILE_WRITE;
    }
    done += static_cast<std::size_t>(piece);
  }
  const std::int32_t committed = ImagingKernel::CommitFile(file_);
  // The handle is given up whether or not the commit succeeded, so DiscardFrame is not called on
  // it after a failed commit.
  file_ = ImagingKernel::kInvalidFile;
  open_ = 0;
  return committed == SUCCESS ? SUCCESS : ERROR_FILE_WRITE;
}

// --- Frame ---

std::int32_t SVGWriter::WriteSvgStart(const OutputRect* rect) {
  // With a rectangle this starts a nested svg element that is placed and sized by it; a null
  // pointer means the root element, which gets the namespaces but no size.
  WriteStartTag("svg");
  WriteAttributeName("version");
  WriteQuotedReal(1);
  if (rect) {
    WritePosition(rect->left, rect->top);
    WriteSize(rect->right - rect->left, rect->bottom - rect->top);
  } else {
    // The root declares the SVG and XLink namespaces, without which no namespace-aware reader
    // (any browser) takes the file as SVG; nested svg elements inherit them.
    WriteAttributeName("xmlns");
    WriteQuotedText(kSvgNamespace);
    WriteAttributeName("xmlns:xlink");
    WriteQuotedText(kXlinkNamespace);
  }
  WriteCloseStart();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteSvgStart(const PageSettings& page) {
  WriteStartTag("svg");
  WriteAttributeName("version");
  WriteQuotedReal(1);
  WriteAttributeName("xmlns");
  WriteQuotedText(kSvgNamespace);
  WriteAttributeName("xmlns:xlink");
  WriteQuotedText(kXlinkNamespace);
  WriteAttributeName("width");
  WriteQuotedDecimal(page.width, kExtendedDecimals);
  WriteAttributeName("height");
  WriteQuotedDecimal(page.height, kExtendedDecimals);
  const OutputRect& box = page.viewBox;
  WriteAttributeName("viewBox");
  AppendChar('"');
  // A viewBox takes a width and a height, not the far corner: left 5 and right 25 give 5 and 20.
  const double values[4] = {box.left, box.top, box.right - box.left, box.bottom - box.top};
  for (int i = 0; i < 4; ++i) {
    if (i) AppendChar(' ');
    AppendDecimal(values[i], kExtendedDecimals);
  }
  Append("\" ");
  WriteAttributeName("preserveAspectRatio");
  // The two axes may scale differently, so the box fills the page exactly. A 200 by 100 box on a
  // 400 by 100 page is stretched by 2 in x and by 1 in y; the default would keep the proportions
  // and centre the box.
  WriteQuotedText("none");
  WriteCloseStart();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteSvgEnd() { return WriteEndTag("svg"); }

std::int32_t SVGWriter::WriteDefsStart() { return WriteStartTagClosed("defs"); }

std::int32_t SVGWriter::WriteDefsEnd() { return WriteEndTag("defs"); }

// Writes the pattern elements alone; the defs element around them takes separate calls to
// WriteDefsStart and WriteDefsEnd. With userSpaceOnUse the tiles are laid out in user coordinates
// and not in each shape's bounding box, so the hatching keeps its spacing whatever the size of the
// shape.
std::int32_t SVGWriter::WriteHatchPatterns() {
  char text[256];
  for (const Pattern& pattern : kPatterns) {
    std::snprintf(text, sizeof text,
                  "\t<pattern id=\"%s\" patternUnits=\"userSpaceOnUse\" x=\"0\" y=\"0\" "
                  "width=\"10\" height=\"10\" viewBox=\"0 0 10 10\" >\r\n",
                  pattern.name);
    Append(text);
    for (int i = 0; i < pattern.lineCount; ++i) {
      const PatternLine& l = pattern.lines[i];
      std::snprintf(text, sizeof text,
                    "\t\t<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"#000000\" "
                    "stroke-width=\"1\" />\r\n",
                    l.x1, l.y1, l.x2, l.y2);
      Append(text);
    }
    Append("\t</pattern>\r\n");
  }
  return SUCCESS;
}

// --- Attributes ---

std::int32_t SVGWriter::WriteFill(const FillSettings& fill) {
  WriteAttributeName("fill");
  // The first case that fits wins: no fill, then a gradient, then a hatch pattern, then the plain
  // colour. A gradient counts only when extended is set; without it the pattern or the colour is
  // used.
  if (!fill.on) {
    WriteQuotedText("none");
  } else if (fill.extended && fill.gradient) {
    WriteUrl(fill.gradient);
  } else if (fill.patternName) {
    Append("\"url(#");
    Append(fill.patternName);
    Append(")\" ");
  } else {
    WriteColour(fill.colour);
  }
  // Written even when the fill is off. The other rule, nonzero, is SVG's default and needs no
  // attribute.
  if (fill.fillRule == kFillRuleEvenOdd) {
    WriteAttributeName("fill-rule");
    WriteQuotedText("evenodd");
  }
  // A missing fill-opacity means 1 to a reader, so only a smaller value is written.
  if (fill.on && fill.extended && fill.opacity < 1) {
    WriteAttributeName("fill-opacity");
    WriteQuotedDecimal(fill.opacity, kExtendedDecimals);
  }
  return SUCCESS;
}

// Writes the quoted reference that follows an attribute name. The id goes out unescaped, so it
// must hold no quote, ampersand or angle bracket.
std::int32_t SVGWriter::WriteUrl(const char* id) {
  Append("\"url(#");
  Append(id);
  Append(")\" ");
  return SUCCESS;
}

// The extended stroke: every property written, as the reader's defaults differ from the pen's.
std::int32_t SVGWriter::WriteExtendedStroke(const StrokeSettings& stroke) {
  // WriteStroke has already written the attribute name and dealt with a stroke that is off, so the
  // value must come first here.
  if (stroke.gradient)
    WriteUrl(stroke.gradient);
  else
    WriteColour(stroke.colour);
  WriteAttributeName("stroke-width");
  WriteQuotedDecimal(stroke.width, kExtendedDecimals);
  // The mask at the look-up keeps any code within the four entries: 5 & 3 gives 1, which is butt
  // for a cap and miter for a join. Entries 0 and 2 are both round.
  static constexpr const char* kCaps[] = {"round", "butt", "round", "square"};
  static constexpr const char* kJoins[] = {"round", "miter", "round", "bevel"};
  WriteAttributeName("stroke-linecap");
  WriteQuotedText(kCaps[stroke.lineCap & 3]);
  WriteAttributeName("stroke-linejoin");
  WriteQuotedText(kJoins[stroke.lineJoin & 3]);
  WriteAttributeName("stroke-miterlimit");
  WriteQuotedDecimal(stroke.miterLimit, kExtendedDecimals);
  if (stroke.opacity < 1) {
    WriteAttributeName("stroke-opacity");
    WriteQuotedDecimal(stroke.opacity, kExtendedDecimals);
  }
  if (stroke.realDashCount > 0 && stroke.dashes) {
    WriteAttributeName("stroke-dasharray");
    AppendChar('"');
    for (std::int32_t i = 0; i < stroke.realDashCount; ++i) {
      if (i) Append(", ");
      // The dash lengths are multiplied by dashScale on the way out: 3 and 1 at a scale of 2
      // become 6 and 2. The offset below is written as it stands, so it must already be in the
      // units of the scaled dashes.
      AppendDecimal(stroke.dashes[i] * stroke.dashScale, kExtendedDecimals);
    }
    Append("\" ");
    if (stroke.dashOffset != 0) {
      WriteAttributeName("stroke-dashoffset");
      WriteQuotedDecimal(stroke.dashOffset, kExtendedDecimals);
    }
  }
  return SUCCESS;
}

std::int32_t SVGWriter::WriteStroke(const StrokeSettings& stroke) {
  WriteAttributeName("stroke");
  if (!stroke.on) {
    WriteQuotedText("none");
    return SUCCESS;
  }
  if (stroke.extended) return WriteExtendedStroke(stroke);
  WriteColour(stroke.colour);
  // A width of 0 leaves the attribute out, and the reader falls back to an inherited width or to
  // SVG's default of 1.
  if (stroke.width != 0) {
    WriteAttributeName("stroke-width");
    // Cuts to one decimal instead of rounding: 2.57 becomes 25.7, then 25, then 2.5.
    WriteQuotedReal(static_cast<double>(static_cast<std::int64_t>(stroke.width * 10)) / 10);
  }
  if (stroke.lineCap == kLineCapButt || stroke.lineCap == kLineCapSquare) {
    WriteAttributeName("stroke-linecap");
    WriteQuotedText(stroke.lineCap == kLineCapButt ? "butt" : "square");
  }
  if (stroke.lineJoin == kLineJoinMiter || stroke.lineJoin == kLineJoinBevel) {
    WriteAttributeName("stroke-linejoin");
    WriteQuotedText(stroke.lineJoin == kLineJoinMiter ? "miter" : "bevel");
  }
  // Testing for a positive count first keeps a negative one from turning into a huge size_t in the
  // cast.
  if (stroke.dashCount > 0) {
    WriteAttributeName("stroke-dasharray");
    AppendChar('"');
    WriteIntList(stroke.dashArray, static_cast<std::size_t>(stroke.dashCount));
    Append("\" ");
  }
  return SUCCESS;
}

std::int32_t SVGWriter::WriteFont(const FontSettings& font) {
  WriteAttributeName("font-family");
  AppendChar('"');
  AppendEscapedWide(font.family, kFamilyChars - 1);
  Append("\" ");
  // A size of 0 means that no font-size is written. WriteTextPieceStart relies on this, and on the
  // same rule for the rotation, to write its own attributes instead.
  if (font.size != 0) {
    WriteAttributeName("font-size");
    WriteQuotedInt(font.size);
  }
  if (font.rotation != 0) {
    // About the text's own position: SVG's rotate() alone would turn it about the origin.
    WriteAttributeName("transform");
    Append("\"rotate(");
    AppendInt(font.rotation);
    Append(", ");
    AppendReal(font.rotationX);
    Append(", ");
    AppendReal(font.rotationY);
    Append(")\" ");
  }
  if (font.underline) {
    WriteAttributeName("text-decoration");
    WriteQuotedText("underline");
  }
  if (font.italic) {
    WriteAttributeName("font-style");
    WriteQuotedText("italic");
  }
  if (font.weightCode != 0) {
    WriteAttributeName("font-weight");
    // Code 8 gives (8 - 4) * 100 = 400, the normal weight, and 11 gives 700, bold. Codes 5 to 13
    // cover the CSS range of 100 to 900.
    WriteQuotedInt((font.weightCode - 4) * 100);
  }
  if (font.width != 0) {
    // The keyword of the width, or of the next narrower one.
    static constexpr std::pair<std::int32_t, const char*> kStretches[] = {
        {50, "ultra-condensed"}, {63, "extra-condensed"}, {75, "condensed"},
        {87, "semi-condensed"},  {100, "normal"},         {113, "semi-expanded"},
        {125, "expanded"},       {150, "extra-expanded"}, {200, "ultra-expanded"}};
    // The table must stay in ascending order, because the last entry not above the width wins: 90
    // passes 87 but not 100 and gives semi-condensed. A width below 50 keeps the first keyword.
    const char* keyword = kStretches[0].second;
    for (const auto& [width, name] : kStretches)
      if (font.width >= width) keyword = name;
    WriteAttributeName("font-stretch");
    WriteQuotedText(keyword);
  }
  return SUCCESS;
}

std::int32_t SVGWriter::WriteTextAnchor(std::int32_t alignment) {
  WriteAttributeName("text-anchor");
  // Only the low two bits choose the anchor, so other flags in the value do no harm; 0 and 3 both
  // give start.
  switch (alignment & 3) {
    case 1:
      WriteQuotedText("end");
      break;
    case 2:
      WriteQuotedText("middle");
      break;
    default:
      WriteQuotedText("start");
  }
  return SUCCESS;
}

// --- Elements ---

void SVGWriter::WritePoints(const OutputPoint* points, std::size_t count) {
  // The callers have checked the pointer and the count; a count of 0 would give an empty list.
  WriteAttributeName("points");
  AppendChar('"');
  for (std::size_t i = 0; i < count; ++i) {
    double pair[2] = {points[i].x, points[i].y};
    if (i) Append(", ");
    WriteRealList(pair, 2);
  }
  Append("\" ");
}

std::int32_t SVGWriter::WritePolygon(const OutputPoint* points, std::size_t count,
                                     const FillSettings& fill, const StrokeSettings& stroke) {
  // Refused before the start tag is appended, so a caller can go on with the next object and the
  // document stays well formed.
  if (!points || count < 2) return ERROR_INV_PARAMETER;
  WriteStartTag("polygon");
  WritePoints(points, count);
  WriteFill(fill);
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WritePolyline(const OutputPoint* points, std::size_t count,
                                      const StrokeSettings& stroke) {
  if (!points || count < 2) return ERROR_INV_PARAMETER;
  WriteStartTag("polyline");
  WritePoints(points, count);
  WriteAttributeName("fill");
  // Stated outright, because SVG would otherwise fill the area between an open line and its
  // closing chord with black.
  WriteQuotedText("none");
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteLine(const OutputPoint& from, const OutputPoint& to,
                                  const StrokeSettings& stroke) {
  WriteStartTag("line");
  WriteAttributeName("x1");
  WriteQuotedReal(from.x);
  WriteAttributeName("y1");
  WriteQuotedReal(from.y);
  WriteAttributeName("x2");
  WriteQuotedReal(to.x);
  WriteAttributeName("y2");
  WriteQuotedReal(to.y);
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteEllipse(const OutputPoint& centre, double rx, double ry,
                                     const FillSettings& fill, const StrokeSettings& stroke) {
  WriteStartTag("ellipse");
  WriteAttributeName("cx");
  WriteQuotedReal(centre.x);
  WriteAttributeName("cy");
  WriteQuotedReal(centre.y);
  WriteAttributeName("rx");
  WriteQuotedReal(rx);
  WriteAttributeName("ry");
  WriteQuotedReal(ry);
  WriteFill(fill);
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteCircle(const OutputPoint& centre, double r, const FillSettings* fill,
                                    const StrokeSettings& stroke) {
  WriteStartTag("circle");
  WriteAttributeName("cx");
  WriteQuotedReal(centre.x);
  WriteAttributeName("cy");
  WriteQuotedReal(centre.y);
  WriteAttributeName("r");
  WriteQuotedReal(r);
  // Without a fill the attribute is left out, which does not mean an empty circle: the reader
  // takes an inherited fill or SVG's initial black. For an empty one, pass settings with on
  // cleared.
  if (fill) WriteFill(*fill);
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WritePath(const OutputPoint* points, const PathCommand* commands,
                                  std::size_t count, const FillSettings& fill,
                                  const StrokeSettings& stroke) {
  WriteStartTag("path");
  WriteAttributeName("d");
  AppendChar('"');
  // Index of the next unread point, moved on by the commands: one for a move or a line, three for
  // a curve, none for a close. Move, line, curve, close thus reads 1 + 1 + 3 = 5 points. The
  // length of the points array is not passed, so it must hold as many as the commands ask for.
  std::size_t p = 0;
  auto writePoint = [&] {
    AppendReal(points[p].x);
    AppendChar(',');
    AppendReal(points[p].y);
    AppendChar(' ');
    ++p;
  };
  for (std::size_t i = 0; i < count; ++i) {
    switch (commands[i]) {
      case PathCommand::kMove:
        AppendChar('M');
        writePoint();
        break;
      case PathCommand::kLine:
        AppendChar('L');
        writePoint();
        break;
      case PathCommand::kCurve:
        AppendChar('C');
        writePoint();
        writePoint();
        writePoint();
        break;
      case PathCommand::kClose:
        AppendChar('Z');
        break;
    }
  }
  Append("\" ");
  WriteFill(fill);
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteRect(const OutputRect& rect, const FillSettings& fill,
                                  const StrokeSettings& stroke) {
  double left = rect.left;
  double top = rect.top;
  double width = rect.right - rect.left;
  double height = rect.bottom - rect.top;
  // The corners may come in any order, but SVG does not accept a negative size. Left 30 and right
  // 10 give a width of -20, which becomes left 10 and width 20.
  if (width < 0) {
    left = rect.right;
    width = -width;
  }
  if (height < 0) {
    top = rect.bottom;
    height = -height;
  }
  WriteStartTag("rect");
  WritePosition(left, top);
  WriteSize(width, height);
  WriteFill(fill);
  WriteStroke(stroke);
  WriteCloseEmpty();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteTextStart(const OutputPoint& position, std::int32_t alignment,
                                       const FontSettings& font, const FillSettings& fill,
                                       const StrokeSettings& stroke) {
  WriteStartTag("text");
  WritePosition(position.x, position.y);
  WriteFont(font);
  WriteFill(fill);
  WriteStroke(stroke);
  WriteTextAnchor(alignment);
  // The content follows on the same line and the end tag right after it: a line end or an
  // indentation inside the element would be read back as spaces of the text.
  Append(">");
  return SUCCESS;
}

namespace {
// One feature of the shaper's form ("liga=0", "-kern", "+smcp", "smcp") as font-feature-settings
// writes it ("'liga' 0"); false for any other form.
bool CssFeature(std::string_view item, char (&out)[24]) {
  // A tag without a sign or a number switches its feature on, so "smcp" and "+smcp" both give 1.
  std::int32_t value = 1;
  if (!item.empty() && (item[0] == '-' || item[0] == '+')) {
    value = item[0] == '-' ? 0 : 1;
    item.remove_prefix(1);
  }
  // Without an equals sign find gives npos and substr takes the whole item, so the tag and the
  // item then have the same length.
  std::string_view tag = item.substr(0, item.find('='));
  if (tag.size() != 4) return false;
  // The tag is appended unescaped, within single quotes inside a double-quoted attribute. Either
  // quote would end its string early, and an ampersand or an angle bracket would break the XML.
  for (char c : tag)
    if (c < 0x21 || c > 0x7E || c == '\'' || c == '"' || c == ';' || c == '&' || c == '<')
      return false;
  if (tag.size() < item.size()) {
    // The tag has four characters, so the equals sign is at index 4 and the number starts at 5.
    // Five digits at most keep the value at or below 99999, so it cannot overflow. A number
    // replaces what the sign said: "-kern=1" gives 1.
    const std::string_view number = item.substr(5);
    if (number.empty() || number.size() > 5) return false;
    value = 0;
    for (char c : number) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
  }
  // A string_view has no terminator, so the precision is what stops the read after four
  // characters. The longest result, such as 'liga' 99999, is 12 characters and fits.
  std::snprintf(out, sizeof out, "'%.4s' %d", tag.data(), static_cast<int>(value));
  return true;
}
}  // namespace

// The shaper's features as the style property browsers read; the vertical forms of an upright
// piece are left to its writing mode.
void SVGWriter::WriteFeatureSettings(const char* features, bool upright) {
  // The attribute is opened at the first accepted feature, so a list in which nothing is accepted
  // leaves no empty style behind. For an upright piece "liga=0,vert,smcp" gives 'liga' 0,'smcp' 1.
  bool any = false;
  std::string_view rest(features ? features : "");
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    // At the last item npos must be caught first: npos + 1 wraps to 0, and the loop would start
    // over with the same text for ever.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    char css[24];
    if ((upright && item == "vert") || !CssFeature(item, css)) continue;
    if (!any) {
      WriteAttributeName("style");
      Append("\"font-feature-settings:");
    } else {
      Append(",");
    }
    Append(css);
    any = true;
  }
  if (any) Append("\" ");
}

std::int32_t SVGWriter::WriteTextPieceStart(const double (&matrix)[6], double fontSize,
                                            const FontSettings& font, const char* decoration,
                                            const FillSettings& fill, const StrokeSettings& stroke,
                                            const TextShaping& shaping) {
  const bool rightToLeft = shaping.rightToLeft;
  WriteStartTag("text");
  WriteAttributeName("xml:space");
  WriteQuotedText("preserve");
  if (shaping.language && *shaping.language) {
    // Both names: browsers read lang, SVG 1.1 readers xml:lang.
    WriteAttributeName("xml:lang");
    WriteQuotedText(shaping.language);
    WriteAttributeName("lang");
    WriteQuotedText(shaping.language);
  }
  if (shaping.upright) {
    // Standing up whatever its script. (text-orientation would say so to browsers too, but a
    // reading without lenience refuses the style property.)
    WriteAttributeName("writing-mode");
    WriteQuotedText("tb-rl");
    WriteAttributeName("glyph-orientation-vertical");
    WriteQuotedText("0");
  }
  WriteFeatureSettings(shaping.features, shaping.upright);
  // When the matrix only moves the text, x and y say the same in a shorter form; otherwise the
  // matrix carries the position too, and no x or y is written.
  if (matrix[0] == 1 && matrix[1] == 0 && matrix[2] == 0 && matrix[3] == 1) {
    WritePosition(matrix[4], matrix[5]);
  } else {
    WriteMatrix("transform", matrix);
  }
  // A copy with the parts cleared that this method writes itself. WriteFont would otherwise add a
  // second transform, font-size or text-decoration, and an element with a repeated attribute is
  // not well-formed XML.
  FontSettings plain = font;
  plain.rotation = 0;
  plain.size = 0;
  if (decoration) plain.underline = 0;
  WriteFont(plain);
  WriteAttributeName("font-size");
  // Written as a decimal, where WriteFont would write a whole number.
  WriteQuotedDecimal(fontSize, kExtendedDecimals);
  if (decoration) {
    WriteAttributeName("text-decoration");
    WriteQuotedText(decoration);
  }
  if (rightToLeft) {
    // The piece's characters stay in reading order, drawn right to left as they were shaped;
    // its position is its left edge, which is the end of a right-to-left line.
    WriteAttributeName("direction");
    WriteQuotedText("rtl");
    WriteAttributeName("unicode-bidi");
    WriteQuotedText("bidi-override");
    WriteAttributeName("text-anchor");
    WriteQuotedText("end");
  }
  WriteFill(fill);
  WriteStroke(stroke);
  Append(">");
  return SUCCESS;
}

// Ends the element that WriteTextStart or WriteTextPieceStart left open. The line end comes after
// the tag, where it is no longer part of the text.
std::int32_t SVGWriter::WriteTextEnd() {
  Append("</text>");
  Append(kLineEnd);
  return SUCCESS;
}

// --- Full drawing ---

std::int32_t SVGWriter::WriteGradient(const char* id, const GradientSettings& g) {
  // Brings its own defs element, so it must be called between elements and not while a start tag
  // is still open.
  WriteStartTagClosed("defs");
  WriteStartTag(g.radial ? "radialGradient" : "linearGradient");
  WriteAttributeName("id");
  WriteQuotedText(id);
  WriteAttributeName("gradientUnits");
  WriteQuotedText("userSpaceOnUse");
  // The loop below reads on from the first field, so x1, y1, x2, y2 and likewise cx, cy, r, fx, fy
  // must stay adjacent doubles in GradientSettings, in the order of the name tables.
  const double* values = g.radial ? &g.cx : &g.x1;
  static constexpr const char* kLinear[] = {"x1", "y1", "x2", "y2"};
  static constexpr const char* kRadial[] = {"cx", "cy", "r", "fx", "fy"};
  const std::size_t count = g.radial ? 5 : 4;
  for (std::size_t i = 0; i < count; ++i) {
    WriteAttributeName(g.radial ? kRadial[i] : kLinear[i]);
    WriteQuotedDecimal(values[i], kExtendedDecimals);
  }
  // The attribute came with SVG 2 and its default is 0, so it is written only when the inner
  // circle has a size.
  if (g.radial && g.fr > 0) {
    WriteAttributeName("fr");
    WriteQuotedDecimal(g.fr, kExtendedDecimals);
  }
  static constexpr const char* kSpread[] = {"pad", "reflect", "repeat"};
  WriteAttributeName("spreadMethod");
  // The range is tested before the table is read; an unknown value falls back to pad, which is
  // SVG's default as well.
  WriteQuotedText(kSpread[g.spread >= 0 && g.spread <= 2 ? g.spread : 0]);
  WriteMatrix("gradientTransform", g.matrix);
  WriteCloseStart();
  for (std::size_t i = 0; i < g.stopCount; ++i) {
    const GradientStopSettings& stop = g.stops[i];
    WriteStartTag("stop");
    WriteAttributeName("offset");
    WriteQuotedDecimal(stop.offset, kExtendedDecimals);
    WriteAttributeName("stop-color");
    WriteColour(stop.colour);
    WriteAttributeName("stop-opacity");
    WriteQuotedDecimal(stop.opacity, kExtendedDecimals);
    WriteCloseEmpty();
  }
  WriteEndTag(g.radial ? "radialGradient" : "linearGradient");
  return WriteEndTag("defs");
}

// Expects six values in the order of SVG's matrix(): x' = m0 x + m2 y + m4 and y' = m1 x + m3 y +
// m5.
std::int32_t SVGWriter::WriteMatrix(const char* name, const double* matrix) {
  WriteAttributeName(name);
  Append("\"matrix(");
  for (int i = 0; i < 6; ++i) {
    if (i) AppendChar(' ');
    AppendDecimal(matrix[i], kMatrixDecimals);
  }
  Append(")\" ");
  return SUCCESS;
}

// Leaves both defs and pattern open. What is written next becomes the content of the tile, until
// WritePatternEnd closes the two, the inner one first.
std::int32_t SVGWriter::WritePatternStart(const char* id, const PatternSettings& pattern) {
  WriteStartTagClosed("defs");
  WriteStartTag("pattern");
  WriteAttributeName("id");
  WriteQuotedText(id);
  WriteAttributeName("patternUnits");
  WriteQuotedText("userSpaceOnUse");
  static constexpr const char* kNames[] = {"x", "y", "width", "height"};
  const double values[] = {pattern.x, pattern.y, pattern.width, pattern.height};
  for (int i = 0; i < 4; ++i) {
    WriteAttributeName(kNames[i]);
    // More digits than other lengths get, because an error in the tile size adds up with each
    // repeat: 0.00005 too much is 0.05 after a thousand tiles.
    WriteQuotedDecimal(values[i], kMatrixDecimals);
  }
  WriteMatrix("patternTransform", pattern.matrix);
  return WriteCloseStart();
}

std::int32_t SVGWriter::WritePatternEnd() {
  WriteEndTag("pattern");
  return WriteEndTag("defs");
}

// Either argument may be null, and its attribute is then left out.
std::int32_t SVGWriter::WriteGroupStart(const char* id, const double* transform) {
  WriteStartTag("g");
  if (id) {
    WriteAttributeName("id");
    WriteQuotedText(id);
  }
  if (transform) WriteMatrix("transform", transform);
  return WriteCloseStart();
}

std::int32_t SVGWriter::WriteGroupEnd() { return WriteEndTag("g"); }

// The opacity applies to the group as a whole once it has been drawn, so overlapping objects
// inside do not show through each other, as they would with an opacity of their own.
std::int32_t SVGWriter::WriteOpacityGroupStart(double opacity) {
  WriteStartTag("g");
  WriteAttributeName("opacity");
  WriteQuotedDecimal(opacity, kExtendedDecimals);
  return WriteCloseStart();
}

std::int32_t SVGWriter::WriteOpacityGroupEnd() { return WriteEndTag("g"); }

// --- Images ---

void SVGWriter::WriteImageLook(const ImageLook* look) {
  // Without a look the reader's defaults stay in force: the picture keeps its proportions and is
  // centred in the rectangle.
  if (!look) return;
  if (look->aspect) {
    WriteAttributeName("preserveAspectRatio");
    WriteQuotedText(look->aspect);
  }
  if (look->nearest) {
    WriteAttributeName("image-rendering");
    // SVG 1.x has no keyword for nearest sampling; optimizeSpeed is the closest it offers.
    WriteQuotedText("optimizeSpeed");
  }
}

// Writes the size but no position: the embedded raster code places the image with a nested svg
// element that starts at the same rectangle and refers to it through WriteUse. The base64 alphabet
// needs no escaping, so the text is appended as it is.
std::int32_t SVGWriter::WriteEmbeddedImage(const char* name, const OutputRect& rect,
                                           const char* base64, std::size_t length,
                                           const ImageLook* look) {
  WriteStartTag("image");
  WriteAttributeName("id");
  WriteQuotedText(name);
  WriteSize(rect.right - rect.left, rect.bottom - rect.top);
  WriteImageLook(look);
  WriteAttributeName("xlink:href");
  Append("\"data:image/png;base64,");
  Append(kLineEnd);
  Append(base64, length);
  Append("\" ");
  Append("/>");
  return SUCCESS;
}

// The name must be the id given to WriteEmbeddedImage, or the reference points to nothing and the
// picture does not show.
std::int32_t SVGWriter::WriteUse(const char* name) {
  WriteStartTag("use");
  WriteAttributeName("xlink:href");
  AppendChar('"');
  AppendChar('#');
  Append(name);
  Append("\" ");
  WriteCloseEmpty();
  return SUCCESS;
}

// Leaves the element open so that WriteDesc can add a child; WriteFileImageEnd must follow even
// when there is none.
std::int32_t SVGWriter::WriteFileImageStart(const OutputRect& rect, const char16_t* reference,
                                            const ImageLook* look) {
  WriteStartTag("image");
  WritePosition(rect.left, rect.top);
  WriteSize(rect.right - rect.left, rect.bottom - rect.top);
  WriteImageLook(look);
  WriteAttributeName("xlink:href");
  AppendChar('"');
  AppendEscapedWide(reference);
  Append("\" ");
  WriteCloseStart();
  return SUCCESS;
}

std::int32_t SVGWriter::WriteDesc(const char16_t* text) {
  WriteStartTagClosed("desc");
  AppendEscapedWide(text);
  WriteEndTag("desc");
  return SUCCESS;
}

std::int32_t SVGWriter::WriteFileImageEnd() { return WriteEndTag("image"); }

}  // namespace svg
