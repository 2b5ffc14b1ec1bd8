// Extension data: checking, keeping, handing out and transforming object extensions, and the
// document's page and opacity groups.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Internal.h"

namespace VectorKernel {
namespace detail {
namespace {

// ValidateExtension rejects a record with any flag bit outside this set, so a new flag has to be
// added here before callers can use it.
constexpr std::int32_t kKnownFlags = kExtensionPen | kExtensionBrush | kExtensionHidden |
                                     kExtensionTextPieces | kExtensionClipGroupsOnly;
// The caps below bound how far the validators read into caller arrays, and they are tested before
// the first element is touched.
constexpr std::int32_t kMaxTextPieces = 1 << 24;
constexpr std::int32_t kMaxDashes = 1 << 20;
constexpr std::int32_t kMaxStops = 1 << 20;
// Opacity groups nested deeper than this are drawn flat (a chain is never longer).
constexpr std::size_t kMaxOpacityDepth = 64;

bool Finite(double v) { return std::isfinite(v); }

// NaN fails both comparisons, so callers need no separate Finite test for alphas, offsets and crop
// edges.
bool InUnitRange(double v) { return v >= 0 && v <= 1; }

// A null gradient is valid and means there is none. Both the linear and the radial coordinates
// must be finite whatever the type, so unused fields may not hold NaN or infinity. CopyGradientIn
// relies on the stop count and pointer having passed here.
bool ValidGradient(const GradientPaint* g) {
  if (!g) return true;
  if (g->type != kGradientPaintLinear && g->type != kGradientPaintRadial) return false;
  if (g->stopCount < 1 || g->stopCount > kMaxStops || !g->stops) return false;
  for (double v : {g->x1, g->y1, g->x2, g->y2, g->cx, g->cy, g->r, g->fx, g->fy, g->fr})
    if (!Finite(v)) return false;
  for (double v : g->matrix)
    if (!Finite(v)) return false;
  // Offsets may repeat but not fall: 0, 0.5, 0.5, 1 passes, while 0, 0.6, 0.5 fails at the third
  // stop because 0.5 is less than the previous 0.6.
  double previous = 0;
  for (std::int32_t i = 0; i < g->stopCount; ++i) {
    const GradientStop& stop = g->stops[i];
    if (!InUnitRange(stop.offset) || stop.offset < previous || !InUnitRange(stop.alpha))
      return false;
    previous = stop.offset;
  }
  return true;
}

// Expects a gradient that ValidGradient has accepted, since it reads stopCount stops without
// checking. Allocation failure is thrown as bad_alloc and turned into an error code by
// CopyExtensionIn.
std::unique_ptr<StoredGradient> CopyGradientIn(const GradientPaint* g) {
  if (!g) return nullptr;
  auto stored = std::unique_ptr<StoredGradient>(new StoredGradient);
  stored->paint = *g;
  // The struct copy brought along the caller's pointer, which may not outlive the call; the stops
  // live in the vector instead.
  stored->paint.stops = nullptr;
  stored->stops.assign(g->stops, g->stops + g->stopCount);
  return stored;
}

// Returns null both when there is no gradient and when memory runs out; only the second case
// clears *ok. The caller sets *ok to true once and passes it through several copies, so it is left
// alone on success.
GradientPaint* CopyGradientOut(const StoredGradient* g, bool* ok) {
  if (!g) return nullptr;
  auto* out = static_cast<GradientPaint*>(AllocOut(1, sizeof(GradientPaint), __LINE__));
  auto* stops =
      static_cast<GradientStop*>(AllocOut(g->stops.size(), sizeof(GradientStop), __LINE__));
  // Either allocation may have failed alone, so the one that succeeded is released here and no
  // half-built gradient reaches the caller.
  if (!out || !stops) {
    FreeOut(out, __LINE__);
    FreeOut(stops, __LINE__);
    *ok = false;
    return nullptr;
  }
  *out = g->paint;
  std::memcpy(stops, g->stops.data(), g->stops.size() * sizeof(GradientStop));
  out->stops = stops;
  out->stopCount = static_cast<std::int32_t>(g->stops.size());
  return out;
}

void FreeGradientOut(GradientPaint* g) {
  if (!g) return;
  FreeOut(g->stops, __LINE__);
  FreeOut(g, __LINE__);
}

// Only the gradient's matrix changes; its coordinates and stops stay in their own space. The new
// map is the first operand of Compose, as for patterns and text pieces, and swapping the operands
// would give a different result.
void TransformGradient(StoredGradient* g, const Affine& m) {
  if (!g) return;
  double* v = g->paint.matrix;
  const Affine before{v[0], v[1], v[2], v[3], v[4], v[5]};
  const Affine after = Compose(m, before);
  const double values[6] = {after.a, after.b, after.c, after.d, after.e, after.f};
  std::memcpy(v, values, sizeof values);
}

// The tile id only has to be positive, as ids from AddPatternTile start at 1; no document is
// passed in to check an upper limit. The width and height must be above zero, so an empty cell is
// refused.
bool ValidPattern(const PatternPaint* p) {
  if (!p) return true;
  if (p->tile < 1) return false;
  for (double v : {p->x, p->y, p->width, p->height})
    if (!Finite(v)) return false;
  for (double v : p->contentMatrix)
    if (!Finite(v)) return false;
  for (double v : p->matrix)
    if (!Finite(v)) return false;
  return p->width > 0 && p->height > 0;
}

// The record is copied whole in one allocation, which is why FreeExtensionOut releases a pattern
// with a single FreeOut. As in CopyGradientOut, null with *ok untouched means there was no
// pattern.
PatternPaint* CopyPatternOut(const PatternPaint* p, bool* ok) {
  if (!p) return nullptr;
  auto* out = static_cast<PatternPaint*>(AllocOut(1, sizeof(PatternPaint), __LINE__));
  if (!out) {
    *ok = false;
    return nullptr;
  }
  *out = *p;
  return out;
}

void TransformPattern(PatternPaint* p, const Affine& m) {
  if (!p) return;
  double* v = p->matrix;
  const Affine after = Compose(m, Affine{v[0], v[1], v[2], v[3], v[4], v[5]});
  const double values[6] = {after.a, after.b, after.c, after.d, after.e, after.f};
  // The result is tested before anything is written, so a product that overflows leaves the
  // pattern with its former matrix rather than a partly updated one.
  for (double x : values)
    if (!std::isfinite(x)) return;
  std::memcpy(v, values, sizeof values);
}

// The sampling is one of the known ones; the shown part is none (all zero) or a non-empty part
// of the bitmap.
bool ValidRasterPart(const ObjectExtension& e) {
  if (e.rasterSampling != kRasterSamplingSmooth && e.rasterSampling != kRasterSamplingNearest)
    return false;
  const double* c = e.rasterCrop;
  // All zeros has to be accepted before the final comparison, which would refuse it as empty.
  if (c[0] == 0 && c[1] == 0 && c[2] == 0 && c[3] == 0) return true;
  for (std::int32_t i = 0; i < 4; ++i)
    if (!InUnitRange(c[i])) return false;
  // The edges are fractions ordered as low x, low y, high x, high y. {0.25, 0, 0.75, 1} passes as
  // the middle half; {0.5, 0, 0.5, 1} fails because it has no width.
  return c[0] < c[2] && c[1] < c[3];
}

// A count of zero is valid with a null array, which lets SetObjectTextPieces store an empty list.
// Each piece needs at least one character. Unknown piece flags are not refused here;
// CopyTextPieceIn drops them.
bool ValidTextPieces(const TextPiece* pieces, std::int32_t count) {
  if (count < 0 || count > kMaxTextPieces || (count > 0 && !pieces)) return false;
  for (std::int32_t i = 0; i < count; ++i) {
    const TextPiece& p = pieces[i];
    if (!p.text || p.length < 1 || !Finite(p.height)) return false;
    for (double v : p.matrix)
      if (!Finite(v)) return false;
  }
  return true;
}

StoredTextPiece CopyTextPieceIn(const TextPiece& p) {
  StoredTextPiece stored;
  // The text is taken by length, not up to a terminator, so a zero character inside it is kept.
  stored.text.assign(p.text, p.text + p.length);
  stored.flags = p.flags & (kTextPieceOverline | kTextPieceKerned | kTextPieceShaped |
                            kTextPieceRightToLeft | kTextPieceUpright);
  // The features and language arrays may be filled to the last byte without a terminator; strnlen
  // stops at the array's size. This also guarantees that CopyTextPiecesOut can copy them back into
  // arrays of the same size.
  stored.features.assign(p.features, strnlen(p.features, sizeof p.features));
  stored.language.assign(p.language, strnlen(p.language, sizeof p.language));
  stored.height = p.height;
  stored.matrix =
      Affine{p.matrix[0], p.matrix[1], p.matrix[2], p.matrix[3], p.matrix[4], p.matrix[5]};
  stored.font = p.font;
  // The face name is kept in its fixed array, so its last character is forced to zero to end the
  // string even if the caller filled it completely.
  stored.font.faceName[kFaceNameChars - 1] = 0;
  return stored;
}

// Gives one array whose pieces each own a separate text buffer, to be released by
// FreeTextPiecesOut. On failure *ok is cleared, but an array that was allocated is still returned
// so that the caller can free what it holds.
TextPiece* CopyTextPiecesOut(const std::vector<StoredTextPiece>& pieces, bool* ok) {
  if (pieces.empty()) return nullptr;
  auto* out = static_cast<TextPiece*>(AllocOut(pieces.size(), sizeof(TextPiece), __LINE__));
  if (!out) {
    *ok = false;
    return nullptr;
  }
  // Zeroing first leaves text null in a piece whose buffer cannot be allocated, and ends features
  // and language with zeros where they are shorter than their arrays.
  std::memset(out, 0, pieces.size() * sizeof(TextPiece));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const StoredTextPiece& p = pieces[i];
    TextPiece& o = out[i];
    o.text = static_cast<char16_t*>(AllocOut(p.text.size() + 1, sizeof(char16_t), __LINE__));
    if (!o.text) {
      *ok = false;
      continue;
    }
    std::memcpy(o.text, p.text.data(), p.text.size() * sizeof(char16_t));
    // The buffer has one extra character for the terminator, which length leaves out: a text of 2
    // characters takes 3 and reports 2.
    o.text[p.text.size()] = 0;
    o.length = static_cast<std::int32_t>(p.text.size());
    o.flags = p.flags;
    o.height = p.height;
    const double m[6] = {p.matrix.a, p.matrix.b, p.matrix.c, p.matrix.d, p.matrix.e, p.matrix.f};
    std::memcpy(o.matrix, m, sizeof m);
    o.font = p.font;
    std::memcpy(o.features, p.features.data(), p.features.size());
    std::memcpy(o.language, p.language.data(), p.language.size());
  }
  return out;
}

// The count must match the allocated array, because each piece's text is released before the array
// that holds the pointers.
void FreeTextPiecesOut(TextPiece* pieces, std::int32_t count) {
  if (!pieces) return;
  for (std::int32_t i = 0; i < count; ++i) FreeOut(pieces[i].text, __LINE__);
  FreeOut(pieces, __LINE__);
}

}  // namespace

// Checks everything that can be judged without a document, so the opacity group, clip group and
// mask ids are only required not to be negative. It must run before CopyExtensionIn, which trusts
// the counts and pointers it finds.
std::int32_t ValidateExtension(const ObjectExtension& e) {
  if (e.size != kObjectExtensionSize || (e.flags & ~kKnownFlags) != 0 || e.opacityGroup < 0 ||
      !InUnitRange(e.opacity) || e.clipGroup < 0 || e.mask < 0 ||
      (e.paintOrder != kPaintOrderFillFirst && e.paintOrder != kPaintOrderStrokeFirst) ||
      (e.pen.flags & ~kPenExtensionNonScaling) != 0)
    return ERROR_INV_PARAMETER;
  const PenExtension& pen = e.pen;
  for (double v : pen.transform)
    if (!Finite(v)) return ERROR_INV_PARAMETER;
  // Dashes of length zero are allowed, and a null dash array is accepted only with a count of
  // zero. The count is checked here so that the loop below can read the array.
  if (!Finite(pen.width) || pen.width < 0 || !InUnitRange(pen.alpha) || !Finite(pen.miterLimit) ||
      !Finite(pen.dashOffset) || pen.dashCount < 0 || pen.dashCount > kMaxDashes ||
      (pen.dashCount > 0 && !pen.dashes))
    return ERROR_INV_PARAMETER;
  for (std::int32_t i = 0; i < pen.dashCount; ++i)
    if (!Finite(pen.dashes[i]) || pen.dashes[i] < 0) return ERROR_INV_PARAMETER;
  if (!InUnitRange(e.brush.alpha)) return ERROR_INV_PARAMETER;
  if (!ValidRasterPart(e)) return ERROR_INV_PARAMETER;
  if (!ValidGradient(pen.gradient) || !ValidGradient(e.brush.gradient) ||
      !ValidPattern(pen.pattern) || !ValidPattern(e.brush.pattern))
    return ERROR_INV_PARAMETER;
  // Without the flag the text fields are ignored, whatever they hold; CopyExtensionIn tests the
  // same flag before reading them.
  if ((e.flags & kExtensionTextPieces) && !ValidTextPieces(e.textPieces, e.textPieceCount))
    return ERROR_INV_PARAMETER;
  return SUCCESS;
}

// Makes a deep copy that holds no pointer into the caller's record. `out` is assigned only at the
// end, so a failure leaves what it held before and the partial copy is released by its unique_ptr.
std::int32_t CopyExtensionIn(const ObjectExtension& e, std::unique_ptr<StoredExtension>& out) {
  auto stored = std::unique_ptr<StoredExtension>(new (std::nothrow) StoredExtension);
  if (!stored) return ERROR_NO_MEMORY;
  try {
    stored->record = e;
    // The pointers in the kept record are cleared and the data behind them moves to the owning
    // members of StoredExtension. CopyExtensionOut depends on this: it starts from a plain copy of
    // the record, and a pointer left here would be freed as if it were its own.
    stored->record.pen.dashes = nullptr;
    stored->record.pen.gradient = nullptr;
    stored->record.brush.gradient = nullptr;
    stored->record.pen.pattern = nullptr;
    stored->record.brush.pattern = nullptr;
    if (e.pen.pattern) stored->penPattern = std::make_unique<PatternPaint>(*e.pen.pattern);
    stored->record.textPieces = nullptr;
    stored->record.textPieceCount = 0;
    if (e.flags & kExtensionTextPieces) {
      stored->record.textPieceCount = e.textPieceCount;
      for (std::int32_t i = 0; i < e.textPieceCount; ++i)
        stored->textPieces.push_back(CopyTextPieceIn(e.textPieces[i]));
    }
    if (e.brush.pattern) stored->brushPattern = std::make_unique<PatternPaint>(*e.brush.pattern);
    stored->dashes.assign(e.pen.dashes, e.pen.dashes + e.pen.dashCount);
    stored->penGradient = CopyGradientIn(e.pen.gradient);
    stored->brushGradient = CopyGradientIn(e.brush.gradient);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  out = std::move(stored);
  return SUCCESS;
}

// Builds a separate copy for the caller, to be released with FreeExtensionOut. The result is
// either complete or null.
ObjectExtension* CopyExtensionOut(const StoredExtension& stored) {
  auto* out = static_cast<ObjectExtension*>(AllocOut(1, sizeof(ObjectExtension), __LINE__));
  if (!out) return nullptr;
  *out = stored.record;
  // One flag gathers the failures of all the copies below. They all run even after one has failed,
  // so each pointer field ends up null or owned by `out`, and FreeExtensionOut can clean up a
  // partial copy.
  bool ok = true;
  if (!stored.dashes.empty()) {
    out->pen.dashes =
        static_cast<double*>(AllocOut(stored.dashes.size(), sizeof(double), __LINE__));
    if (out->pen.dashes)
      std::memcpy(out->pen.dashes, stored.dashes.data(), stored.dashes.size() * sizeof(double));
    else
      ok = false;
  }
  out->pen.gradient = CopyGradientOut(stored.penGradient.get(), &ok);
  out->brush.gradient = CopyGradientOut(stored.brushGradient.get(), &ok);
  out->pen.pattern = CopyPatternOut(stored.penPattern.get(), &ok);
  out->brush.pattern = CopyPatternOut(stored.brushPattern.get(), &ok);
  out->textPieces = CopyTextPiecesOut(stored.textPieces, &ok);
  // The count follows the array actually allocated, so that the cleanup below does not walk a null
  // array or miss a text buffer.
  out->textPieceCount = out->textPieces ? static_cast<std::int32_t>(stored.textPieces.size()) : 0;
  if (!ok) {
    FreeExtensionOut(out);
    return nullptr;
  }
  return out;
}

void FreeExtensionOut(ObjectExtension* e) {
  if (!e) return;
  FreeOut(e->pen.dashes, __LINE__);
  FreeGradientOut(e->pen.gradient);
  FreeGradientOut(e->brush.gradient);
  FreeOut(e->pen.pattern, __LINE__);
  FreeOut(e->brush.pattern, __LINE__);
  FreeTextPiecesOut(e->textPieces, e->textPieceCount);
  FreeOut(e, __LINE__);
}

// Applies the map to the stored paints, text pieces and pen space. Pen width and dash lengths are
// left as they are; a scale reaches them through pen.transform.
void TransformExtension(StoredExtension& e, const TransformOp& op) {
  TransformGradient(e.penGradient.get(), op.matrix);
  TransformGradient(e.brushGradient.get(), op.matrix);
  TransformPattern(e.penPattern.get(), op.matrix);
  TransformPattern(e.brushPattern.get(), op.matrix);
  for (StoredTextPiece& piece : e.textPieces) piece.matrix = Compose(op.matrix, piece.matrix);
  // The pen's space takes the linear part of the map.
  double* t = e.record.pen.transform;
  // Four zeros stand for a pen space that was not set. Composing with them literally would give
  // zeros again and lose the map, so an identity takes their place: scaling by 2 then stores {2,
  // 0, 0, 2}.
  const bool identity = t[0] == 0 && t[1] == 0 && t[2] == 0 && t[3] == 0;
  const Affine pen = identity ? Affine{} : Affine{t[0], t[1], t[2], t[3], 0, 0};
  // Translation is dropped because moving an object does not change the shape of its pen.
  const Affine linear{op.matrix.a, op.matrix.b, op.matrix.c, op.matrix.d, 0, 0};
  const Affine after = Compose(linear, pen);
  const double values[4] = {after.a, after.b, after.c, after.d};
  for (double v : values)
    if (!std::isfinite(v)) return;
  std::memcpy(t, values, sizeof values);
}

// Lists the groups around an object from the outermost to the innermost. With group 1 at the top,
// 2 in 1 and 3 in 2, starting from 3 collects 3, 2, 1 and the reversal gives 1, 2, 3. An id of 0
// or one beyond the table ends the walk. When the depth limit cuts a chain, the outermost groups
// are the ones left out.
void OpacityChain(const DocState& state, std::int32_t innermost, std::vector<std::int32_t>& out) {
  out.clear();
  for (std::int32_t id = innermost;
       id > 0 && static_cast<std::size_t>(id) <= state.opacityGroups.size() &&
       out.size() < kMaxOpacityDepth;
       id = state.opacityGroups[id - 1].parent)
    out.push_back(id);
  // Parents always come before their children, so the walk above ends; it ran inside out.
  for (std::size_t i = 0, j = out.size(); i + 1 < j; ++i, --j) std::swap(out[i], out[j - 1]);
}

}  // namespace detail

using namespace detail;

// A null page removes the stored one. The new page is checked and copied before it replaces the
// old, so any error leaves the document's page unchanged.
std::int32_t SetDocumentPage(Document* document, const PageRecord* page) {
  DocState* state = StateOf(document);
  if (!state) return ERROR_INV_PARAMETER;
  if (!page) {
    state->page.reset();
    return SUCCESS;
  }
  if (page->size != kPageRecordSize || !Finite(page->width) || !Finite(page->height) ||
      !(page->width > 0) || !(page->height > 0))
    return ERROR_INV_PARAMETER;
  for (double v : page->matrix)
    if (!Finite(v)) return ERROR_INV_PARAMETER;
  const double* m = page->matrix;
  // The matrix must be invertible, so its determinant may not be zero: {1, 2, 2, 4} gives 1 * 4 -
  // 2 * 2 = 0 and is refused. Writing the test as !(x > 0) also refuses a NaN that arises when the
  // products overflow.
  if (!(std::fabs(m[0] * m[3] - m[1] * m[2]) > 0)) return ERROR_INV_PARAMETER;
  auto copy = std::unique_ptr<PageRecord>(new (std::nothrow) PageRecord(*page));
  if (!copy) return ERROR_NO_MEMORY;
  state->page = std::move(copy);
  return SUCCESS;
}

std::int32_t GetDocumentPage(Document* document, PageRecord* out) {
  DocState* state = StateOf(document);
  // A document without a page gives the same error as a bad argument, so callers cannot tell the
  // two apart by the code.
  if (!state || !out || !state->page) return ERROR_INV_PARAMETER;
  *out = *state->page;
  return SUCCESS;
}

std::int32_t AddOpacityGroup(Document* document, std::int32_t parent, double alpha,
                             std::int32_t* id) {
  DocState* state = StateOf(document);
  // A parent of 0 means top level; any other must already exist. The parent's id is therefore
  // smaller than the new one, which is what keeps the walk in OpacityChain free of cycles.
  if (!state || !id || !InUnitRange(alpha) || parent < 0 ||
      static_cast<std::size_t>(parent) > state->opacityGroups.size())
    return ERROR_INV_PARAMETER;
  // Ids are 32-bit and equal the table's size after the push, so the table must stop growing
  // before that size no longer fits.
  if (state->opacityGroups.size() >= INT32_MAX - 1) return ERROR_NO_MEMORY;
  try {
    state->opacityGroups.push_back(OpacityGroupEntry{parent, alpha, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  *id = static_cast<std::int32_t>(state->opacityGroups.size());
  return SUCCESS;
}

std::int32_t GetOpacityGroup(Document* document, std::int32_t id, std::int32_t* parent,
                             double* alpha) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->opacityGroups.size())
    return ERROR_INV_PARAMETER;
  // Ids count from 1 while the vector counts from 0. Either output may be null when the caller
  // does not need it.
  const OpacityGroupEntry& group = state->opacityGroups[id - 1];
  if (parent) *parent = group.parent;
  if (alpha) *alpha = group.alpha;
  return SUCCESS;
}

std::int32_t GetRasterPlacement(Document* document, const ObjectRef* object, double matrix[6]) {
  DocState* state = StateOf(document);
  // The lookup runs only when all the pointers are present, so one test below covers bad
  // arguments, an unknown object and an object that is not a raster.
  StoredObject* found = state && object && matrix ? FindObject(*state, object) : nullptr;
  if (!found || found->kind() != kKindRaster) return ERROR_INV_PARAMETER;
  const Affine& m = found->rasterPlacement;
  const double values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  std::copy(values, values + 6, matrix);
  return SUCCESS;
}

// Replaces the object's whole list of pieces and keeps the rest of its extension. A count of 0
// stores an empty list and still sets the text flag.
std::int32_t SetObjectTextPieces(Document* document, const ObjectRef* object,
                                 const TextPiece* pieces, std::int32_t count) {
  DocState* state = StateOf(document);
  if (!state || !ValidTextPieces(pieces, count)) return ERROR_INV_PARAMETER;
  StoredObject* stored = FindObject(*state, object);
  if (!stored) return ERROR_INV_PARAMETER;
  try {
    // The copies are finished before the object is touched, so running out of memory leaves its
    // former pieces in place.
    std::vector<StoredTextPiece> copies;
    copies.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) copies.push_back(CopyTextPieceIn(pieces[i]));
    if (!stored->extension) {
      auto extension = std::make_unique<StoredExtension>();
      extension->record.size = kObjectExtensionSize;
      // An object without an extension gets one that is fully opaque, so that adding text pieces
      // does not make it fade.
      extension->record.opacity = 1;
      stored->extension = std::move(extension);
    }
    stored->extension->textPieces = std::move(copies);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  // The flag and the count change only after the new list is in place, since the three have to
  // agree.
  stored->extension->record.flags |= kExtensionTextPieces;
  stored->extension->record.textPieceCount = count;
  return SUCCESS;
}

// The new tile is empty until SetPatternTileObjects fills it. Its id is its position counted from
// 1.
std::int32_t AddPatternTile(Document* document, std::int32_t* id) {
  DocState* state = StateOf(document);
  if (!state || !id) return ERROR_INV_PARAMETER;
  if (state->patternTiles.size() >= INT32_MAX - 1) return ERROR_NO_MEMORY;
  try {
    state->patternTiles.emplace_back();
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  *id = static_cast<std::int32_t>(state->patternTiles.size());
  return SUCCESS;
}

std::int32_t SetGroupDrawingOrder(Document* document, const GroupRef* group,
                                  const std::int32_t* objectIds, std::int32_t count) {
  DocState* state = StateOf(document);
  Container* container = state && group ? FindGroup(*state, group) : nullptr;
  if (!container || count < 0 || (count > 0 && !objectIds)) return ERROR_INV_PARAMETER;
  for (std::int32_t i = 0; i < count; ++i) {
    const StoredObject* object = FindObjectById(*state, objectIds[i]);
    // An entry may be a member of this group or an object held directly by a layer; an object of
    // another group is refused. The whole list is checked before anything changes.
    const bool member =
        object && object->containerKind == kContainerGroup && object->containerId == container->id;
    if (!object || (!member && object->containerKind != kContainerLayer))
      return ERROR_INV_PARAMETER;
  }
  try {
    container->drawingOrder.assign(objectIds, objectIds + count);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  // Marking waits until the order has been stored, so a failed allocation leaves no object marked
  // as drawn by a group. Members of the group itself need no mark.
  for (std::int32_t i = 0; i < count; ++i) {
    StoredObject* object = FindObjectById(*state, objectIds[i]);
    if (object->containerKind == kContainerLayer) object->drawnByGroup = true;
  }
  return SUCCESS;
}

std::int32_t SetLayerDrawingOrder(Document* document, const LayerRef* ref,
                                  const std::int32_t* objectIds, std::int32_t count) {
  DocState* state = StateOf(document);
  if (!state || !ref || ref->documentSerial != state->serial || ref->layerId < 1 ||
      static_cast<std::size_t>(ref->layerId) > state->layers.size() || count < 0 ||
      (count > 0 && !objectIds))
    return ERROR_INV_PARAMETER;
  Container& layer = state->layers[ref->layerId - 1];
  for (std::int32_t i = 0; i < count; ++i) {
    const StoredObject* object = FindObjectById(*state, objectIds[i]);
    // Ids from kFirstTileObjectId on may belong to any layer, while ordinary objects must belong
    // to the layer being ordered.
    const bool drawingOnly = objectIds[i] >= kFirstTileObjectId;
    if (!object || object->containerKind != kContainerLayer ||
        (!drawingOnly && object->containerId != layer.id))
      return ERROR_INV_PARAMETER;
  }
  try {
    layer.drawingOrder.assign(objectIds, objectIds + count);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  return SUCCESS;
}

// Replaces the tile's list, keeping the ids in the order given. One unknown id refuses the whole
// list before the old one is changed.
std::int32_t SetPatternTileObjects(Document* document, std::int32_t id,
                                   const std::int32_t* objectIds, std::int32_t count) {
  DocState* state = StateOf(document);
  if (!state || id < 1 || static_cast<std::size_t>(id) > state->patternTiles.size() || count < 0 ||
      (count > 0 && !objectIds))
    return ERROR_INV_PARAMETER;
  for (std::int32_t i = 0; i < count; ++i)
    if (!FindObjectById(*state, objectIds[i])) return ERROR_INV_PARAMETER;
  try {
    state->patternTiles[id - 1].assign(objectIds, objectIds + count);
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  }
  return SUCCESS;
}

// Copies as many ids as fit but reports the full number: with 5 stored ids and a capacity of 3,
// three are copied and *count is 5. Calling with capacity 0 and a null array therefore asks for
// the size needed.
std::int32_t GetPatternTileObjects(Document* document, std::int32_t id, std::int32_t* objectIds,
                                   std::int32_t capacity, std::int32_t* count) {
  DocState* state = StateOf(document);
  if (!state || !count || id < 1 || static_cast<std::size_t>(id) > state->patternTiles.size() ||
      capacity < 0 || (capacity > 0 && !objectIds))
    return ERROR_INV_PARAMETER;
  const std::vector<std::int32_t>& ids = state->patternTiles[id - 1];
  const std::size_t copied = std::min(ids.size(), static_cast<std::size_t>(capacity));
  std::copy(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(copied), objectIds);
  *count = static_cast<std::int32_t>(ids.size());
  return SUCCESS;
}

}  // namespace VectorKernel
