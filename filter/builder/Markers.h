#pragma once
// Markers under full drawing: the marker-start, marker-mid and marker-end properties (and the
// marker shorthand) of a path, line, polyline or polygon draw the children of a marker element
// at the shape's vertices. Each drawing is an instance: the marker's children are built again
// as objects of the document, like the copies of a use, in the marker's own coordinates placed
// by the instance matrix (vertex, orientation, strokeWidth scale, viewBox, refX/refY). With
// overflow hidden (a marker's default) the marker's viewport clips them.
//
// The vertices follow SVG 1.1: one at each moveto and at the end of each segment (a closepath
// ends at its subpath's start); the first vertex takes marker-start, the last marker-end, every
// other one marker-mid. A vertex between two segments points along the bisector of the incoming
// and outgoing directions, the start and end of an open subpath along the path, both ends of a
// closed subpath along the bisector of the closing segment and the first segment. A zero-length
// segment takes its direction from the segment before it in its subpath, else the one after.
#include <cstdint>

#include "base/TrackedArray.h"
#include "builder/BuildContext.h"
#include "builder/GroupScope.h"
#include "read/ElementRecords.h"

enum class MarkerRole : std::int32_t { kStart, kMid, kEnd };

struct MarkerVertex {
  double x, y;  // in the shape's user space
  // The path's direction there in degrees, in user space (y down, so positive turns clockwise
  // on the page), as orient="auto" turns the marker.
  double angle;
  MarkerRole role;
};

// A growing array of `T` in tracked memory, labelled as the markers' own blocks; `T` is a plain
// record.
template <class T>
class MarkerList : public svg::TrackedArray<T> {
 public:
  MarkerList();
};

// The marker vertices of path data. Arcs, curves and lines each end at one vertex.
[[nodiscard]] std::int32_t PathMarkerVertices(const PathSegmentList& d,
                                              MarkerList<MarkerVertex>* out);
// The vertices of a line, polyline (`closed` false) or polygon (`closed` true: one more vertex
// where the closing segment ends, on the first point).
[[nodiscard]] std::int32_t PointMarkerVertices(const PointPair* points, std::int32_t count,
                                               bool closed, MarkerList<MarkerVertex>* out);

// One drawing of a marker at one vertex.
struct MarkerInstance {
  std::int32_t marker;  // the marker element
  // The marker's content coordinates (after its viewBox) in the shape's user space.
  Matrix content;
  // The marker's viewport (0, 0, width, height) in the shape's user space, and whether it clips.
  Matrix viewport;
  double width, height;
  // The size of the content's viewport in its own units (the viewBox's, else the viewport's),
  // which percentages inside refer to.
  double contentWidth, contentHeight;
  bool clip;
};

// The instances for shape `index`, whose properties ctx->style holds (ResolveProperties has
// just run for it). Nothing for other kinds of element, or when no marker property names a
// marker element. SUCCESS or ERROR_NO_MEMORY.
[[nodiscard]] std::int32_t PlanMarkers(BuildContext* ctx, ParseContext* parse, std::int32_t index,
                                       MarkerList<MarkerInstance>* out);

// True when shape `index`, whose properties ctx->style holds, has a marker property naming a
// marker element.
bool MarksVertices(const BuildContext* ctx, ParseContext* parse, std::int32_t index);

// Starts clipping the records to the instance's viewport with a clip path: `list` is the shape's
// own transform list, the use chain holds what applies outside it. EndClip ends the clipping.
// SUCCESS or a kernel failure.
[[nodiscard]] std::int32_t BeginMarkerClip(BuildContext* ctx, const TransformNode* list,
                                           const MarkerInstance& instance);

// Under full drawing the instance is clipped by a clip group instead: its viewport's rectangle
// (when it clips) inside the clip group shape `host` is drawn in, so that the shape's own
// clip-path and the viewport intersect. Everything the instance draws until EndMarkerClipGroup
// (given `previous`) is drawn inside it. It also notes the shape as the context element of the
// instance's context paints (NoteMarkerContext). SUCCESS or a kernel failure.
[[nodiscard]] std::int32_t BeginMarkerClipGroup(BuildContext* ctx, std::int32_t host,
                                                const TransformNode* list,
                                                const MarkerInstance& instance,
                                                std::int32_t* previous);
void EndMarkerClipGroup(BuildContext* ctx, std::int32_t previous);

// True while an instance of `marker` is being built (a marker drawn inside itself), or when
// instances nest as deep as they may.
bool MarkerInProgress(const BuildContext* ctx, std::int32_t marker);
