// The save driver: bounds, scale, frame, enumeration, and the file written in one piece.
#include "writer/Save.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "WinApi.h"
#include "writer/FilterWriter.h"

namespace svg {
namespace {
// Turns a vector document into an SVG file by appending the frame, definitions and objects to one
// buffer that CloseFrame commits over the target. SaveSvgFile drives this: it completes the path,
// reads bounds and units, picks a scale and fills a SaveContext. That context carries the writer,
// bounds, scale and unit code to the code writing each object. TransformPoint uses it to map
// document points, y up, to output pixels, y down. The pen, brush and font converters turn kernel
// records into the writer's settings.
constexpr const char16_t* kModuleName = u"Common/save";

bool HasFolder(const char16_t* name) {
  for (const char16_t* p = name; *p; ++p)
    if (*p == u'/' || *p == u'\\') return true;
  return false;
}

// Called by the vector kernel once per object.
[[nodiscard]] std::int32_t EnumerateObject(VectorKernel::Document* document,
                                           const VectorKernel::EnumDescriptor* object,
                                           void* userData) {
  // userData must be the SaveContext that SaveSvgFile hands to EnumObjects; the cast has no check
  // behind it.
  return WriteObject(document, object, static_cast<SaveContext*>(userData));
}
}  // namespace

std::int32_t CheckSaveRecord(const SaveRecord* save) {
  if (!save) return ERROR_INV_PARAMETER;
  // The kind is tested before the document, so a record of another kind gives ERROR_FILE_FORMAT
  // even when its document is null.
  if (save->saveKind != kSaveKindDocument) return ERROR_FILE_FORMAT;
  if (!save->document) return ERROR_INV_PARAMETER;
  return SUCCESS;
}

// Folders are separated by "/" here ("\" is read the same way by the file layer); a bare name is
// placed in the current directory.
std::int32_t MakeFullPath(const char16_t* fileName, char16_t (&fullPath)[kWriterPathChars]) {
  if (!fileName || !fileName[0]) return ERROR_INV_PARAMETER;
  std::size_t nameLength = std::char_traits<char16_t>::length(fileName);
  std::size_t used = 0;
  if (!HasFolder(fileName)) {
    DWORD length = GetCurrentDirectoryW(kWriterPathChars, fullPath);
    // On success the call returns the length without the NUL, and when the buffer is too small the
    // size it needs, so one comparison catches both. At most 263 gets through, leaving index 263
    // for the slash below.
    if (length == 0 || length >= static_cast<DWORD>(kWriterPathChars)) return ERROR_FILE_OPEN;
    used = length;
    if (used == 0 || fullPath[used - 1] != u'/') fullPath[used++] = u'/';
  }
  // Keeps one place for the NUL: with 20 characters used, a name of 243 fits (263 < 264) and one
  // of 244 is refused.
  if (used + nameLength >= static_cast<std::size_t>(kWriterPathChars)) return ERROR_FILE_OPEN;
  std::memcpy(fullPath + used, fileName, (nameLength + 1) * sizeof(char16_t));
  return SUCCESS;
}

// Converts in place, so a point must pass through only once. The horizontal dpi serves both axes,
// which keeps proportions: at 96 dpi, 25.4 millimetres become 96 pixels. Unknown unit codes leave
// the point unchanged.
void ToPixels(VectorKernel::Point* point, std::int32_t unitCode) {
  ImagingKernel::DeviceContext dc = ImagingKernel::GetScreenDC(0, __LINE__, kModuleName);
  double dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ImagingKernel::ReleaseScreenDC(0, dc, __LINE__, kModuleName);
  double factor = 1;
  switch (unitCode) {
    case VectorKernel::kUnitInch:
      factor = dpi;
      break;
    case VectorKernel::kUnitFoot:
      factor = 12 * dpi;
      break;
    case VectorKernel::kUnitYard:
      factor = 36 * dpi;
      break;
    case VectorKernel::kUnitMile:
      factor = 63360 * dpi;
      break;
    case VectorKernel::kUnitMicrometre:
      factor = dpi / 25400;
      break;
    case VectorKernel::kUnitMillimetre:
      factor = dpi / 25.4;
      break;
    case VectorKernel::kUnitCentimetre:
      factor = dpi / 2.54;
      break;
    case VectorKernel::kUnitMetre:
      factor = dpi * 1000 / 25.4;
      break;
    case VectorKernel::kUnitKilometre:
      factor = dpi * 1000000 / 25.4;
      break;
    case VectorKernel::kUnitTwentyPixels:
      factor = 20;
      break;
    default:
      factor = 1;
  }
  point->x *= factor;
  point->y *= factor;
}

OutputPoint TransformPoint(const VectorKernel::Point& point, const SaveContext& context) {
  VectorKernel::Point p = point;
  ToPixels(&p, context.unitCode);
  double x = p.x;
  // Only a negative left bound shifts x: with min.x = -30, a point at -10 lands on 20, while a
  // drawing starting at 40 keeps that margin.
  if (context.min.x < 0) x -= context.min.x;
  // Flips the y axis so the top bound becomes 0: with max.y = 300, a point at 100 lands on 200, or
  // 100 after a scale of 0.5.
  double y = context.max.y - p.y;
  x *= context.scale;
  y *= context.scale;
  if (context.elementSpaced) {  // the element stands in a g element that maps it back
    const double* m = context.elementInverse;
    // Both results are computed before x and y are overwritten, since each needs the two old
    // values. The inverse comes after the scale because it acts on output coordinates.
    const double u = m[0] * x + m[2] * y, v = m[1] * x + m[3] * y;
    x = u;
    y = v;
  }
  // Rounding residue around zero, negative zero included, becomes a plain 0.
  if (std::fabs(x) < 0.00001) x = 0;
  if (std::fabs(y) < 0.00001) y = 0;
  return {x, y};
}

void TransformPoints(const VectorKernel::Point* points, std::size_t count, OutputPoint* out,
                     const SaveContext& context) {
  for (std::size_t i = 0; i < count; ++i) out[i] = TransformPoint(points[i], context);
}

std::int32_t LineCapOf(std::int32_t penStyle, std::int32_t otherwise) {
  switch (penStyle & VectorKernel::kPenCapMask) {
    case VectorKernel::kPenCapSquare:
      return kLineCapSquare;
    case VectorKernel::kPenCapFlat:
      return kLineCapButt;
    default:
      return otherwise;
  }
}

std::int32_t LineJoinOf(std::int32_t penStyle, std::int32_t otherwise) {
  switch (penStyle & VectorKernel::kPenJoinMask) {
    case VectorKernel::kPenJoinBevel:
      return kLineJoinBevel;
    case VectorKernel::kPenJoinMiter:
      return kLineJoinMiter;
    default:
      return otherwise;
  }
}

StrokeSettings PenToStroke(const VectorKernel::Pen& pen, double scale) {
  StrokeSettings stroke{};
  // Holds only the line style bits; caps and joins are therefore read from the whole pen.style
  // further down.
  const std::int32_t style = pen.style & VectorKernel::kPenStyleMask;
  if (style == VectorKernel::kPenNone) return stroke;  // off
  static constexpr std::int32_t kDash[] = {5, 5};
  static constexpr std::int32_t kDot[] = {2, 2};
  static constexpr std::int32_t kDashDot[] = {5, 3, 2, 3};
  static constexpr std::int32_t kDashDotDot[] = {5, 3, 2, 3, 2, 3};
  // There is no bounds check: a pattern may have at most kMaxDashes entries, and the dash-dot-dot
  // one fills all six.
  auto setDashes = [&](const std::int32_t* dashes, std::size_t count) {
    std::copy(dashes, dashes + count, stroke.dashArray);
    stroke.dashCount = static_cast<std::int32_t>(count);
  };
  switch (style) {
    case VectorKernel::kPenDash:
      setDashes(kDash, 2);
      break;
    case VectorKernel::kPenDot:
      setDashes(kDot, 2);
      break;
    case VectorKernel::kPenDashDot:
      setDashes(kDashDot, 4);
      break;
    case VectorKernel::kPenDashDotDot:
      setDashes(kDashDotDot, 6);
      break;
    default:
      break;
  }
  stroke.lineCap = LineCapOf(pen.style, kLineCapNone);
  stroke.lineJoin = LineJoinOf(pen.style, kLineJoinNone);
  stroke.on = 1;
  stroke.colour = pen.colour;
  // Widths up to 1 are not scaled, so thin lines stay visible in a reduced drawing: at scale 0.5,
  // width 4 becomes 2 but width 1 stays 1.
  stroke.width = pen.width <= 1 ? pen.width : pen.width * scale;
  return stroke;
}

FillSettings BrushToFill(const VectorKernel::Brush& brush) {
  // Read through the kernel's logical brush, so a gradient brush (whose fields mean colours)
  // gives a plain fill with its first colour rather than a style made of colour bits.
  VectorKernel::LogBrush logical{};
  // If the conversion fails, the brush's own fields are used as they are.
  if (VectorKernel::BrushToLogBrush(&brush, &logical) != SUCCESS) {
    logical.style = brush.style;
    logical.colour = brush.colour;
    logical.hatch = brush.hatch;
  }
  FillSettings fill{};
  if (logical.style == VectorKernel::kBrushHollow) return fill;  // off
  fill.on = 1;
  fill.colour = logical.colour;
  // The names set here must match the ids in kHatchPatternNames, or the fill would refer to a
  // pattern the file lacks.
  if (logical.style == VectorKernel::kBrushHatched) {
    switch (logical.hatch) {
      case VectorKernel::kHatchHorizontal:
        fill.patternName = "brushHorz";
        break;
      case VectorKernel::kHatchVertical:
        fill.patternName = "brushVert";
        break;
      case VectorKernel::kHatchForwardDiagonal:
        fill.patternName = "brushDiagForward";
        break;
      case VectorKernel::kHatchBackwardDiagonal:
        fill.patternName = "brushDiagBack";
        break;
      case VectorKernel::kHatchCross:
        fill.patternName = "brushCross";
        break;
      case VectorKernel::kHatchDiagonalCross:
        fill.patternName = "brushDiagCross";
        break;
      default:
        break;  // a plain colour fill
    }
  }
  return fill;
}

// Leaves size, rotationX and rotationY at zero; they are not derived from the record here.
FontSettings FontToSettings(const VectorKernel::FontRecord& font) {
  FontSettings settings{};
  std::size_t n = 0;
  for (; n < kFamilyChars - 1 && font.faceName[n]; ++n) settings.family[n] = font.faceName[n];
  settings.family[n] = u'\0';
  // The escapement turns counter-clockwise with y up; on the page (y down) that is SVG's negative
  // angle. Whole turns are dropped.
  settings.rotation = -((font.escapement / 10) % 360);
  settings.underline = font.underline ? 1 : 0;
  settings.italic = font.italic ? 1 : 0;
  const std::int32_t weight = font.weight;
  // Maps 400 to 8 and 700 to 11; a weight between the hundreds, such as 450, gives 0.
  settings.weightCode =
      (weight >= 100 && weight <= 900 && weight % 100 == 0) ? weight / 100 + 4 : 0;
  settings.width = font.width >= 50 && font.width <= 200 ? font.width : 0;
  return settings;
}

std::int32_t SaveSvgFile(VectorKernel::Document* document, const char16_t* fileName,
                         std::int32_t format, SaveRecord* save) {
  if (!document) return ERROR_INV_PARAMETER;
  char16_t fullPath[kWriterPathChars];
  std::int32_t result = MakeFullPath(fileName, fullPath);
  if (result != SUCCESS) return result;

  SVGWriter writer;
  if (writer.Create() != SUCCESS) return ERROR_NO_MEMORY;

  VectorKernel::Point lower{};
  VectorKernel::Point upper{};
  result = VectorKernel::GetDocumentBounds(document, &lower, &upper);
  if (result != SUCCESS) return result;
  VectorKernel::UnitRecord units{};
  result = VectorKernel::GetDocumentUnits(document, &units);
  if (result != SUCCESS) return result;
  // The bounds must be in pixels before they enter the context, because TransformPoint combines
  // them with points already converted.
  ToPixels(&lower, units.code);
  ToPixels(&upper, units.code);

  DiagnosticSink sink(save ? &save->options : nullptr);
  SaveContext context{};
  context.sink = &sink;
  context.min = {lower.x, lower.y};
  context.max = {upper.x, upper.y};
  const double extent = std::max(upper.x - lower.x, upper.y - lower.y);
  // One factor for both axes, and it only shrinks: bounds twice the limit give 0.5. An empty
  // extent takes the 1 branch, so nothing is divided by zero.
  context.scale = extent > kMaxOutputExtent ? kMaxOutputExtent / extent : 1;
  context.writer = &writer;
  context.format = format;
  context.imageCount = 0;
  context.saveRecord = save;
  context.document = document;
  context.unitCode = units.code;

  // Opened only once bounds and units are known, so a failure there creates no file.
  result = writer.OpenFrame(fullPath);
  if (result != SUCCESS) return result;
  WriteRoot(&context);
  writer.WriteDefsStart();
  writer.WriteHatchPatterns();
  std::int32_t clips = WriteClipGroups(&context);
  // Each step runs only if the one before succeeded, but the error is held in `clips` so that the
  // defs element is still closed.
  if (clips == SUCCESS) clips = WriteMasks(&context);
  if (clips == SUCCESS) clips = WriteFilters(&context);
  writer.WriteDefsEnd();
  // A failure in the definitions skips the objects, yet the frame is still completed below.
  result =
      clips != SUCCESS ? clips : VectorKernel::EnumObjects(document, EnumerateObject, &context, 0);
  EndPatterns(&context);
  CloseOpacityGroups(&context);
  writer.WriteSvgEnd();

  // Out of memory anywhere means the text is incomplete: the previous file stays. Any other
  // failure of the enumeration still leaves the objects written so far.
  if (result == ERROR_NO_MEMORY) {
    writer.DiscardFrame();
    return ERROR_NO_MEMORY;
  }
  // A failed commit outranks the earlier result. Otherwise an enumeration error is returned even
  // though the target has been replaced, so an error code does not prove the old file survived.
  std::int32_t closed = writer.CloseFrame();
  return closed != SUCCESS ? closed : result;
}

}  // namespace svg
