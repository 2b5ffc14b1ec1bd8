#pragma once
// Path data (the d attribute): one segment per command and per implicit repetition, with the
// numbers exactly as written. The builder resolves relative coordinates, shorthand control
// points and arcs.
#include <cstdint>

inline constexpr std::int32_t kSegmentMove = 0;
inline constexpr std::int32_t kSegmentClose = 1;
inline constexpr std::int32_t kSegmentLine = 2;
inline constexpr std::int32_t kSegmentCubic = 3;
inline constexpr std::int32_t kSegmentQuadratic = 4;
inline constexpr std::int32_t kSegmentArc = 5;

struct MoveSegment {
  double x;
  double y;
};

// Filled only by numbers written after Z or z; the builder does not use them.
struct CloseSegment {
  double x;
  double y;
};

struct LineSegment {
  std::int32_t keepX;  // 1 for V and v: x is the current point's
  std::int32_t keepY;  // 1 for H and h: y is the current point's
  double x;
  double y;
};

struct CubicSegment {
  std::int32_t smooth;  // 1 for S and s: the first control point is the reflection
  double x;
  double y;
  double x1;
  double y1;
  double x2;
  double y2;
};

struct QuadraticSegment {
  std::int32_t smooth;  // 1 for T and t: the control point is the reflection
  double x;
  double y;
  double x1;
  double y1;
};

struct ArcSegment {
  std::int32_t sweep;
  std::int32_t largeArc;
  double x;
  double y;
  double rx;
  double ry;
  double rotation;  // x-axis rotation in degrees
};

struct PathSegment {
  std::int32_t relative;  // 1 when the command letter is lower-case
  union {
    MoveSegment move;
    CloseSegment close;
    LineSegment line;
    CubicSegment cubic;
    QuadraticSegment quadratic;
    ArcSegment arc;
  };
  std::int32_t kind;  // kSegmentMove ... kSegmentArc
};

struct PathSegmentList {
  std::int32_t count;
  PathSegment* segments;  // owning; room grows 15, then by 20
};

// Reads `value` into `list` (count 0, no array). SUCCESS when the whole value was read,
// ERROR_INV_PARAMETER for a syntax error or a missing argument, ERROR_NO_MEMORY when the array
// cannot grow. On an error the segments made so far stay in the list.
[[nodiscard]] std::int32_t ParsePathData(const char* value, PathSegmentList* list);
// The same, reading at most `maxSegments` segments: ERROR_NO_MEMORY, with that many segments in
// the list, for data that holds more.
[[nodiscard]] std::int32_t ParsePathData(const char* value, PathSegmentList* list,
                                         std::int64_t maxSegments);
// Under LenientValueGrammar the data is read as browsers read it: the pairs after a move (M or m)
// are lines (L or l), and the data ends before a segment that lacks numbers or a number written
// after a close (ERROR_INV_PARAMETER, the segments before it kept). Without it the pairs are
// further moves and a segment that lacks numbers is kept with zeros for them.

// Where reading `value` as path data under the grammars of this thread stops: the offset of the
// character that is the first error or of the start of the incomplete segment the data ends in;
// -1 when it reads whole. For messages; allocates nothing.
std::int64_t PathDataStopOffset(const char* value);
// Releases the array; the list is left empty.
void FreePathSegmentList(PathSegmentList* list);
