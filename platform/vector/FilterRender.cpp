// Filters kept by a document, and the layers of opacity groups drawn through them: the layer is
// drawn over the filter's whole region in device pixels, carried onto the filter's grid, run
// through the engine, and its result handed back as a pattern for the context.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Internal.h"
#include "Threads.h"

namespace VectorKernel {
namespace detail {
namespace {

const StoredFilter* FilterOf(const DocState& state, std::int32_t id) {
  if (id < 1 || static_cast<std::size_t>(id) > state.filters.size()) return nullptr;
  return state.filters[id - 1].get();
}

cairo_matrix_t CairoMatrix(const double (&m)[6]) {
  return cairo_matrix_t{m[0], m[1], m[2], m[3], m[4], m[5]};
}

// The filter's record with its user space mapped on through `toDevice` (the document space of
// the group's objects to device pixels).
FilterRecord OnDevice(const FilterRecord& record, const cairo_matrix_t& toDevice) {
  FilterRecord out = record;
  const cairo_matrix_t user = CairoMatrix(record.matrix);
  cairo_matrix_t m;
  cairo_matrix_multiply(&m, &user, &toDevice);
  const double values[6] = {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
  std::copy(values, values + 6, out.matrix);
  return out;
}

// Clips `cr` (its matrix the identity) to the device pixels the grid covers.
void ClipToGrid(cairo_t* cr, const FilterGrid& grid) {
  const cairo_matrix_t toDevice = CairoMatrix(grid.gridToDevice);
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
  const double corners[4][2] = {{0, 0},
                                {double(grid.width), 0},
                                {0, double(grid.height)},
                                {double(grid.width), double(grid.height)}};
  for (const auto& corner : corners) {
    double x = corner[0], y = corner[1];
    cairo_matrix_transform_point(&toDevice, &x, &y);
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  left = std::floor(left);
  top = std::floor(top);
  cairo_new_path(cr);
  cairo_rectangle(cr, left, top, std::ceil(right) - left, std::ceil(bottom) - top);
  cairo_clip(cr);
}

// The grid's view of the layer: `content` (device space, an identity pattern matrix) drawn onto
// a new grid-sized surface; null when it cannot be had.
cairo_surface_t* SourceGraphic(cairo_pattern_t* content, const FilterGrid& grid,
                               const cairo_matrix_t& deviceToGrid) {
  cairo_surface_t* source =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, grid.width, grid.height);
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(source);
    return nullptr;
  }
  cairo_t* gcr = cairo_create(source);
  cairo_set_matrix(gcr, &deviceToGrid);
  cairo_set_source(gcr, content);
  cairo_paint(gcr);
  cairo_destroy(gcr);
  cairo_surface_flush(source);
  return source;
}

// A pattern of `surface` (grid pixels) for the context's current matrix.
cairo_pattern_t* ResultPattern(cairo_t* cr, cairo_surface_t* surface,
                               const cairo_matrix_t& deviceToGrid) {
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t now;
  cairo_get_matrix(cr, &now);
  cairo_matrix_t userToGrid;
  cairo_matrix_multiply(&userToGrid, &now, &deviceToGrid);
  cairo_pattern_set_matrix(pattern, &userToGrid);
  return pattern;
}

// The images of the record's feImage primitives, by their numbers (AddFilter): each the objects
// of its pattern tile drawn on a new grid-sized surface, null when it shows nothing. The caller
// destroys them.
std::vector<cairo_surface_t*> FilterImages(const FilterLayer& layer, const EffectDrawer& drawer) {
  std::vector<cairo_surface_t*> images;
  const FilterRecord& record = layer.record;
  const cairo_matrix_t userToGrid = CairoMatrix(layer.grid.userToGrid);
  for (std::int32_t i = 0; i < record.primitiveCount; ++i) {
    const FilterPrimitive& p = record.primitives[i];
    if (p.kind != kFilterImage || p.image.image < 0) continue;
    const auto at = static_cast<std::size_t>(p.image.image);
    if (at >= images.size()) images.resize(at + 1, nullptr);
    if (images[at] || p.image.tile <= 0 || !drawer.drawTile) continue;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layer.grid.width, layer.grid.height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface);
      continue;
    }
    const cairo_matrix_t content = CairoMatrix(p.image.contentMatrix);
    cairo_matrix_t contentToGrid;
    cairo_matrix_multiply(&contentToGrid, &content, &userToGrid);
    cairo_t* gcr = cairo_create(surface);
    if (std::fabs(contentToGrid.xx * contentToGrid.yy - contentToGrid.xy * contentToGrid.yx) > 0) {
      cairo_set_matrix(gcr, &contentToGrid);
      drawer.drawTile(drawer.context, gcr, p.image.tile);
    }
    cairo_destroy(gcr);
    cairo_surface_flush(surface);
    images[at] = surface;
  }
  return images;
}

// Whole grids of kept results held at once at most, in pixels (4 bytes each): past it a layer
// runs in every band instead.
constexpr double kMaxKeptPixels = 64.0 * 1024 * 1024;

}  // namespace

FilterResults::~FilterResults() {
  for (FilterResult& result : results_)
    if (result.surface) cairo_surface_destroy(result.surface);
}

void FilterResults::Keep(std::int32_t ordinal, const FilterResult& result) {
  if (store_) {
    store_->Keep(ordinal, result);
    return;
  }
  if (ordinal < 0 || ordinal >= kMaxFilteredLayers) return;
  const std::lock_guard<std::mutex> lock(keeping_);
  const double pixels = result.surface ? double(cairo_image_surface_get_width(result.surface)) *
                                             cairo_image_surface_get_height(result.surface)
                                       : 0;
  if (pixels_ + pixels > kMaxKeptPixels) return;
  const auto at = static_cast<std::size_t>(ordinal);
  if (at >= results_.size()) {
    results_.resize(at + 1);
    kept_.resize(at + 1, false);
  }
  if (kept_[at]) return;
  pixels_ += pixels;
  results_[at] = result;
  if (result.surface) cairo_surface_reference(result.surface);
  kept_[at] = true;
}

const FilterResult* FilterResults::Claim(std::int32_t, bool nested) {
  // A result without a surface: the layer's content is thrown away and nothing drawn for it.
  static const FilterResult kRunElsewhere{};
  if (!handedOut_) return nullptr;
  if (!nested) {
    ++seen_;
    // Outermost layers are handed out in the order every walker meets them: one claimed here is
    // later than any this walker has passed.
    if (seen_ > mine_) mine_ = handedOut_->fetch_add(1);
    skipping_ = seen_ != mine_;
  }
  return skipping_ ? &kRunElsewhere : nullptr;
}

const FilterResult* FilterResults::Find(std::int32_t ordinal) const {
  if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= results_.size()) return nullptr;
  return kept_[static_cast<std::size_t>(ordinal)] ? &results_[static_cast<std::size_t>(ordinal)]
                                                  : nullptr;
}

namespace {

// A layer whose result was kept: its content goes into a group nothing of which is drawn.
void BeginKeptLayer(cairo_t* cr) {
  cairo_save(cr);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, 0, 0, 0);
  cairo_clip(cr);
  cairo_push_group(cr);
}

}  // namespace

void BeginFilterLayer(cairo_t* cr, const DocState& state, std::int32_t filterId, bool allowed,
                      const FilterResult* kept, FilterLayer& out) {
  out = FilterLayer{};
  out.filter = filterId;
  if (kept) {
    out.kept = kept;
    BeginKeptLayer(cr);
    return;
  }
  const StoredFilter* filter = FilterOf(state, filterId);
  cairo_matrix_t ctm;
  cairo_get_matrix(cr, &ctm);
  if (filter && allowed) {
    out.record = OnDevice(filter->record, ctm);
    out.runs = GetFilterGrid(&out.record, &out.grid) == SUCCESS;
  }
  cairo_save(cr);
  if (out.runs) {
    // Blurs, offsets and tiles read the layer beyond the clip of a band or page.
    cairo_identity_matrix(cr);
    cairo_reset_clip(cr);
    ClipToGrid(cr, out.grid);
    cairo_set_matrix(cr, &ctm);
  }
  cairo_push_group(cr);
}

cairo_pattern_t* EndFilterLayer(cairo_t* cr, const FilterLayer& layer,
                                const ImagingKernel::Deadline* deadline, FilterResults* keep,
                                const EffectDrawer& drawer) {
  cairo_pattern_t* content = cairo_pop_group(cr);
  cairo_restore(cr);
  if (layer.kept) {
    cairo_pattern_destroy(content);
    if (!layer.kept->surface) return nullptr;
    return ResultPattern(cr, layer.kept->surface, CairoMatrix(layer.kept->deviceToGrid));
  }
  // The content's pattern is read in device pixels.
  cairo_matrix_t identity;
  cairo_matrix_init_identity(&identity);
  cairo_pattern_set_matrix(content, &identity);
  if (!layer.runs) {
    cairo_pattern_destroy(content);
    return nullptr;
  }
  cairo_matrix_t deviceToGrid = CairoMatrix(layer.grid.gridToDevice);
  if (cairo_matrix_invert(&deviceToGrid) != CAIRO_STATUS_SUCCESS) {
    cairo_pattern_destroy(content);
    return nullptr;
  }
  cairo_surface_t* source = SourceGraphic(content, layer.grid, deviceToGrid);
  cairo_pattern_destroy(content);
  if (!source) return nullptr;
  const std::vector<cairo_surface_t*> images = FilterImages(layer, drawer);
  // Runs inside a band keep to the band's thread; the pass before the bands has them all.
  FilterInputs inputs{source, images.data(), static_cast<std::int32_t>(images.size()),
                      keep ? keep->Threads() : 1, deadline};
  cairo_surface_t* result = nullptr;
  const std::int32_t rc = RunFilter(&layer.record, &inputs, &result);

  cairo_surface_destroy(source);
  for (cairo_surface_t* image : images)
    if (image) cairo_surface_destroy(image);
  // A run stopped by the deadline is not kept: the bands see the deadline passed too.
  if (keep && rc != ERROR_TIMEOUT) {
    const cairo_matrix_t& m = deviceToGrid;
    keep->Keep(layer.ordinal, FilterResult{rc == SUCCESS ? result : nullptr,
                                           {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0}});
  }
  if (rc != SUCCESS || !result) return nullptr;
  cairo_pattern_t* pattern = ResultPattern(cr, result, deviceToGrid);
  cairo_surface_destroy(result);
  return pattern;
}

namespace {

// Opacity groups with a filter and none among their ancestors: how many outermost filtered layers
// a drawing opens, unless a group is entered more than once.
std::int32_t OutermostFilteredGroups(const DocState& state) {
  std::int32_t count = 0;
  for (const OpacityGroupEntry& entry : state.opacityGroups)
    if (entry.filter != 0 && !ChainHasFilter(state, entry.parent)) ++count;
  return count;
}

}  // namespace

std::int32_t RunFilterPass(const DocState& state, FilterResults& results,
                           const std::function<std::int32_t(FilterResults&)>& walk) {
  const std::int32_t threads = std::max(results.Threads(), 1);
  const std::int32_t walkers = std::min(threads, OutermostFilteredGroups(state));
  if (walkers < 2) return walk(results);
  std::atomic<std::int32_t> handedOut{0};
  std::atomic<std::int32_t> failure{SUCCESS};
  std::vector<std::unique_ptr<FilterResults>> views;
  for (std::int32_t i = 0; i < walkers; ++i) {
    auto view = std::make_unique<FilterResults>();
    view->store_ = &results;
    view->handedOut_ = &handedOut;
    view->SetThreads(std::max(1, threads / walkers));
    views.push_back(std::move(view));
  }
  const auto run = [&](FilterResults& view) {
    const std::int32_t rc = walk(view);
    std::int32_t expected = SUCCESS;
    if (rc != SUCCESS) failure.compare_exchange_strong(expected, rc);
  };
  // Fewer walkers than asked: the layers they would have claimed go to the others.
  RunOnThreads(walkers, [&](int i) { run(*views[static_cast<std::size_t>(i)]); });
  return failure.load();
}

bool ChainHasFilter(const DocState& state, std::int32_t group) {
  for (std::size_t steps = 0;
       group > 0 && static_cast<std::size_t>(group) <= state.opacityGroups.size() &&
       steps <= state.opacityGroups.size();
       ++steps) {
    const OpacityGroupEntry& entry = state.opacityGroups[group - 1];
    if (entry.filter != 0) return true;
    group = entry.parent;
  }
  return false;
}

}  // namespace detail

using namespace detail;

namespace {

bool MatrixIsFinite(const double (&m)[6]) {
  return std::all_of(m, m + 6, [](double v) { return std::isfinite(v); });
}

// The arrays a primitive's kind reads are copied into `stored`; the pointers of other kinds
// are cleared, so that no caller's pointer is kept.
bool CopyArrays(FilterPrimitive& p, StoredFilter& stored) {
  FilterTransferFunction* functions[4] = {&p.transfer.r, &p.transfer.g, &p.transfer.b,
                                          &p.transfer.a};
  for (FilterTransferFunction* f : functions) {
    if (p.kind != kFilterComponentTransfer || f->tableCount <= 0) {
      f->tableCount = 0;
      f->tableValues = nullptr;
      continue;
    }
    if (f->tableCount > kFilterMaxTableValues || !f->tableValues) return false;
    stored.tables.emplace_back(f->tableValues, f->tableValues + f->tableCount);
    f->tableValues = stored.tables.back().data();
  }
  if (p.kind == kFilterConvolveMatrix) {
    const FilterConvolveParams& c = p.convolve;
    if (c.orderX < 1 || c.orderY < 1 || c.orderX > kFilterMaxConvolveOrder ||
        c.orderY > kFilterMaxConvolveOrder || !c.kernel)
      return false;
    stored.tables.emplace_back(c.kernel, c.kernel + c.orderX * c.orderY);
    p.convolve.kernel = stored.tables.back().data();
  } else {
    p.convolve.kernel = nullptr;
  }
  if (p.kind == kFilterMerge && p.merge.count > 0) {
    if (p.merge.count > kFilterMaxMergeInputs || !p.merge.inputs) return false;
    stored.inputs.emplace_back(p.merge.inputs, p.merge.inputs + p.merge.count);
    p.merge.inputs = stored.inputs.back().data();
  } else {
    if (p.kind != kFilterMerge) p.merge.count = 0;
    p.merge.inputs = nullptr;
  }
  return true;
}

}  // namespace

std::int32_t AddFilter(Document* document, const FilterRecord* filter, std::int32_t* id) {
  return Guarded([&]() -> std::int32_t {
    DocState* state = StateOf(document);
    FilterGrid grid;
    if (!state || !id || !filter || filter->primitiveCount < 1 ||
        filter->primitiveCount > kFilterMaxPrimitives || !filter->primitives ||
        GetFilterGrid(filter, &grid) == ERROR_INV_PARAMETER)
      return ERROR_INV_PARAMETER;
    if (state->filters.size() >= static_cast<std::size_t>(kMaxDocumentFilters))
      return ERROR_NO_MEMORY;
    auto stored = std::make_unique<StoredFilter>();
    stored->record = *filter;
    stored->primitives.assign(filter->primitives, filter->primitives + filter->primitiveCount);
    std::int32_t images = 0;
    for (FilterPrimitive& p : stored->primitives) {
      if (!CopyArrays(p, *stored)) return ERROR_INV_PARAMETER;
      if (p.kind != kFilterImage) continue;
      if (p.image.tile < 0 || static_cast<std::size_t>(p.image.tile) > state->patternTiles.size() ||
          !MatrixIsFinite(p.image.contentMatrix))
        return ERROR_INV_PARAMETER;
      p.image.image = images++;
    }
    stored->record.primitives = stored->primitives.data();
    state->filters.push_back(std::move(stored));
    *id = static_cast<std::int32_t>(state->filters.size());
    return SUCCESS;
  });
}

std::int32_t GetFilter(Document* document, std::int32_t id, FilterRecord* out) {
  DocState* state = StateOf(document);
  const StoredFilter* filter = state && out ? FilterOf(*state, id) : nullptr;
  if (!filter) return ERROR_INV_PARAMETER;
  *out = filter->record;
  return SUCCESS;
}

std::int32_t GetFilterCount(Document* document, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count) return ERROR_INV_PARAMETER;
  *count = static_cast<std::int32_t>(state->filters.size());
  return SUCCESS;
}

std::int32_t SetOpacityGroupFilter(Document* document, std::int32_t id, std::int32_t filter) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size() ||
      filter < 0 || static_cast<std::size_t>(filter) > state->filters.size())
    return ERROR_INV_PARAMETER;
  state->opacityGroups[id - 1].filter = filter;
  return SUCCESS;
}

std::int32_t GetOpacityGroupFilter(Document* document, std::int32_t id, std::int32_t* filter) {
  DocState* state = StateOf(document);
  if (!state || !filter || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size())
    return ERROR_INV_PARAMETER;
  *filter = state->opacityGroups[id - 1].filter;
  return SUCCESS;
}

}  // namespace VectorKernel
