// Clip groups and masks: keeping them in the document, and painting a drawing inside a clip
// group's region and through a mask.
//
// A clip group whose levels each hold one path is set as Cairo's clip. Anything else (several
// paths at a level, whose union one fill rule cannot express, or a mask) is worked out as a
// coverage image over the pixels the context can still touch: each level's union is filled into
// an alpha image, the mask's luminance (or alpha) is worked out from the mask content drawn into
// a colour image, and they are multiplied together; the drawing is then painted through it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Internal.h"

namespace VectorKernel {
namespace detail {
namespace {

// Clip groups nested deeper than this clip by their innermost levels only.
constexpr std::size_t kMaxClipDepth = 64;
// Coverage images larger than this many pixels a side are not made: the drawing is painted as
// if it had no mask (it can only be that large for a context without a clip).
constexpr int kMaxCoverageSide = 1 << 15;

const ClipGroupEntry* ClipGroupOf(const DocState& state, std::int32_t id) {
  if (id < 1 || static_cast<std::size_t>(id) > state.clipGroups.size()) return nullptr;
  return &state.clipGroups[id - 1];
}

const MaskRecord* MaskOf(const DocState& state, std::int32_t id) {
  if (id < 1 || static_cast<std::size_t>(id) > state.masks.size()) return nullptr;
  return &state.masks[id - 1];
}

// The levels of a clip group, innermost first.
std::vector<const ClipGroupEntry*> ClipLevels(const DocState& state, std::int32_t id) {
  std::vector<const ClipGroupEntry*> levels;
  for (const ClipGroupEntry* g = ClipGroupOf(state, id); g && levels.size() < kMaxClipDepth;
       g = ClipGroupOf(state, g->parent))
    levels.push_back(g);
  return levels;
}

void EmitClipGroupPath(cairo_t* cr, const ClipGroupPath& path) {
  EmitPoints(cr, path.points.data(), path.types.data(), path.points.size());
}

void SetRule(cairo_t* cr, std::int32_t rule) {
  cairo_set_fill_rule(
      cr, rule == kClipRuleEvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

// The device pixels the context can still paint, as whole pixels; false when there are none.
bool DeviceExtents(cairo_t* cr, int* x, int* y, int* width, int* height) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  cairo_restore(cr);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
    return false;
  const double left = std::floor(x0), top = std::floor(y0);
  const double w = std::ceil(x1) - left, h = std::ceil(y1) - top;
  if (!(w >= 1) || !(h >= 1) || w > kMaxCoverageSide || h > kMaxCoverageSide) return false;
  *x = static_cast<int>(left);
  *y = static_cast<int>(top);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// The union of one level's paths as alpha, into `level` (cleared first).
void FillLevel(cairo_t* level, const cairo_matrix_t& toPixels, const ClipGroupEntry& group) {
  cairo_set_operator(level, CAIRO_OPERATOR_CLEAR);
  cairo_paint(level);
  cairo_set_operator(level, CAIRO_OPERATOR_OVER);
  cairo_set_matrix(level, &toPixels);
  cairo_set_source_rgba(level, 0, 0, 0, 1);
  for (const ClipGroupPath& path : group.paths) {
    cairo_new_path(level);
    EmitClipGroupPath(level, path);
    SetRule(level, path.rule);
    cairo_fill(level);
  }
}

// Multiplies the coverage by `surface`'s alpha.
void MultiplyCoverage(cairo_t* coverage, cairo_surface_t* surface) {
  cairo_save(coverage);
  cairo_identity_matrix(coverage);
  cairo_set_operator(coverage, CAIRO_OPERATOR_IN);
  cairo_set_source_surface(coverage, surface, 0, 0);
  cairo_paint(coverage);
  cairo_restore(coverage);
}

cairo_surface_t* MaskCoverage(cairo_t* cr, const cairo_matrix_t& toPixels, int width, int height,
                              const MaskRecord& mask, const EffectDrawer& drawer,
                              std::int32_t depth = 0);

// The mask a mask's content is drawn through, while the chain is short enough; null: none.
const MaskRecord* OwnMaskOf(const MaskRecord& mask, const EffectDrawer& drawer,
                            std::int32_t depth) {
  if (mask.mask == 0 || !drawer.state || depth + 1 >= kMaxMaskChain) return nullptr;
  return MaskOf(*drawer.state, mask.mask);
}

// Paints the content pushed on `content` through `own`, a mask made for the same masked object
// (so mapped by the same `toPixels`, into the same pixels).
void PaintThroughOwnMask(cairo_t* cr, cairo_t* content, const cairo_matrix_t& toPixels, int width,
                         int height, const MaskRecord& own, const EffectDrawer& drawer,
                         std::int32_t depth) {
  cairo_pop_group_to_source(content);
  cairo_surface_t* share = MaskCoverage(cr, toPixels, width, height, own, drawer, depth);
  cairo_identity_matrix(content);
  cairo_mask_surface(content, share, 0, 0);
  cairo_surface_destroy(share);
}

// The mask's share per pixel into an alpha image: the content drawn in colour (through the
// mask's own mask), then its luminance (from the premultiplied channels, so it is already times
// alpha) or its alpha.
cairo_surface_t* MaskCoverage(cairo_t* cr, const cairo_matrix_t& toPixels, int width, int height,
                              const MaskRecord& mask, const EffectDrawer& drawer,
                              std::int32_t depth) {
  cairo_surface_t* colour = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* content = CreateContextLike(cr, colour);
  const cairo_matrix_t region{mask.regionMatrix[0], mask.regionMatrix[1], mask.regionMatrix[2],
                              mask.regionMatrix[3], mask.regionMatrix[4], mask.regionMatrix[5]};
  cairo_matrix_t regionToPixels;
  cairo_matrix_multiply(&regionToPixels, &region, &toPixels);
  const bool drawable =
      std::fabs(regionToPixels.xx * regionToPixels.yy - regionToPixels.xy * regionToPixels.yx) > 0;
  if (drawable && mask.width > 0 && mask.height > 0 && drawer.drawTile && mask.tile > 0) {
    cairo_set_matrix(content, &regionToPixels);
    cairo_rectangle(content, mask.x, mask.y, mask.width, mask.height);
    cairo_clip(content);
    const cairo_matrix_t inner{mask.contentMatrix[0], mask.contentMatrix[1], mask.contentMatrix[2],
                               mask.contentMatrix[3], mask.contentMatrix[4], mask.contentMatrix[5]};
    cairo_matrix_t contentToPixels;
    cairo_matrix_multiply(&contentToPixels, &inner, &toPixels);
    if (std::fabs(contentToPixels.xx * contentToPixels.yy -
                  contentToPixels.xy * contentToPixels.yx) > 0) {
      const MaskRecord* own = OwnMaskOf(mask, drawer, depth);
      if (own) cairo_push_group(content);
      cairo_set_matrix(content, &contentToPixels);
      drawer.drawTile(drawer.context, content, mask.tile);
      if (own) PaintThroughOwnMask(cr, content, toPixels, width, height, *own, drawer, depth + 1);
    }
  }
  cairo_destroy(content);
  cairo_surface_flush(colour);
  cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_surface_flush(alpha);
  const unsigned char* from = cairo_image_surface_get_data(colour);
  unsigned char* to = cairo_image_surface_get_data(alpha);
  if (from && to) {
    const int fromStride = cairo_image_surface_get_stride(colour);
    const int toStride = cairo_image_surface_get_stride(alpha);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(from + y * fromStride);
      unsigned char* out = to + y * toStride;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = row[x];
        if (mask.type == kMaskAlpha) {
          out[x] = static_cast<unsigned char>(p >> 24);
          continue;
        }
        // Luminance of the linear coefficients SVG gives, on the channels as stored.
        const double r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        const double l = 0.2125 * r + 0.7154 * g + 0.0721 * b;
        out[x] = static_cast<unsigned char>(std::clamp(std::lround(l), 0L, 255L));
      }
    }
  }
  cairo_surface_mark_dirty(alpha);
  cairo_surface_destroy(colour);
  return alpha;
}

}  // namespace

bool ClipGroupIsSimple(const DocState& state, std::int32_t clipGroup) {
  for (const ClipGroupEntry* level : ClipLevels(state, clipGroup))
    if (level->paths.size() != 1) return false;
  return true;
}

namespace {

// The corners in device pixels of a path that is a parallelogram (a move and three or four
// lines, the last back at the start); false for any other path.
bool DeviceParallelogram(cairo_t* cr, const ClipGroupPath& path, Vec2 (&corners)[4]) {
  const std::size_t n = path.points.size();
  if (n < 4 || n > 5 || (path.types[0] & kPointCommandMask) != kPointMove) return false;
  for (std::size_t i = 1; i < n; ++i)
    if ((path.types[i] & kPointCommandMask) != kPointLine) return false;
  Vec2 device[5];
  for (std::size_t i = 0; i < n; ++i) {
    device[i] = path.points[i];
    cairo_user_to_device(cr, &device[i].x, &device[i].y);
  }
  constexpr double kTolerance = 1e-6;
  auto near = [&](const Vec2& p, const Vec2& q) {
    return std::fabs(p.x - q.x) <= kTolerance && std::fabs(p.y - q.y) <= kTolerance;
  };
  if (n == 5 && !near(device[4], device[0])) return false;
  // Opposite sides equal: the fourth corner is where the first three put it.
  const Vec2 fourth{device[0].x + device[2].x - device[1].x,
                    device[0].y + device[2].y - device[1].y};
  if (!near(fourth, device[3])) return false;
  for (int i = 0; i < 4; ++i) corners[i] = device[i];
  return true;
}

// Sets the path of a parallelogram clip in device pixels. One along the pixel grid clips whole
// pixels, and any other is grown by half a pixel on each side: where the content's own edge lies
// on the clip's (a viewport and the picture that fills it), the edge is shaded once, by the
// content, instead of a second time by the clip.
void SetParallelogramClip(cairo_t* cr, Vec2 (&c)[4]) {
  cairo_save(cr);
  cairo_identity_matrix(cr);
  const Vec2 u{c[1].x - c[0].x, c[1].y - c[0].y}, v{c[3].x - c[0].x, c[3].y - c[0].y};
  const bool aligned = (std::fabs(u.x) < 1e-6 || std::fabs(u.y) < 1e-6) &&
                       (std::fabs(v.x) < 1e-6 || std::fabs(v.y) < 1e-6);
  if (aligned) {
    double left = c[0].x, top = c[0].y, right = c[0].x, bottom = c[0].y;
    for (const Vec2& p : c) {
      left = std::min(left, p.x);
      top = std::min(top, p.y);
      right = std::max(right, p.x);
      bottom = std::max(bottom, p.y);
    }
    left = std::floor(left + 1e-6);
    top = std::floor(top + 1e-6);
    cairo_rectangle(cr, left, top, std::ceil(right - 1e-6) - left, std::ceil(bottom - 1e-6) - top);
  } else {
    const double area = std::fabs(u.x * v.y - u.y * v.x);
    const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
    if (area > 0 && lu > 0 && lv > 0) {
      // Each pair of sides moves half a pixel apart: scale the other edge about the centre.
      const double su = 1 + 1 / (area / lv), sv = 1 + 1 / (area / lu);
      const Vec2 centre{(c[0].x + c[2].x) / 2, (c[0].y + c[2].y) / 2};
      const double du[2] = {-0.5, 0.5}, dv[2] = {-0.5, 0.5};
      const Vec2 grown[4] = {{centre.x + du[0] * su * u.x + dv[0] * sv * v.x,
                              centre.y + du[0] * su * u.y + dv[0] * sv * v.y},
                             {centre.x + du[1] * su * u.x + dv[0] * sv * v.x,
                              centre.y + du[1] * su * u.y + dv[0] * sv * v.y},
                             {centre.x + du[1] * su * u.x + dv[1] * sv * v.x,
                              centre.y + du[1] * su * u.y + dv[1] * sv * v.y},
                             {centre.x + du[0] * su * u.x + dv[1] * sv * v.x,
                              centre.y + du[0] * su * u.y + dv[1] * sv * v.y}};
      cairo_move_to(cr, grown[0].x, grown[0].y);
      for (int i = 1; i < 4; ++i) cairo_line_to(cr, grown[i].x, grown[i].y);
      cairo_close_path(cr);
    }
  }
  cairo_restore(cr);
}

}  // namespace

void ClipToClipGroup(cairo_t* cr, const DocState& state, std::int32_t clipGroup) {
  for (const ClipGroupEntry* level : ClipLevels(state, clipGroup)) {
    cairo_new_path(cr);
    Vec2 corners[4];
    if (level->paths.size() == 1 && DeviceParallelogram(cr, level->paths.front(), corners)) {
      SetParallelogramClip(cr, corners);
    } else if (!level->paths.empty()) {
      EmitClipGroupPath(cr, level->paths.front());
      SetRule(cr, level->paths.front().rule);
    }
    cairo_clip(cr);
  }
}

void PaintThroughEffects(cairo_t* cr, cairo_pattern_t* content, double alpha,
                         std::int32_t clipGroup, std::int32_t mask, const EffectDrawer& drawer) {
  if (!(alpha > 0)) return;
  cairo_set_source(cr, content);
  const DocState* state = drawer.state;
  const MaskRecord* maskRecord = state ? MaskOf(*state, mask) : nullptr;
  if (mask != 0 && !maskRecord) return;  // a mask that is not there shows nothing
  if (!maskRecord && (!state || ClipGroupIsSimple(*state, clipGroup))) {
    cairo_save(cr);
    if (state) ClipToClipGroup(cr, *state, clipGroup);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    return;
  }
  int x = 0, y = 0, width = 0, height = 0;
  if (!DeviceExtents(cr, &x, &y, &width, &height)) return;
  cairo_matrix_t toDevice;
  cairo_get_matrix(cr, &toDevice);
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, -x, -y);
  cairo_matrix_t toPixels;
  cairo_matrix_multiply(&toPixels, &toDevice, &shift);

  cairo_surface_t* coverage = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
  cairo_t* cov = cairo_create(coverage);
  cairo_set_source_rgba(cov, 0, 0, 0, alpha);
  cairo_paint(cov);
  if (clipGroup != 0) {
    cairo_surface_t* levelSurface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_t* level = cairo_create(levelSurface);
    cairo_set_antialias(level, cairo_get_antialias(cr));
    for (const ClipGroupEntry* group : ClipLevels(*state, clipGroup)) {
      FillLevel(level, toPixels, *group);
      cairo_surface_flush(levelSurface);
      MultiplyCoverage(cov, levelSurface);
    }
    cairo_destroy(level);
    cairo_surface_destroy(levelSurface);
  }
  if (maskRecord) {
    cairo_surface_t* share = MaskCoverage(cr, toPixels, width, height, *maskRecord, drawer);
    MultiplyCoverage(cov, share);
    cairo_surface_destroy(share);
  }
  cairo_destroy(cov);
  cairo_surface_flush(coverage);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_mask_surface(cr, coverage, x, y);
  cairo_restore(cr);
  cairo_surface_destroy(coverage);
}

}  // namespace detail

using namespace detail;

namespace {

bool FiniteValues(const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

bool ValidMask(const DocState& state, const MaskRecord* mask) {
  if (!mask || mask->size != kMaskRecordSize) return false;
  if (mask->type != kMaskLuminance && mask->type != kMaskAlpha) return false;
  if (mask->tile < 0 || static_cast<std::size_t>(mask->tile) > state.patternTiles.size())
    return false;
  if (mask->mask < 0 || static_cast<std::size_t>(mask->mask) > state.masks.size()) return false;
  const double region[4] = {mask->x, mask->y, mask->width, mask->height};
  return FiniteValues(region, 4) && FiniteValues(mask->regionMatrix, 6) &&
         FiniteValues(mask->contentMatrix, 6);
}

}  // namespace

std::int32_t AddClipGroup(Document* document, std::int32_t parent, std::int32_t* id) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !id || parent < 0 || static_cast<std::size_t>(parent) > state->clipGroups.size())
      return ERROR_INV_PARAMETER;
    if (state->clipGroups.size() >= INT32_MAX - 1) return ERROR_NO_MEMORY;
    state->clipGroups.push_back(ClipGroupEntry{parent, {}});
    *id = static_cast<std::int32_t>(state->clipGroups.size());
    return SUCCESS;
  });
}

std::int32_t AddClipGroupPath(Document* document, std::int32_t id, const PathData* path,
                              std::int32_t rule) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || id < 1 || static_cast<std::size_t>(id) > state->clipGroups.size() || !path ||
        path->count < 0 || (path->count > 0 && (!path->points || !path->types)) ||
        (rule != kClipRuleNonZero && rule != kClipRuleEvenOdd))
      return ERROR_INV_PARAMETER;
    ClipGroupPath stored;
    stored.rule = rule;
    stored.points.reserve(static_cast<std::size_t>(path->count));
    for (std::int32_t i = 0; i < path->count; ++i) {
      const Point& p = path->points[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return ERROR_INV_PARAMETER;
      stored.points.push_back(Vec2{p.x, p.y});
    }
    stored.types.assign(path->types, path->types + path->count);
    state->clipGroups[id - 1].paths.push_back(std::move(stored));
    return SUCCESS;
  });
}

std::int32_t GetClipGroup(Document* document, std::int32_t id, std::int32_t* parent,
                          std::int32_t* pathCount) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->clipGroups.size())
    return ERROR_INV_PARAMETER;
  const ClipGroupEntry& group = state->clipGroups[id - 1];
  if (parent) *parent = group.parent;
  if (pathCount) *pathCount = static_cast<std::int32_t>(group.paths.size());
  return SUCCESS;
}

std::int32_t GetClipGroupCount(Document* document, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(state->clipGroups.size());
  return SUCCESS;
}

std::int32_t GetClipGroupPath(Document* document, std::int32_t id, std::int32_t index,
                              PathData* out, std::int32_t* rule) {
  DocState* state = StateOf(document);
  if (!state || !out || id < 1 || static_cast<std::size_t>(id) > state->clipGroups.size())
    return ERROR_INV_PARAMETER;
  const ClipGroupEntry& group = state->clipGroups[id - 1];
  if (index < 0 || static_cast<std::size_t>(index) >= group.paths.size())
    return ERROR_INV_PARAMETER;
  const ClipGroupPath& path = group.paths[index];
  const std::size_t n = path.points.size();
  auto* points = static_cast<Point*>(AllocOut(n > 0 ? n : 1, sizeof(Point), __LINE__));
  auto* types = static_cast<std::uint8_t*>(AllocOut(n > 0 ? n : 1, 1, __LINE__));
  if (!points || !types) {
    FreeOut(points, __LINE__);
    FreeOut(types, __LINE__);
    return ERROR_NO_MEMORY;
  }
  for (std::size_t i = 0; i < n; ++i) {
    points[i] = Point{path.points[i].x, path.points[i].y, 0, 0};
    types[i] = path.types[i];
  }
  *out = PathData{static_cast<std::int32_t>(n), points, types};
  if (rule) *rule = path.rule;
  return SUCCESS;
}

std::int32_t AddMask(Document* document, const MaskRecord* mask, std::int32_t* id) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    if (!state || !id || !ValidMask(*state, mask)) return ERROR_INV_PARAMETER;
    if (state->masks.size() >= INT32_MAX - 1) return ERROR_NO_MEMORY;
    state->masks.push_back(*mask);
    *id = static_cast<std::int32_t>(state->masks.size());
    return SUCCESS;
  });
}

std::int32_t SetMask(Document* document, std::int32_t id, const MaskRecord* mask) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->masks.size() ||
      !ValidMask(*state, mask))
    return ERROR_INV_PARAMETER;
  state->masks[id - 1] = *mask;
  return SUCCESS;
}

std::int32_t GetMask(Document* document, std::int32_t id, MaskRecord* out) {
  DocState* state = StateOf(document);
  if (!state || !out || id < 1 || static_cast<std::size_t>(id) > state->masks.size())
    return ERROR_INV_PARAMETER;
  *out = state->masks[id - 1];
  return SUCCESS;
}

std::int32_t GetMaskCount(Document* document, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(state->masks.size());
  return SUCCESS;
}

std::int32_t SetOpacityGroupEffects(Document* document, std::int32_t id, std::int32_t clipGroup,
                                    std::int32_t mask) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size() ||
      clipGroup < 0 || static_cast<std::size_t>(clipGroup) > state->clipGroups.size() || mask < 0 ||
      static_cast<std::size_t>(mask) > state->masks.size())
    return ERROR_INV_PARAMETER;
  state->opacityGroups[id - 1].clipGroup = clipGroup;
  state->opacityGroups[id - 1].mask = mask;
  return SUCCESS;
}

std::int32_t GetOpacityGroupEffects(Document* document, std::int32_t id, std::int32_t* clipGroup,
                                    std::int32_t* mask) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size())
    return ERROR_INV_PARAMETER;
  if (clipGroup) *clipGroup = state->opacityGroups[id - 1].clipGroup;
  if (mask) *mask = state->opacityGroups[id - 1].mask;
  return SUCCESS;
}

}  // namespace VectorKernel
