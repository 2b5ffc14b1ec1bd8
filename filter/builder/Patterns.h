#pragma once
// Patterns under full drawing: a fill or stroke naming a pattern gets a kernel pattern tile for
// the pattern element whose children it shows, made empty when the pattern is first used. The
// children are built where they stand, hidden, with their extensions; once the walk is done the
// builder gives each tile (`k` of PatternTileCount) the objects built for that element's subtree.
// Each object painted with a pattern gets the tile's placement in its own space (PatternForObject),
// which then moves with the object's points (MapPattern).
//
// The state lives in BuildContext::patternTiles, made with full drawing; every call below that
// takes the context does nothing (or answers none) without it.
#include <cstdint>

#include "builder/Bounds.h"
#include "builder/BuildContext.h"
#include "builder/GroupScope.h"

// xlink:href steps followed from a pattern; a longer chain (or a loop) ends there.
inline constexpr std::int32_t kMaxPatternChain = 64;

// A pattern paint resolved for the element being built: the pattern and those it inherits from
// through xlink:href, and the kernel tile showing the content.
struct PatternChain {
  std::int32_t items[kMaxPatternChain];
  std::int32_t count;
  std::int32_t tile;
  std::int32_t content;  // the pattern whose children the tile shows
};

std::int32_t BeginPatternTiles(BuildContext* ctx);  // SUCCESS or ERROR_NO_MEMORY
void EndPatternTiles(BuildContext* ctx);

// What a paint names: no pattern, a pattern that shows nothing (no pattern of its chain has
// children), or a pattern whose tile `chain` now holds.
enum class PatternUse { kNotAPattern, kShowsNothing, kTile };
// Resolves the pattern `paint` names into `chain`; `*ok` false when out of memory.
PatternUse ResolvePatternPaint(BuildContext* ctx, ParseContext* parse, const PaintValue* paint,
                               PatternChain* chain, bool* ok);

// The pattern `chain` for an object whose box (turned-over space) is `box`, into `out`: pattern
// space is the element's user space before patternTransform. False when it paints nothing.
bool PatternForObject(BuildContext* ctx, const PatternChain& chain, const Bounds& box,
                      VectorKernel::PatternPaint* out);
// Maps a pattern paint's space on by `turned`; false (the paint left as it was) when the result
// is not finite.
bool MapPattern(const Matrix& turned, VectorKernel::PatternPaint* p);

std::int32_t PatternTileCount(const BuildContext* ctx);
void PatternTile(const BuildContext* ctx, std::int32_t k, std::int32_t* element,
                 std::int32_t* tile);
// A child of pattern element `pattern` is about to be handled: the first one notes the map the
// builder gives the pattern's children beyond their own transforms. SUCCESS or ERROR_NO_MEMORY.
std::int32_t NotePatternChild(BuildContext* ctx, std::int32_t pattern);
// True when full drawing builds the image `index`, which stands inside a pattern where the
// records leave it out, as an object only the pattern's tile shows (BuildContext::tileOnly).
bool BuildsTileOnlyImage(const BuildContext* ctx, std::int32_t index);
// True when the objects of element `index` are drawn in a pattern's tile: the element stands in
// a pattern or in what an feImage names, is copied by a use that does, or marks a shape that is.
bool DrawnInPatternTile(const BuildContext* ctx, std::int32_t index);
