// The enumeration callback: one SVG element per vector object, in output coordinates.
#include <cmath>
#include <cstring>

#include "base/Tracked.h"
#include "writer/Save.h"

namespace svg {
namespace {
constexpr const char16_t* kModuleName = u"Common/save";

using VectorKernel::AnyObjectData;
using VectorKernel::Point;

// The object's data, fetched from the kernel and released on every way out.
class ObjectData {
 public:
  ObjectData() { std::memset(&data_, 0, sizeof data_); }
  ~ObjectData() {
    if (fetched_) IgnoreCleanupResult(VectorKernel::FreeObjectData(data_.header.kind, &data_));
  }
  ObjectData(const ObjectData&) = delete;
  ObjectData& operator=(const ObjectData&) = delete;

  [[nodiscard]] std::int32_t Fetch(VectorKernel::Document* document,
                                   const VectorKernel::EnumDescriptor& object) {
    std::int32_t result =
        VectorKernel::GetObjectData(document, &object.object, object.kind, &data_);
    fetched_ = result == SUCCESS;
    return result;
  }
  AnyObjectData& operator*() { return data_; }

 private:
  AnyObjectData data_;
  bool fetched_ = false;
};

// A point-and-flag list from one of the kernel's conversions, released on every way out.
class ConvertedPath {
 public:
  ConvertedPath() = default;
  ~ConvertedPath() {
    if (made_) IgnoreCleanupResult(VectorKernel::FreePath(&path_));
  }
  ConvertedPath(const ConvertedPath&) = delete;
  ConvertedPath& operator=(const ConvertedPath&) = delete;

  [[nodiscard]] std::int32_t FromDescription(const void* description) {
    return Took(VectorKernel::ObjectToPath(description, &path_));
  }
  [[nodiscard]] std::int32_t FromCurrentObject(VectorKernel::Document* document) {
    return Took(VectorKernel::ConvertObjectToPath(document, &path_));
  }
  const VectorKernel::PathData& operator*() const { return path_; }

 private:
  [[nodiscard]] std::int32_t Took(std::int32_t result) {
    made_ = result == SUCCESS;
    return result;
  }
  VectorKernel::PathData path_{};
  bool made_ = false;
};

// All points of a list in output coordinates, in a tracked block.
TrackedBlock<OutputPoint> TransformAll(const Point* points, std::int32_t count,
                                       const SaveContext& context) {
  TrackedBlock<OutputPoint> out(kModuleName);
  if (count <= 0) return out;
  out.reset(AllocZeroed<OutputPoint>(static_cast<std::size_t>(count), __LINE__, kModuleName));
  if (!out) return out;
  TransformPoints(points, static_cast<std::size_t>(count), out.get(), context);
  return out;
}

FillSettings NoFill() { return FillSettings{}; }

// Path commands and their points in output coordinates, made from a point-and-flag list.
struct PathText {
  OutputPoint* points;
  PathCommand* commands;
  std::size_t pointCount = 0;
  std::size_t commandCount = 0;

  void Add(PathCommand command) { commands[commandCount++] = command; }
  void Add(const Point& point, const SaveContext& context) {
    points[pointCount++] = TransformPoint(point, context);
  }
};

bool SamePoint(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

// Walks the flags: 6 move, 2 line, 4 a curve through this point and the next two; bit 0 closes
// after the command's last point. Points with no command are skipped; a curve that needs more
// points than remain ends the walk.
void WalkPointFlags(const Point* points, const std::uint8_t* flags, std::size_t n,
                    const SaveContext& context, PathText* out) {
  const Point* figureStart = nullptr;
  std::size_t i = 0;
  while (i < n) {
    const std::uint8_t code = flags[i] & VectorKernel::kPointCommandMask;
    const bool closes = (flags[i] & VectorKernel::kPointClose) != 0;
    if (code == VectorKernel::kPointLine && closes && figureStart &&
        SamePoint(points[i], *figureStart)) {
      // A closing line back to the figure's start is what the close itself draws; writing both
      // would add a point to the path each time the file is read and saved again.
      out->Add(PathCommand::kClose);
      ++i;
      continue;
    }
    std::size_t last = i;
    if (code == VectorKernel::kPointMove || code == VectorKernel::kPointLine) {
      if (code == VectorKernel::kPointMove) figureStart = &points[i];
      out->Add(code == VectorKernel::kPointMove ? PathCommand::kMove : PathCommand::kLine);
      out->Add(points[i], context);
    } else if (code == VectorKernel::kPointCurve) {
      if (i + 3 > n) return;
      out->Add(PathCommand::kCurve);
      for (std::size_t k = 0; k < 3; ++k) out->Add(points[i + k], context);
      last = i + 2;
    } else {
      ++i;
      continue;
    }
    if (flags[last] & VectorKernel::kPointClose) out->Add(PathCommand::kClose);
    i = last + 1;
  }
}

[[nodiscard]] std::int32_t WritePointFlagPath(const Point* points, const std::uint8_t* flags,
                                              std::int32_t count, const FillSettings& fill,
                                              const StrokeSettings& stroke, SaveContext* context) {
  if (count <= 0 || !points || !flags) return SUCCESS;
  const auto n = static_cast<std::size_t>(count);
  TrackedBlock<OutputPoint> used(AllocZeroed<OutputPoint>(n, __LINE__, kModuleName), kModuleName);
  // At most one command per point plus a close after each.
  TrackedBlock<PathCommand> commands(AllocZeroed<PathCommand>(2 * n, __LINE__, kModuleName),
                                     kModuleName);
  if (!used || !commands) return ERROR_NO_MEMORY;
  PathText path{used.get(), commands.get()};
  WalkPointFlags(points, flags, n, *context, &path);
  if (path.commandCount == 0) return SUCCESS;
  return context->writer->WritePath(path.points, path.commands, path.commandCount, fill, stroke);
}

// A list of fewer than two points has no element in the file. The specified filter refuses the
// save; leniently it is left out with a warning, so that one degenerate shape does not cost the
// rest of the document.
[[nodiscard]] std::int32_t WritePointList(const VectorKernel::PolylineDesc& list, bool polygon,
                                          const FillSettings& fill, const StrokeSettings& stroke,
                                          SaveContext* context) {
  if (list.count < 2 || !list.points) {
    DiagnosticReport report;
    report.code = ERROR_INV_PARAMETER;
    report.element = polygon ? "polygon" : "polyline";
    if (!context->sink || !context->sink->Lenient()) {
      report.reason = "fewer than two points: the saved file cannot hold it";
      if (context->sink) context->sink->Error(report);
      return ERROR_INV_PARAMETER;
    }
    report.reason = "fewer than two points: left out of the saved file";
    context->sink->Warning(report);
    return SUCCESS;
  }
  TrackedBlock<OutputPoint> points = TransformAll(list.points, list.count, *context);
  if (!points) return ERROR_NO_MEMORY;
  const auto n = static_cast<std::size_t>(list.count);
  return polygon ? context->writer->WritePolygon(points.get(), n, fill, stroke)
                 : context->writer->WritePolyline(points.get(), n, stroke);
}

[[nodiscard]] std::int32_t WriteCurve(const VectorKernel::CurveDesc& curve,
                                      const StrokeSettings& stroke, SaveContext* context) {
  if (curve.count < 4 || !curve.points) return SUCCESS;  // not a whole curve: nothing written
  OutputPoint points[4];
  TransformPoints(curve.points, 4, points, *context);
  const PathCommand commands[] = {PathCommand::kMove, PathCommand::kCurve};
  FillSettings none = NoFill();
  return context->writer->WritePath(points, commands, 2, none, stroke);
}

// Kinds 9 to 12 are drawn from the kernel's outline of their description; when it has none,
// nothing is written (unless memory ran out, which the save must hear of).
[[nodiscard]] std::int32_t WriteArcLike(const AnyObjectData& data, bool closed,
                                        SaveContext* context) {
  ConvertedPath path;
  std::int32_t result = path.FromDescription(&data);
  if (result != SUCCESS) return result == ERROR_NO_MEMORY ? result : SUCCESS;
  const VectorKernel::Pen& pen = closed ? data.chord.pen : data.arc.pen;
  StrokeSettings stroke = ObjectStroke(pen, *context);
  FillSettings fill = closed ? ObjectFill(data.chord.brush, *context) : NoFill();
  return WritePointFlagPath((*path).points, (*path).types, (*path).count, fill, stroke, context);
}

[[nodiscard]] std::int32_t WriteSpline(VectorKernel::Document* document,
                                       const VectorKernel::SplineDesc& spline,
                                       SaveContext* context) {
  ConvertedPath path;
  std::int32_t result = path.FromCurrentObject(document);
  if (result != SUCCESS) return result;
  StrokeSettings stroke = ObjectStroke(spline.pen, *context);
  return WritePointFlagPath((*path).points, (*path).types, (*path).count, NoFill(), stroke,
                            context);
}

[[nodiscard]] std::int32_t WriteText(const VectorKernel::TextDesc& text, SaveContext* context) {
  OutputPoint position = TransformPoint(text.position, *context);
  StrokeSettings stroke = ObjectStroke(text.pen, *context);
  FillSettings fill = ObjectFill(text.brush, *context);
  FontSettings font = FontToSettings(text.font);
  const double height = std::trunc(std::fabs(text.height));
  font.size = static_cast<std::int32_t>(std::trunc(height * context->scale));
  font.rotationX = position.x;
  font.rotationY = position.y;
  SVGWriter& writer = *context->writer;
  writer.WriteTextStart(position, text.alignment, font, fill, stroke);
  writer.AppendEscapedWide(text.text);
  return writer.WriteTextEnd();
}

OutputRect OrderedRect(const Point& a, const Point& b, const SaveContext& context) {
  OutputPoint p = TransformPoint(a, context);
  OutputPoint q = TransformPoint(b, context);
  return {std::fmin(p.x, q.x), std::fmin(p.y, q.y), std::fmax(p.x, q.x), std::fmax(p.y, q.y)};
}

[[nodiscard]] std::int32_t WriteByKind(VectorKernel::Document* document, const AnyObjectData& data,
                                       SaveContext* context) {
  SVGWriter& writer = *context->writer;
  const double scale = context->scale;
  switch (data.header.kind) {
    case VectorKernel::kKindPoint: {
      StrokeSettings stroke = ObjectStroke(data.point.pen, *context);
      return writer.WriteCircle(TransformPoint(data.point.point, *context), 0, nullptr, stroke);
    }
    case VectorKernel::kKindLine:
      return writer.WriteLine(TransformPoint(data.line.first, *context),
                              TransformPoint(data.line.second, *context),
                              ObjectStroke(data.line.pen, *context));
    case VectorKernel::kKindRectangle:
      return writer.WriteRect(OrderedRect(data.rect.first, data.rect.second, *context),
                              ObjectFill(data.rect.brush, *context),
                              ObjectStroke(data.rect.pen, *context));
    case VectorKernel::kKindPolyline:
      return WritePointList(data.polyline, false, NoFill(),
                            ObjectStroke(data.polyline.pen, *context), context);
    case VectorKernel::kKindCurve:
      return WriteCurve(data.polyline, ObjectStroke(data.polyline.pen, *context), context);
    case VectorKernel::kKindPolygon: {
      FillSettings fill = ObjectFill(data.polygon.brush, *context);
      if (data.polygon.fillMode == VectorKernel::kFillAlternate) fill.fillRule = kFillRuleEvenOdd;
      VectorKernel::PolylineDesc list{};
      list.points = data.polygon.points;
      list.count = data.polygon.count;
      return WritePointList(list, true, fill, ObjectStroke(data.polygon.pen, *context), context);
    }
    case VectorKernel::kKindEllipse:
      return writer.WriteEllipse(TransformPoint(data.ellipse.centre, *context),
                                 data.ellipse.rx * scale, data.ellipse.ry * scale,
                                 ObjectFill(data.ellipse.brush, *context),
                                 ObjectStroke(data.ellipse.pen, *context));
    case VectorKernel::kKindCircle: {
      FillSettings fill = ObjectFill(data.circle.brush, *context);
      return writer.WriteCircle(TransformPoint(data.circle.centre, *context),
                                data.circle.radius * scale, &fill,
                                ObjectStroke(data.circle.pen, *context));
    }
    case VectorKernel::kKindCircularArc:
    case VectorKernel::kKindArc:
      return WriteArcLike(data, false, context);
    case VectorKernel::kKindChord:
    case VectorKernel::kKindPie:
      return WriteArcLike(data, true, context);
    case VectorKernel::kKindPath: {
      FillSettings fill = ObjectFill(data.path.brush, *context);
      // The kernel fills such a path with the even-odd rule; the file must say so too.
      if (data.header.attributes & VectorKernel::kAttrEvenOdd) fill.fillRule = kFillRuleEvenOdd;
      return WritePointFlagPath(data.path.points, data.path.types, data.path.count, fill,
                                ObjectStroke(data.path.pen, *context), context);
    }
    case VectorKernel::kKindText:
      return WriteText(data.text, context);
    case VectorKernel::kKindRaster:
      return WriteRaster(data.raster, context);
    case VectorKernel::kKindOpenSpline:
    case VectorKernel::kKindClosedSpline:
      return WriteSpline(document, data.polyline, context);
    default:
      return SUCCESS;  // 16, 17 and anything unknown: nothing to write
  }
}

// Writes one object whose kind has an outline or a raster. `outlineOnly` writes its outline as path
// data (a spline outside the enumeration's own callback, whose outline only that can convert).
[[nodiscard]] std::int32_t WriteDrawnObject(VectorKernel::Document* document,
                                            const VectorKernel::EnumDescriptor* object,
                                            bool outlineOnly, SaveContext* context) {
  ObjectData data;
  context->object = object->object;
  std::int32_t result = data.Fetch(document, *object);
  if (result != SUCCESS) return result;
  // An outline that an uneven pen space strokes is written as a path in that space.
  const VectorKernel::ObjectExtension* extension = (*data).header.extension.data;
  if (extension && (extension->flags & VectorKernel::kExtensionHidden)) return SUCCESS;
  ObjectData path;
  const bool asOutline =
      outlineOnly || (NeedsElementSpace(extension) && object->kind != VectorKernel::kKindText &&
                      object->kind != VectorKernel::kKindRaster);
  if (asOutline) {
    VectorKernel::EnumDescriptor asPath = *object;
    asPath.kind = VectorKernel::kKindPath;
    result = path.Fetch(document, asPath);
    if (result != SUCCESS) return result;
  }
  const AnyObjectData& written = asOutline ? *path : *data;
  if (asOutline && NeedsElementSpace(written.header.extension.data))
    BeginElementSpace(*written.header.extension.data, context);
  result = BeginObjectExtension(written.header.extension.data, context);
  OpenElementSpace(context);
  if (result == SUCCESS && HoldsTextPieces(written.header.extension.data)) {
    // Laid-out text: its pieces instead of the records' text or outline.
    const bool text = written.header.kind == VectorKernel::kKindText;
    result =
        WriteTextPieces(*written.header.extension.data, text ? written.text.pen : written.path.pen,
                        text ? written.text.brush : written.path.brush, context);
  } else if (result == SUCCESS) {
    result = WriteByKind(document, written, context);
  }
  EndElementSpace(context);
  EndObjectExtension(context);
  return result;
}
}  // namespace

std::int32_t WriteOutlinePath(const VectorKernel::Point* points, const std::uint8_t* types,
                              std::int32_t count, SaveContext* context) {
  StrokeSettings stroke{};
  return WritePointFlagPath(points, types, count, NoFill(), stroke, context);
}

std::int32_t WriteObject(VectorKernel::Document* document,
                         const VectorKernel::EnumDescriptor* object, SaveContext* context) {
  if (!object || !context || !context->writer) return ERROR_INV_PARAMETER;
  // Hidden objects, clip paths and members of groups that no instance draws are not part of the
  // drawing, so the file does not show them.
  if (!object->drawn) return SUCCESS;
  if (object->kind == VectorKernel::kKindNoOutline ||
      object->kind == VectorKernel::kKindGroupInstance)
    return SUCCESS;
  return WriteDrawnObject(document, object, false, context);
}

std::int32_t WriteTileObject(VectorKernel::Document* document, std::int32_t objectId,
                             SaveContext* context) {
  VectorKernel::EnumDescriptor object{};
  object.object = VectorKernel::ObjectRef{VectorKernel::kContainerLayer, 0, objectId};
  VectorKernel::ObjectInfo info{};
  const std::int32_t result = VectorKernel::GetObjectInfo(document, &object.object, &info);
  if (result != SUCCESS) return result;
  object.object.containerKind = info.containerKind;
  object.object.containerId = info.containerId;
  object.kind = info.kind;
  object.attributes = info.attributes;
  object.drawn = 1;
  // The kernel's tile does not draw clip paths either.
  if ((info.kind == VectorKernel::kKindPath && (info.attributes & VectorKernel::kAttrClipPath)) ||
      info.kind == VectorKernel::kKindNoOutline || info.kind == VectorKernel::kKindGroupInstance)
    return SUCCESS;
  const bool spline =
      info.kind == VectorKernel::kKindOpenSpline || info.kind == VectorKernel::kKindClosedSpline;
  return WriteDrawnObject(document, &object, spline, context);
}

}  // namespace svg
