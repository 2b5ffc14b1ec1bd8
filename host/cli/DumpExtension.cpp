/*
 * Writes the JSON of an object's pen, brush, raster and text data, and the members a document adds
 * after the objects array. Most pieces begin with a comma and a space, so they can be joined to an
 * object that is already open and may be empty when there is nothing to tell. Records of the
 * document are found by asking for ids 1, 2, 3 and so on until the kernel's getter fails, so a
 * listing ends at the first id without a record. RunDump puts the text of DocumentExtensionJson
 * straight after DumpJsonObjects, and the filters come from DumpFilters.
 */
#include "DumpExtension.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Dump.h"
#include "DumpFilters.h"
#include "Filters.h"
#include "Utf.h"

namespace {

using VectorKernel::GradientPaint;

// An unknown spread value reads as "pad", so the dump still holds a valid word.
const char* SpreadName(std::int32_t spread) {
  switch (spread) {
    case VectorKernel::kSpreadReflect:
      return "reflect";
    case VectorKernel::kSpreadRepeat:
      return "repeat";
    default:
      return "pad";
  }
}

// Gives a complete JSON object, used for pens and brushes alike. Units other than the bounding box
// are written as "userSpaceOnUse", and types other than radial as "linear".
std::string GradientJson(const GradientPaint& g) {
  const bool radial = g.type == VectorKernel::kGradientPaintRadial;
  std::string s = std::string("{\"type\": \"") + (radial ? "radial" : "linear") +
                  "\", \"units\": \"" +
                  (g.units == VectorKernel::kGradientUnitsBoundingBox ? "objectBoundingBox"
                                                                      : "userSpaceOnUse") +
                  "\", \"spread\": \"" + SpreadName(g.spread) + "\"";
  // A reader must look at "type" first: a radial gradient has cx, cy, r, fx and fy, a linear one
  // x1, y1, x2 and y2, and neither has the members of the other.
  if (radial) {
    s += ", \"cx\": " + JsonNumber(g.cx) + ", \"cy\": " + JsonNumber(g.cy) +
         ", \"r\": " + JsonNumber(g.r) + ", \"fx\": " + JsonNumber(g.fx) +
         ", \"fy\": " + JsonNumber(g.fy);
    // Only a focal circle shows: dumps of gradients with a focal point stay as they were.
    if (g.fr > 0) s += ", \"fr\": " + JsonNumber(g.fr);
  } else {
    s += ", \"x1\": " + JsonNumber(g.x1) + ", \"y1\": " + JsonNumber(g.y1) +
         ", \"x2\": " + JsonNumber(g.x2) + ", \"y2\": " + JsonNumber(g.y2);
  }
  s += ", \"matrix\": " + JsonNumbers(g.matrix, 6) + ", \"stops\": [";
  // A null stop array gives an empty "stops" list whatever stopCount says, so the array is not
  // read then.
  for (std::int32_t i = 0; i < g.stopCount && g.stops; ++i) {
    if (i) s += ", ";
    s += "{\"offset\": " + JsonNumber(g.stops[i].offset) + ", \"color\": \"" +
         ColourText(g.stops[i].colour) + "\", \"alpha\": " + JsonNumber(g.stops[i].alpha) + "}";
  }
  return s + "]}";
}

// The tile is written as its number alone; its contents are listed by PatternTilesJson under the
// same kind of id.
std::string PatternJson(const VectorKernel::PatternPaint& p) {
  return "{\"tile\": " + std::to_string(p.tile) + ", \"x\": " + JsonNumber(p.x) +
         ", \"y\": " + JsonNumber(p.y) + ", \"width\": " + JsonNumber(p.width) +
         ", \"height\": " + JsonNumber(p.height) +
         ", \"contentMatrix\": " + JsonNumbers(p.contentMatrix, 6) +
         ", \"matrix\": " + JsonNumbers(p.matrix, 6) + "}";
}

// `, "patternTiles": [{"id": ..., "objects": [...]}, ...]` when the document has any, and
// `, "tileObjects": [...]` with the objects only the tiles show, when there are any.
std::string PatternTilesJson(VectorKernel::Document* document) {
  std::string tiles, tileObjects;
  std::int32_t count = 0;
  // The first call passes no buffer and asks just for the count; it also ends the loop at the
  // first id that has no tile.
  for (std::int32_t id = 1;
       VectorKernel::GetPatternTileObjects(document, id, nullptr, 0, &count) == SUCCESS; ++id) {
    // The buffer is sized from the first call and filled by the second. If the second call fails,
    // count becomes 0 and the tile is listed with no objects, so the unfilled ids are not printed.
    std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
    if (count > 0 &&
        VectorKernel::GetPatternTileObjects(document, id, ids.data(), count, &count) != SUCCESS)
      count = 0;
    // Ids start at 1 and have no gaps within the loop, so id > 1 is the same as "not the first
    // entry" and places the separator.
    if (id > 1) tiles += ", ";
    tiles += "{\"id\": " + std::to_string(id) + ", \"objects\": [";
    for (std::int32_t i = 0; i < count; ++i) {
      if (i) tiles += ", ";
      tiles += std::to_string(ids[static_cast<std::size_t>(i)]);
    }
    tiles += "]}";
    // Each object stands in one tile: it is listed with the first that shows it.
    const std::string listed = DumpJsonTileObjects(document, ids.data(), count);
    // The text for one tile may be empty, and a comma is added only between two parts that have
    // content; otherwise the array would hold a stray comma.
    if (!listed.empty()) tileObjects += (tileObjects.empty() ? "" : ", ") + listed;
  }
  // Each tile found adds at least its id to the text, so an empty text means that no tile was
  // found, and then neither member is written.
  if (tiles.empty()) return tiles;
  std::string s = ", \"patternTiles\": [" + tiles + "]";
  if (!tileObjects.empty()) s += ", \"tileObjects\": [" + tileObjects + "]";
  return s;
}

std::string Utf8Of(const char16_t* text, std::size_t length) {
  std::string out;
  // The loop has no step of its own: NextCodePoint moves i on, by two units for a surrogate pair.
  // A null text gives an empty string.
  for (std::size_t i = 0; text && i < length;)
    utf::AppendUtf8(utf::NextCodePoint(text, length, &i), &out);
  return out;
}

// Gives the member with its leading comma. The array is empty when the piece pointer is null, even
// if the count is not 0.
std::string TextPiecesJson(const VectorKernel::ObjectExtension& e) {
  std::string s = ", \"textPieces\": [";
  for (std::int32_t i = 0; i < e.textPieceCount && e.textPieces; ++i) {
    const VectorKernel::TextPiece& p = e.textPieces[i];
    // The text of a piece comes with its length, but the face name is measured up to its
    // terminating zero, so it must have one.
    const char16_t* face = p.font.faceName;
    if (i) s += ", ";
    s += "{\"text\": " + JsonString(Utf8Of(p.text, static_cast<std::size_t>(p.length))) +
         ", \"height\": " + JsonNumber(p.height) + ", \"matrix\": " + JsonNumbers(p.matrix, 6) +
         ", \"face\": " + JsonString(Utf8Of(face, std::char_traits<char16_t>::length(face))) +
         ", \"weight\": " + std::to_string(p.font.weight) +
         ", \"italic\": " + std::to_string(p.font.italic) + "}";
  }
  return s + "]";
}

// How an opacity group composites, where it is not the normal way.
std::string CompositingJson(VectorKernel::Document* document, std::int32_t id) {
  // Gives an empty string for a group with blend 0 that is not isolated, so ordinary groups add
  // nothing to the listing.
  std::int32_t blend = 0, isolated = 0;
  if (VectorKernel::GetOpacityGroupCompositing(document, id, &blend, &isolated) != SUCCESS)
    return {};
  std::string s;
  // The upper bound keeps the index inside kBlendNames; a mode outside the range is left out of
  // the dump.
  if (blend > 0 && blend < VectorKernel::kBlendModeCount)
    s += ", \"blend\": \"" + std::string(VectorKernel::kBlendNames[blend]) + "\"";
  if (isolated) s += ", \"isolated\": true";
  return s;
}

}  // namespace

// Opacity and opacity group are written for each object; the other members appear only when a flag
// is set or a value differs from the usual, so a missing member means the usual case.
std::string ExtensionJson(const VectorKernel::ObjectExtension& e) {
  std::string s = "{\"opacity\": " + JsonNumber(e.opacity) +
                  ", \"opacityGroup\": " + std::to_string(e.opacityGroup);
  if (e.flags & VectorKernel::kExtensionPen) {
    const VectorKernel::PenExtension& p = e.pen;
    // A null dash array is passed on with a count of 0, so "dashes" is then empty and the pointer
    // is not read. The pen transform has four numbers, without a translation, unlike the six of
    // the other matrices.
    s += ", \"pen\": {\"style\": " + std::to_string(p.style) +
         ", \"transform\": " + JsonNumbers(p.transform, 4) + ", \"width\": " + JsonNumber(p.width) +
         ", \"color\": \"" + ColourText(p.colour) + "\", \"alpha\": " + JsonNumber(p.alpha) +
         ", \"miterLimit\": " + JsonNumber(p.miterLimit) +
         ", \"dashOffset\": " + JsonNumber(p.dashOffset) +
         ", \"dashes\": " + JsonNumbers(p.dashes, p.dashes ? p.dashCount : 0);
    if (p.gradient) s += ", \"gradient\": " + GradientJson(*p.gradient);
    if (p.pattern) s += ", \"pattern\": " + PatternJson(*p.pattern);
    if (p.flags & VectorKernel::kPenExtensionNonScaling) s += ", \"nonScaling\": true";
    s += "}";
  }
  if (e.flags & VectorKernel::kExtensionBrush) {
    const VectorKernel::BrushExtension& b = e.brush;
    s += ", \"brush\": {\"style\": " + std::to_string(b.style) + ", \"color\": \"" +
         ColourText(b.colour) + "\", \"alpha\": " + JsonNumber(b.alpha);
    // Gradient and pattern are pointers that may be null. The style and colour are written in
    // either case, so the reader sees both the plain colour and the paint.
    if (b.gradient) s += ", \"gradient\": " + GradientJson(*b.gradient);
    if (b.pattern) s += ", \"pattern\": " + PatternJson(*b.pattern);
    s += "}";
  }
  // Rasters: shown only where they differ from smooth sampling of the whole bitmap.
  if (e.rasterSampling == VectorKernel::kRasterSamplingNearest) s += ", \"sampling\": \"nearest\"";
  // The crop is two corners, and counts only if the second lies beyond the first on both axes.
  // Four zeros fail 0 < 0 and are left out, while 0, 0, 0.5, 1 passes and is written.
  const double* c = e.rasterCrop;
  if (c[0] < c[2] && c[1] < c[3]) s += ", \"shownPart\": " + JsonNumbers(c, 4);
  if (e.flags & VectorKernel::kExtensionTextPieces) s += TextPiecesJson(e);
  if (e.clipGroup != 0) s += ", \"clipGroup\": " + std::to_string(e.clipGroup);
  if (e.mask != 0) s += ", \"mask\": " + std::to_string(e.mask);
  if (e.paintOrder == VectorKernel::kPaintOrderStrokeFirst) s += ", \"paintOrder\": \"stroke\"";
  return s + "}";
}

// The members come in a fixed order: page, opacity groups, clip groups, masks, pattern tiles with
// their objects, then filters. Those with nothing to list are left out.
std::string DocumentExtensionJson(VectorKernel::Document* document) {
  std::string s;
  VectorKernel::PageRecord page{};
  if (VectorKernel::GetDocumentPage(document, &page) == SUCCESS)
    s += ", \"page\": {\"width\": " + JsonNumber(page.width) +
         ", \"height\": " + JsonNumber(page.height) +
         ", \"matrix\": " + JsonNumbers(page.matrix, 6) + "}";
  std::string groups;
  // Shared by the loops over opacity groups and clip groups; each successful getter call is
  // expected to set it before it is printed.
  std::int32_t parent = 0;
  double alpha = 1;
  for (std::int32_t id = 1; VectorKernel::GetOpacityGroup(document, id, &parent, &alpha) == SUCCESS;
       ++id) {
    if (id > 1) groups += ", ";
    groups += "{\"id\": " + std::to_string(id) + ", \"parent\": " + std::to_string(parent) +
              ", \"alpha\": " + JsonNumber(alpha);
    std::int32_t clip = 0, mask = 0;
    // A clip or mask id of 0 stands for none and is left out, as it is for objects in
    // ExtensionJson.
    if (VectorKernel::GetOpacityGroupEffects(document, id, &clip, &mask) == SUCCESS) {
      if (clip != 0) groups += ", \"clipGroup\": " + std::to_string(clip);
      if (mask != 0) groups += ", \"mask\": " + std::to_string(mask);
    }
    // Both calls return text that begins with a comma or is empty, so they must come before the
    // closing brace of the group.
    groups += GroupFilterJson(document, id);
    groups += CompositingJson(document, id);
    groups += "}";
  }
  if (!groups.empty()) s += ", \"opacityGroups\": [" + groups + "]";
  std::string clips;
  std::int32_t paths = 0;
  for (std::int32_t id = 1; VectorKernel::GetClipGroup(document, id, &parent, &paths) == SUCCESS;
       ++id) {
    if (id > 1) clips += ", ";
    clips += "{\"id\": " + std::to_string(id) + ", \"parent\": " + std::to_string(parent) +
             ", \"paths\": " + std::to_string(paths) + "}";
  }
  if (!clips.empty()) s += ", \"clipGroups\": [" + clips + "]";
  std::string masks;
  VectorKernel::MaskRecord mask{};
  for (std::int32_t id = 1; VectorKernel::GetMask(document, id, &mask) == SUCCESS; ++id) {
    // JsonNumbers takes an array, so the four separate fields are gathered in the order x, y,
    // width, height. These are sizes, not a second corner.
    const double region[4] = {mask.x, mask.y, mask.width, mask.height};
    if (id > 1) masks += ", ";
    masks += "{\"id\": " + std::to_string(id) + ", \"type\": \"" +
             (mask.type == VectorKernel::kMaskAlpha ? "alpha" : "luminance") +
             "\", \"tile\": " + std::to_string(mask.tile) +
             ", \"region\": " + JsonNumbers(region, 4) +
             ", \"regionMatrix\": " + JsonNumbers(mask.regionMatrix, 6) +
             ", \"contentMatrix\": " + JsonNumbers(mask.contentMatrix, 6) +
             (mask.mask != 0 ? ", \"mask\": " + std::to_string(mask.mask) : std::string()) + "}";
  }
  if (!masks.empty()) s += ", \"masks\": [" + masks + "]";
  return s + PatternTilesJson(document) + DocumentFiltersJson(document);
}
