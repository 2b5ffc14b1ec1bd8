#pragma once
// Builders of the basic shapes and of paths, and the path operations they share.
#include <cstdint>

#include "builder/Bounds.h"
#include "builder/BuildContext.h"
#include "read/ElementRecords.h"

// Counts one more path built as the child of a clipPath (see AddBuiltPath).
void CountClipChildPath();
// The per-element object table beside the object index (driver start and end).
[[nodiscard]] std::int32_t AllocElementObjects(BuildContext* ctx);
void FreeElementObjects(BuildContext* ctx);

// Each builder resolves the record's lengths, makes the description from the context's pen and
// brush and adds it (mapped when ChooseMapRoute says so). `out` receives the object, or stays
// empty when none was made.
[[nodiscard]] std::int32_t BuildLine(BuildContext* ctx, std::int32_t index, LineRecord* line,
                                     VectorKernel::ObjectRef* out);
[[nodiscard]] std::int32_t BuildRect(BuildContext* ctx, std::int32_t index, RectRecord* rect,
                                     std::int32_t* clipChild, VectorKernel::ObjectRef* out);
[[nodiscard]] std::int32_t BuildCircle(BuildContext* ctx, std::int32_t index, CircleRecord* circle,
                                       VectorKernel::ObjectRef* out);
[[nodiscard]] std::int32_t BuildEllipse(BuildContext* ctx, std::int32_t index,
                                        EllipseRecord* ellipse, VectorKernel::ObjectRef* out);
[[nodiscard]] std::int32_t BuildPolyline(BuildContext* ctx, std::int32_t index, PolyRecord* poly,
                                         VectorKernel::ObjectRef* out);
[[nodiscard]] std::int32_t BuildPolygon(BuildContext* ctx, std::int32_t index, PolyRecord* poly,
                                        VectorKernel::ObjectRef* out);
// A closed filled path gives one object (`first`); an open filled path a filled figure without
// outline (`first`) and the stroked open path (`second`); a path without fill the stroked path
// (`second`).
[[nodiscard]] std::int32_t BuildPath(BuildContext* ctx, std::int32_t index, PathRecord* path,
                                     std::int32_t* clipChild, VectorKernel::ObjectRef* first,
                                     VectorKernel::ObjectRef* second);

// The bounds of a path's geometry in its user space (SVG coordinates, y down), curves by their
// extremes: its fill box. Empty for a path without points. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t PathFillBox(BuildContext* ctx, const PathRecord* path, Bounds* box);

// Builds the shape element at `index` (path, rect, circle, ellipse, line, polyline, polygon) with
// its builder; `second` is used by paths only.
[[nodiscard]] std::int32_t BuildShapeElement(BuildContext* ctx, std::int32_t index,
                                             VectorKernel::ObjectRef* out,
                                             VectorKernel::ObjectRef* second);
// The element kinds BuildShapeElement builds. Inline, so that clipping and masking, which only
// ask an element's kind, need nothing of the shape builders.
inline bool IsShapeElement(std::int32_t type) {
  return type == kElementPath || type == kElementRect || type == kElementCircle ||
         type == kElementEllipse || type == kElementLine || type == kElementPolyline ||
         type == kElementPolygon;
}

// Points and point types of a path being built, in turned-over coordinates.
class PathBuilder {
 public:
  PathBuilder() = default;
  ~PathBuilder();
  PathBuilder(const PathBuilder&) = delete;
  PathBuilder& operator=(const PathBuilder&) = delete;

  [[nodiscard]] std::int32_t AppendMove(const VectorKernel::Point& p);
  [[nodiscard]] std::int32_t AppendLine(const VectorKernel::Point& p);
  [[nodiscard]] std::int32_t AppendCubic(const VectorKernel::Point& c1,
                                         const VectorKernel::Point& c2,
                                         const VectorKernel::Point& end);
  [[nodiscard]] std::int32_t AppendQuadratic(const VectorKernel::Point& control,
                                             const VectorKernel::Point& end);
  // An elliptic arc about `centre` (y measured downwards from it: m.y - sin t * ry) from `start`
  // degrees over a positive `sweep`, in cubic pieces of at most 90 degrees.
  [[nodiscard]] std::int32_t AppendArcPiece(const VectorKernel::Point& centre, double rx, double ry,
                                            double start, double sweep);
  // An SVG arc from the current point to `end` (SVG coordinates, not yet turned over).
  [[nodiscard]] std::int32_t AppendSvgArc(const BuildContext* ctx, double rx, double ry,
                                          double rotation, std::int32_t largeArc,
                                          std::int32_t sweep, double endX, double endY);

  std::int32_t count() const { return count_; }
  VectorKernel::Point* points() const { return points_; }
  std::uint8_t* types() const { return types_; }
  // Sets the close bit on the last point.
  void CloseLast();

 private:
  [[nodiscard]] std::int32_t Append(const VectorKernel::Point& p, std::uint8_t type);
  [[nodiscard]] std::int32_t Reserve(std::int32_t more);
  // Appends into room that Reserve made.
  void PutPoint(const VectorKernel::Point& p, std::uint8_t type);

  VectorKernel::Point* points_ = nullptr;
  std::uint8_t* types_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};
