#include "builder/text/TextObjects.h"

#include <cmath>
#include <cstring>
#include <new>
#include <tuple>

#include "base/Tracked.h"
#include "builder/ClipMask.h"
#include "builder/text/TextEncoding.h"

namespace {
constexpr const char16_t* kModuleName = u"Common/Vector/TextObjects";

using VectorKernel::ObjectRef;
using VectorKernel::Point;
using VectorKernel::TextDesc;

enum Variant : std::int32_t { kVariantText, kVariantTspan, kVariantTref };

constexpr std::int32_t kEscapementVertical = 2700;
constexpr std::int32_t kFullTurn = 3600;
constexpr std::int32_t kAlignBrushDiffers = 0x20;
constexpr std::int32_t kFontWeightBold = 1;         // index of "bold" in the font-weight keywords
constexpr std::int32_t kFontWeightFirstNumber = 4;  // "100"
constexpr std::int32_t kFontStyleItalic = 1;
constexpr std::int32_t kTextDecorationUnderline = 1;
constexpr std::int32_t kWritingModeTbRl = 2;
constexpr std::int32_t kWritingModeTb = 5;

// Alignment codes by text-anchor (start, middle, end, any other value).
constexpr std::int32_t kAlignTextSingle[4] = {8, 10, 5, 4};
constexpr std::int32_t kAlignTspanSingle[4] = {8, 6, 5, 4};
constexpr std::int32_t kAlignPerCharacter[4] = {4, 6, 5, 4};  // also every tref object

std::int32_t AlignmentCode(std::int32_t variant, bool perCharacter, std::int32_t anchor) {
  const std::int32_t column = anchor >= 0 && anchor <= 2 ? anchor : 3;
  if (perCharacter || variant == kVariantTref) return kAlignPerCharacter[column];
  return variant == kVariantText ? kAlignTextSingle[column] : kAlignTspanSingle[column];
}

// The face name: the font-family value, "Arial" without one, "sansserif" for sans-serif. Long
// names are cut at the record's 31 characters (never inside a surrogate pair).
void FillFaceName(const char* family, char16_t* faceName) {
  const char* name = family && *family ? family : "Arial";
  if (std::strcmp(name, "sans-serif") == 0) name = "sansserif";
  const std::string_view utf8(name);
  char16_t wide[VectorKernel::kFaceNameChars * 4 + 2];
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const std::size_t length = Utf8CharLength(utf8.substr(at));
    char16_t one[3];
    const std::size_t n = Utf8ToUtf16(utf8.substr(at, length), one);
    if (units + n > VectorKernel::kFaceNameChars - 1) break;
    for (std::size_t i = 0; i < n; ++i) wide[units++] = one[i];
    at += length;
  }
  std::memcpy(faceName, wide, units * sizeof(char16_t));
  faceName[units] = 0;
}

std::int32_t FontWeight(std::int32_t code) {
  if (code == kFontWeightBold) return 700;
  if (code >= kFontWeightFirstNumber && code < kFontWeightFirstNumber + 9)
    return 100 * (code - kFontWeightFirstNumber + 1);
  return 0;
}

void FillFont(const PresentationBlock& block, VectorKernel::FontRecord* font) {
  std::memset(font, 0, sizeof(*font));
  font->charSet = 1;
  font->escapement = IsVerticalWritingMode(block.writingMode) ? kEscapementVertical : 0;
  font->weight = FontWeight(block.fontWeight);
  font->italic = block.fontStyle == kFontStyleItalic ? 1 : 0;
  font->underline = block.textDecoration == kTextDecorationUnderline ? 1 : 0;
  FillFaceName(block.fontFamily, font->faceName);
}

bool BrushDiffersFromPen(const BuildContext* ctx) {
  VectorKernel::LogPen pen{};
  VectorKernel::LogBrush brush{};
  // The conversions refuse only missing records.
  std::ignore = VectorKernel::PenToLogPen(&ctx->pen, &pen);
  std::ignore = VectorKernel::BrushToLogBrush(&ctx->brush, &brush);
  return pen.colour != brush.colour;
}

[[nodiscard]] std::int32_t PrepareDescription(const BuildContext* ctx,
                                              const PresentationBlock& block, std::int32_t variant,
                                              bool perCharacter, double height, TextDesc* desc) {
  const std::int32_t rc = InitDescription(desc, VectorKernel::kKindText);
  if (rc != SUCCESS) return rc;
  if (!ctx->visible || !ctx->renderFlag) desc->header.attributes = VectorKernel::kAttrHidden;
  desc->alignment = AlignmentCode(variant, perCharacter, block.textAnchor);
  if (BrushDiffersFromPen(ctx)) desc->alignment += kAlignBrushDiffers;
  desc->height = height;
  desc->pen = ctx->pen;
  desc->brush = ctx->brush;
  desc->fontSize = VectorKernel::kFontRecordSize;
  FillFont(block, &desc->font);
  return SUCCESS;
}

// Tenths of a degree, truncated. Values beyond the 32-bit range (absurd rotate values) are
// first brought down by whole turns, which draws the same.
std::int32_t TruncateEscapement(double tenths) {
  if (!std::isfinite(tenths)) return 0;
  if (std::fabs(tenths) >= 2e9) tenths = std::fmod(tenths, static_cast<double>(kFullTurn));
  return static_cast<std::int32_t>(tenths);
}

// The escapement of one object in per-character mode: (360 - rotate[i]) x 10, 3600 without an
// entry for that character.
std::int32_t CharacterEscapement(const RotateList& rotate, std::int32_t i) {
  const double angle = i < rotate.count ? rotate.angles[i] : 0;
  return TruncateEscapement((360 - angle) * 10);
}

double ValueAt(const PositionList& list, std::int32_t i) {
  return i >= 0 && i < list.count ? list.lengths[i].value : 0;
}

void ResolveList(BuildContext* ctx, PositionList* list, std::int32_t axis) {
  for (std::int32_t i = 0; i < list->count; ++i)
    ResolveLength(ctx, &list->lengths[i], axis, kPercentPerAxis);
}

bool HoldsSkew(const TransformNode* list) {
  for (const TransformNode* n = list; n; n = n->next)
    if (n->type == kTransformSkewX || n->type == kTransformSkewY) return true;
  return false;
}

}  // namespace

// How the objects of a run reach the document.
enum class Route { kDirect, kShifted, kMapped };

struct TextPlacement {
  Route route;
  double shiftX;  // kShifted: the translation added to the position (user units, y down)
  double shiftY;
  const TransformNode* transform;  // kMapped: the list MapAndAddObject applies
  std::int32_t index;              // the owner's element index
};

struct PositionLists {
  PositionList* x;
  PositionList* y;
  PositionList* dx;
  PositionList* dy;
  RotateList* rotate;
};

namespace {

// The route of an element with the transform list `list`: mapped inside a group whose matrix
// is not the identity, or with a list holding a matrix or skew. With `allowShift`, when the
// group's matrix and a leading matrix of the list are pure translations (and nothing else needs
// the mapping), the object is shifted by them instead and stays a text.
TextPlacement ChoosePlacement(const BuildContext* ctx, const TransformNode* list,
                              std::int32_t index, bool allowShift) {
  TextPlacement p{Route::kDirect, 0, 0, list, index};
  if (!ChooseMapRoute(ctx, list)) return p;
  p.route = Route::kMapped;
  if (!allowShift || HoldsSkew(list) || ctx->useChain) return p;
  const Matrix scope = ScopeMatrixNow(ctx);
  if (!IsTranslation(scope)) return p;
  Matrix leading = kIdentityMatrix;
  if (list && list->type == kTransformMatrix) leading = NodeMatrix(*list);
  if (!IsTranslation(leading)) return p;
  for (const TransformNode* n = list ? list->next : nullptr; n; n = n->next)
    if (n->type == kTransformMatrix) return p;
  p.route = Route::kShifted;
  p.shiftX = scope.e + leading.e;
  p.shiftY = scope.f + leading.f;
  return p;
}

TextPlacement DirectPlacement(std::int32_t index) {
  return TextPlacement{Route::kDirect, 0, 0, nullptr, index};
}

// The UTF-16 form of a whole run, in tracked memory.
class WideText {
 public:
  explicit WideText(std::string_view text) : block_(kModuleName) {
    const std::size_t units = Utf16Length(text);
    block_.reset(static_cast<char16_t*>(SVG_ALLOC(units + 1, sizeof(char16_t))));
    if (block_) length_ = Utf8ToUtf16(text, block_.get());
  }
  char16_t* get() const { return block_.get(); }
  std::size_t length() const { return length_; }

 private:
  svg::TrackedBlock<char16_t> block_;
  std::size_t length_ = 0;
};

// Walks the characters of a run: the bytes of one UTF-8 character stay together.
class CharacterCursor {
 public:
  explicit CharacterCursor(std::string_view text) : text_(text) {}
  // The next character as UTF-16 in `out` (room for 3 units); false at the end.
  bool Next(char16_t* out) {
    if (at_ >= text_.size()) return false;
    const std::size_t length = Utf8CharLength(text_.substr(at_));
    Utf8ToUtf16(text_.substr(at_, length), out);
    at_ += length;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The pen after an object, along the writing direction: below the object in vertical mode (the
// extent's lower y turned back into user space), at its right end otherwise.
void AdvancePen(const BuildContext* ctx, bool vertical, const Point& lower, const Point& upper,
                double spaceShare, PenPosition* pen) {
  if (vertical)
    pen->y = ctx->flip - (lower.y - spaceShare);
  else
    pen->x = upper.x + spaceShare;
}

}  // namespace

// A scratch document that measures text descriptions without placing them: the advance of an
// object whose real copy was shifted or mapped.
class TextMeasure {
 public:
  TextMeasure() { std::memset(&document_, 0, sizeof(document_)); }
  ~TextMeasure() {
    if (ready_) IgnoreCleanupResult(VectorKernel::FreeDocument(&document_));
  }
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  [[nodiscard]] std::int32_t Measure(const TextDesc* desc, Point* lower, Point* upper) {
    if (!ready_) {
      const std::int32_t rc = VectorKernel::InitDocument(&document_);
      if (rc != SUCCESS) return rc;
      ready_ = true;
    }
    ObjectRef ref{};
    std::int32_t rc =
        VectorKernel::AddObject(&document_, nullptr, VectorKernel::kKindText, desc, &ref);
    if (rc == SUCCESS) rc = VectorKernel::GetObjectBounds(&document_, &ref, lower, upper, 0);
    return rc;
  }

 private:
  VectorKernel::Document document_;
  bool ready_ = false;
};

bool IsVerticalWritingMode(std::int32_t writingMode) {
  return writingMode == kWritingModeTbRl || writingMode == kWritingModeTb;
}

TextObjectMaker::TextObjectMaker(BuildContext* ctx) : ctx_(ctx), measure_(nullptr) {}

TextObjectMaker::~TextObjectMaker() {
  if (!measure_) return;
  ImagingKernel::UntrackObject(ImagingKernel::kTrackedObject, measure_, __LINE__, kModuleName);
  delete measure_;
}

std::int32_t TextObjectMaker::Place(const TextPlacement& placement, TextDesc* desc, Point* lower,
                                    Point* upper, ObjectRef* out) {
  BuildContext* ctx = ctx_;
  const Point position = desc->position;
  ObjectRef ref{};
  std::int32_t rc = SUCCESS;
  if (placement.route == Route::kMapped) {
    rc = MapAndAddObject(ctx, desc, VectorKernel::kKindText, placement.transform, placement.index,
                         &ref);
  } else {
    // The driver applies the text's transform list to the last object unless that one was
    // mapped (MapAndAddObject sets the flag): an earlier mapped run must not hide this one.
    ctx->objectMapped = 0;
    desc->position.x += placement.shiftX;
    desc->position.y -= placement.shiftY;
    const bool toLayer = !ctx->inGroup || ctx->insideLink;
    rc = ChargeObject(ctx, VectorKernel::kKindText, desc);
    if (rc == SUCCESS) rc = AddWithFullDrawing(ctx, toLayer, VectorKernel::kKindText, desc, &ref);
  }
  desc->position = position;
  if (rc == SUCCESS && placement.route != Route::kMapped)
    rc = NoteTextObject(ctx, placement.index, ref.objectId);
  if (rc != SUCCESS) return rc;
  if (out && ref.objectId != 0) *out = ref;
  if (sink_ && ref.objectId != 0) {
    rc = sink_->ObjectAdded(ref, placement.route == Route::kMapped);
    if (rc != SUCCESS) return rc;
  }
  if (placement.route == Route::kDirect)
    return VectorKernel::GetObjectBounds(ctx->document, &ref, lower, upper, 0);
  if (!measure_) {
    measure_ = new (std::nothrow) TextMeasure;
    if (!measure_) return ERROR_NO_MEMORY;
    ImagingKernel::TrackObject(ImagingKernel::kTrackedObject, measure_, __LINE__, kModuleName);
  }
  return measure_->Measure(desc, lower, upper);
}

std::int32_t TextObjectMaker::MakeForText(std::int32_t index, TextRecord* record,
                                          std::string_view text, bool firstRun, PenPosition* pen,
                                          ObjectRef* out) {
  if (text.empty()) return SUCCESS;
  BuildContext* ctx = ctx_;
  ResolveLength(ctx, &record->x, kAxisHorizontal, kPercentPerAxis);
  ResolveLength(ctx, &record->y, kAxisVertical, kPercentPerAxis);
  ResolveList(ctx, &record->dx, kAxisHorizontal);
  ResolveList(ctx, &record->dy, kAxisVertical);
  const double height =
      ResolveLength(ctx, &record->block.fontSize, kAxisHorizontal, kPercentPerAxis);
  const bool perCharacter =
      record->dx.count > 1 || record->dy.count > 1 || record->rotate.count > 1;
  const bool vertical = IsVerticalWritingMode(record->block.writingMode);
  TextDesc desc;
  std::int32_t rc =
      PrepareDescription(ctx, record->block, kVariantText, perCharacter, height, &desc);
  if (rc != SUCCESS) return rc;
  const PenPosition start = *pen;
  Point lower{}, upper{};

  if (perCharacter) {
    const TextPlacement placement = ChoosePlacement(ctx, record->common.transform, index, false);
    CharacterCursor cursor(text);
    char16_t one[3];
    for (std::int32_t i = 0; rc == SUCCESS && cursor.Next(one); ++i) {
      desc.position =
          TurnOver(ctx, pen->x + ValueAt(record->dx, i), pen->y + ValueAt(record->dy, i));
      desc.font.escapement = CharacterEscapement(record->rotate, i);
      desc.text = one;
      rc = Place(placement, &desc, &lower, &upper, out);
      if (rc == SUCCESS) AdvancePen(ctx, vertical, lower, upper, 0, pen);
    }
    if (rc != SUCCESS) return rc;
    // The other coordinate: the text's first and last shifts, as in single mode plus the last.
    const PositionList& across = vertical ? record->dx : record->dy;
    const double shift =
        across.count > 0 ? ValueAt(across, 0) + ValueAt(across, across.count - 1) : 0;
    if (vertical)
      pen->x = start.x + shift;
    else
      pen->y = start.y + shift;
    return SUCCESS;
  }

  // One object for the run. The text's first dx and dy move its first run only (and with it
  // the pen): a later run of the same text starts where the pen is.
  const double shiftX = firstRun ? ValueAt(record->dx, 0) : 0;
  const double shiftY = firstRun ? ValueAt(record->dy, 0) : 0;
  desc.position = TurnOver(ctx, pen->x + shiftX, pen->y + shiftY);
  if (record->rotate.count == 0) {
    desc.font.escapement = 0;
  } else if (record->rotate.angles[0] != 0) {
    const std::int32_t turned =
        TruncateEscapement(desc.font.escapement + (360 - record->rotate.angles[0]) * 10);
    desc.font.escapement = turned % kFullTurn;
  }
  WideText wide(text);
  if (!wide.get()) return ERROR_NO_MEMORY;
  desc.text = wide.get();
  rc = Place(ChoosePlacement(ctx, record->common.transform, index, true), &desc, &lower, &upper,
             out);
  if (rc != SUCCESS) return rc;
  const double share = SpaceShare(wide.get(), wide.length(), upper.x - lower.x);
  AdvancePen(ctx, vertical, lower, upper, share, pen);
  if (vertical)
    pen->x = start.x + shiftX;
  else
    pen->y = start.y + shiftY;
  return SUCCESS;
}

std::int32_t TextObjectMaker::MakeForPositioned(const PositionLists& lists,
                                                PresentationBlock* block, std::int32_t variant,
                                                std::string_view text,
                                                const TextPlacement& placement, PenPosition* pen,
                                                ObjectRef* out) {
  if (text.empty()) return SUCCESS;
  BuildContext* ctx = ctx_;
  ResolveList(ctx, lists.x, kAxisHorizontal);
  ResolveList(ctx, lists.dx, kAxisHorizontal);
  ResolveList(ctx, lists.y, kAxisVertical);
  ResolveList(ctx, lists.dy, kAxisVertical);
  // A first entry that the document did not give stands for the pen.
  if (lists.x->count > 0 && lists.x->lengths[0].given == 0) lists.x->lengths[0].value = pen->x;
  if (lists.y->count > 0 && lists.y->lengths[0].given == 0) lists.y->lengths[0].value = pen->y;
  const double height = ResolveLength(ctx, &block->fontSize, kAxisHorizontal, kPercentPerAxis);
  const bool perCharacter = lists.x->count > 1 || lists.y->count > 1 || lists.dx->count > 1 ||
                            lists.dy->count > 1 || lists.rotate->count > 1;
  const bool vertical = IsVerticalWritingMode(block->writingMode);
  TextDesc desc;
  std::int32_t rc = PrepareDescription(ctx, *block, variant, perCharacter, height, &desc);
  if (rc != SUCCESS) return rc;
  Point lower{}, upper{};

  if (perCharacter) {
    const PositionList& xs = *lists.x;
    const PositionList& ys = *lists.y;
    CharacterCursor cursor(text);
    char16_t one[3];
    for (std::int32_t i = 0; rc == SUCCESS && cursor.Next(one); ++i) {
      const double x = i < xs.count ? xs.lengths[i].value : pen->x;
      const double y = i < ys.count ? ys.lengths[i].value
                                    : (ys.count > 0 ? ys.lengths[ys.count - 1].value : pen->y);
      desc.position = TurnOver(ctx, x + ValueAt(*lists.dx, i), y + ValueAt(*lists.dy, i));
      desc.font.escapement = CharacterEscapement(*lists.rotate, i);
      desc.text = one;
      rc = Place(placement, &desc, &lower, &upper, out);
      if (rc == SUCCESS) AdvancePen(ctx, vertical, lower, upper, 0, pen);
    }
    return rc;
  }

  const double x =
      (lists.x->count > 0 ? lists.x->lengths[0].value : pen->x) + ValueAt(*lists.dx, 0);
  const double y =
      (lists.y->count > 0 ? lists.y->lengths[0].value : pen->y) + ValueAt(*lists.dy, 0);
  desc.position = TurnOver(ctx, x, y);
  if (lists.rotate->count > 0) {
    const double turn = (360 - lists.rotate->angles[0]) * 10;
    // A tspan turns from its writing mode's escapement; a tref replaces it.
    const double from = variant == kVariantTref ? 0 : desc.font.escapement;
    desc.font.escapement = TruncateEscapement(from + turn);
  } else if (variant == kVariantTref) {
    desc.font.escapement = 0;
  }
  WideText wide(text);
  if (!wide.get()) return ERROR_NO_MEMORY;
  desc.text = wide.get();
  rc = Place(placement, &desc, &lower, &upper, out);
  if (rc == SUCCESS) AdvancePen(ctx, vertical, lower, upper, 0, pen);
  return rc;
}

std::int32_t TextObjectMaker::MakeForTspan(std::int32_t index, TspanRecord* record,
                                           std::string_view text,
                                           const TransformNode* textTransform, PenPosition* pen,
                                           ObjectRef* out) {
  const PositionLists lists{&record->x, &record->y, &record->dx, &record->dy, &record->rotate};
  return MakeForPositioned(lists, &record->block, kVariantTspan, text,
                           ChoosePlacement(ctx_, textTransform, index, false), pen, out);
}

std::int32_t TextObjectMaker::MakeForTref(std::int32_t index, TrefRecord* record,
                                          std::string_view text, PenPosition* pen, ObjectRef* out) {
  const PositionLists lists{&record->x, &record->y, &record->dx, &record->dy, &record->rotate};
  return MakeForPositioned(lists, &record->block, kVariantTref, text, DirectPlacement(index), pen,
                           out);
}

void FillTextFont(const PresentationBlock& block, VectorKernel::FontRecord* font) {
  FillFont(block, font);
}

std::int32_t TextObjectMaker::MakeUnplaced(const PresentationBlock& block, char16_t* text, double x,
                                           double y, double height, ObjectRef* out) {
  BuildContext* ctx = ctx_;
  TextDesc desc;
  std::int32_t rc = PrepareDescription(ctx, block, kVariantText, false, height, &desc);
  if (rc != SUCCESS) return rc;
  desc.text = text;
  desc.position = TurnOver(ctx, x, y);
  const bool toLayer = !ctx->inGroup || ctx->insideLink;
  ObjectRef added{};
  rc = AddWithFullDrawing(ctx, toLayer, VectorKernel::kKindText, &desc, &added);
  if (rc == SUCCESS && out) *out = added;
  return rc;
}
