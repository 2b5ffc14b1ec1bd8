#include "builder/text/TextLayout.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Ascii.h"
#include "Utf.h"
#include "base/Tracked.h"
#include "base/TrackedArray.h"
#include "builder/FullDrawing.h"
#include "builder/text/TextEncoding.h"
#include "builder/text/TextObjects.h"
#include "builder/text/TextRuns.h"
#include "read/ElementRecords.h"
#include "read/Reading.h"

namespace {

// The character at `*at` of UTF-8 text, moving `*at` past it; a byte that starts no valid
// sequence stands for U+FFFD.
char32_t NextCharacter(std::string_view text, std::size_t* at) {
  char32_t c = 0;
  std::size_t size = utf::DecodeUtf8(text.substr(*at), &c);
  if (size == 0) {
    c = 0xFFFD;
    size = 1;
  }
  *at += size;
  return c;
}
constexpr const char16_t* kModuleName = u"Common/Vector/TextLayout";

using VectorKernel::ObjectRef;

constexpr std::int32_t kTextAnchorMiddle = 1;
constexpr std::int32_t kTextAnchorEnd = 2;
constexpr std::int32_t kFontStyleOblique = 2;
constexpr std::int32_t kDisplayNone = 16;  // index of "none" in the display keywords
constexpr std::int32_t kFontWeightBolder = 2;
constexpr std::int32_t kFontWeightLighter = 3;
constexpr std::int32_t kTextDecorationOverline = 2;
constexpr std::int32_t kTextDecorationLineThrough = 3;
constexpr std::int32_t kMaxChain = 32;  // tspans nested deeper take the positions of the outer
constexpr std::int32_t kMaxFaces = 16;  // distinct faces per text; further ones use the first
constexpr double kDefaultFontSize = 12;
// The absolute font-size keywords in pixels, as browsers size them with medium at 16, and the
// step of larger and smaller.
constexpr double kAbsoluteFontSizes[] = {9, 10, 13, 16, 18, 24, 32};
constexpr double kFontSizeStep = 1.2;
// Shifts of sub and super without the font's own offsets, in ems.
constexpr double kSubShift = 0.2;
constexpr double kSuperShift = 0.4;
constexpr double kSameSpot = 1e-6;

// A growable array of trivially copyable items in tracked memory that, unlike TrackedArray, can
// drop its last items (Truncate): the layout trims trailing spaces and takes back the pieces it
// leaves out.
template <class T>
class TrackedList {
 public:
  TrackedList() = default;
  ~TrackedList() { SVG_FREE(items_); }
  TrackedList(const TrackedList&) = delete;
  TrackedList& operator=(const TrackedList&) = delete;

  std::int32_t count() const { return count_; }
  T& operator[](std::int32_t i) { return items_[i]; }
  const T& operator[](std::int32_t i) const { return items_[i]; }
  void Truncate(std::int32_t count) { count_ = count < count_ ? count : count_; }
  [[nodiscard]] std::int32_t Push(const T& item) {
    if (!SVG_GROW(&items_, count_, &capacity_, svg::Growth::Doubling(32))) return ERROR_NO_MEMORY;
    items_[count_++] = item;
    return SUCCESS;
  }

 private:
  T* items_ = nullptr;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 0;
};

// An uninitialised tracked array of `count` items (at least one).
template <class T>
svg::TrackedBlock<T> ItemsOf(std::int32_t count) {
  return svg::TrackedBlock<T>(
      static_cast<T*>(SVG_ALLOC(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(T))),
      kModuleName);
}

template <class Record>
Record* RecordAt(const ParseContext* parse, std::int32_t index) {
  return static_cast<Record*>(parse->elementTable[index].elementRecord);
}

const PresentationBlock* BlockOf(const ParseContext* parse, std::int32_t index) {
  const ElementEntry& e = parse->elementTable[index];
  return RecordPresentationBlock(e.elementType, e.elementRecord);
}

bool SameLength(const LengthValue& a, const LengthValue& b) {
  return a.unit == b.unit && a.value == b.value && a.percent == b.percent;
}

// The positioning lists of a text, tspan or tref, with what the document gave told apart from
// the readers' defaults.
struct ElementLists {
  PositionList x{}, y{};  // given absolute positions (views; count 0 when not given)
  const PositionList* dx = nullptr;
  const PositionList* dy = nullptr;
  const RotateList* rotate = nullptr;
};

bool IsDefaultShift(const PositionList& list) {
  return list.count == 0 ||
         (list.count == 1 && list.lengths[0].value == 0 && list.lengths[0].percent != 1);
}

bool IsDefaultRotate(const RotateList& list) {
  return list.count == 0 || (list.count == 1 && list.angles[0] == 0);
}

PositionList GivenSpanList(const PositionList& list) {
  if (list.count > 0 && list.lengths[0].given == 1) return list;
  return PositionList{};
}

ElementLists ListsOf(ParseContext* parse, std::int32_t index) {
  ElementLists lists;
  const std::int32_t type = parse->elementTable[index].elementType;
  auto shifts = [&](const PositionList& dx, const PositionList& dy, const RotateList& rotate) {
    lists.dx = IsDefaultShift(dx) ? nullptr : &dx;
    lists.dy = IsDefaultShift(dy) ? nullptr : &dy;
    lists.rotate = IsDefaultRotate(rotate) ? nullptr : &rotate;
  };
  if (type == kElementText) {
    auto* r = RecordAt<TextRecord>(parse, index);
    // The single x and y stand for the lists when these did not read.
    lists.x = r->xList.count > 0 ? r->xList : PositionList{1, &r->x};
    lists.y = r->yList.count > 0 ? r->yList : PositionList{1, &r->y};
    shifts(r->dx, r->dy, r->rotate);
  } else if (type == kElementTspan) {
    auto* r = RecordAt<TspanRecord>(parse, index);
    lists.x = GivenSpanList(r->x);
    lists.y = GivenSpanList(r->y);
    shifts(r->dx, r->dy, r->rotate);
  } else if (type == kElementTref) {
    auto* r = RecordAt<TrefRecord>(parse, index);
    lists.x = GivenSpanList(r->x);
    lists.y = GivenSpanList(r->y);
    shifts(r->dx, r->dy, r->rotate);
  }
  return lists;
}

// Font-family lists: names split at commas, quotes and spaces at both ends dropped.
struct FamilyList {
  static constexpr std::int32_t kMax = 8;
  char16_t names[kMax][VectorKernel::kFaceNameChars] = {};  // zero after each name's end
  std::int32_t count = 0;
};

void ToFaceName(std::string_view name, char16_t* out) {
  if (name == "sans-serif") name = "sansserif";  // the kernel's name of the generic family
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t length = Utf8CharLength(name.substr(at));
    char16_t one[3];
    const std::size_t n = Utf8ToUtf16(name.substr(at, length), one);
    if (units + n > VectorKernel::kFaceNameChars - 1) break;
    for (std::size_t i = 0; i < n; ++i) out[units++] = one[i];
    at += length;
  }
  out[units] = 0;
}

// Without a font-family, text is drawn in a serif face, as browsers draw it: their default is
// Times New Roman, for which Linux systems install the face of the same metrics, Liberation
// Serif; without either, fontconfig's serif family. (The records keep "Arial" for it, which the
// basic filter always gave.)
constexpr std::string_view kDefaultFamily = "Liberation Serif, Times New Roman, serif";

void SplitFamilies(const char* value, FamilyList* list) {
  list->count = 0;
  std::string_view rest = value && *value ? std::string_view(value) : kDefaultFamily;
  while (!rest.empty() && list->count < FamilyList::kMax) {
    const std::size_t comma = rest.find(',');
    std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    while (!name.empty() &&
           (ascii::IsSpace(name.front()) || name.front() == '\'' || name.front() == '"'))
      name.remove_prefix(1);
    while (!name.empty() &&
           (ascii::IsSpace(name.back()) || name.back() == '\'' || name.back() == '"'))
      name.remove_suffix(1);
    if (name.empty()) continue;
    ToFaceName(name, list->names[list->count++]);
  }
  if (list->count == 0) ToFaceName(kDefaultFamily, list->names[list->count++]);
}

// The font-stretch keywords (the order of their table in read/Presentation.cpp) as widths in
// percent of the normal one, which the font selection asks for (0: normal). "wider" and
// "narrower" are one step from normal: the block keeps the keyword, not the parent's width.
std::int32_t FontStretchWidth(std::int32_t keyword) {
  static constexpr std::int32_t kWidths[] = {0, 113, 87, 50, 63, 75, 87, 113, 125, 150, 200};
  constexpr std::int32_t count = sizeof(kWidths) / sizeof(kWidths[0]);
  return keyword > 0 && keyword < count ? kWidths[keyword] : 0;
}

bool SameFaceName(const char16_t* a, const char16_t* b) {
  for (std::int32_t i = 0; i < VectorKernel::kFaceNameChars; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == 0) return true;
  }
  return true;
}

// One run of the text with everything its characters share.
struct LaidRun {
  std::int32_t listIndex;  // in the text's run list
  std::int32_t firstChar;  // its characters: [firstChar, endChar) of the text's
  std::int32_t endChar;
  std::int32_t owner;  // element index
  double fontSize;
  double baselineShift;  // user units, down positive
  double letterSpacing;
  double wordSpacing;
  std::int32_t anchor;
  bool overline;
  bool smallCaps;
  VectorKernel::FontRecord font;  // face name set per character
  std::int32_t chain[kMaxChain];
  std::int32_t chainLength;
  // The elements of the chain that open a bidi embedding or override, outermost first.
  std::int32_t bidi[kMaxChain];
  std::int32_t bidiDepth;
  char features[VectorKernel::kTextFeatureChars];  // for the shaper, as a text piece keeps them
  char language[VectorKernel::kTextLanguageChars];
};

struct LaidChar {
  char16_t units[2];
  std::int32_t unitCount;
  std::int32_t run;
  std::int32_t face;  // index into the text's face table
  double x, y;        // origin on the baseline, user space, y down
  double advance;
  double scale;   // of the run's font size: below 1 for synthesised small capitals
  double rotate;  // degrees clockwise
  char32_t code;  // as drawn (small capitals: the capital)
  bool chunkStart;
  // Before the chunk is placed: the absolute position its lists give and the shift.
  bool hasX, hasY;
  double givenX, givenY, dx, dy;
  std::int32_t level;    // bidi embedding level: odd runs right to left
  std::int32_t segment;  // the stretch shaped and drawn as one piece
  bool clusterTail;      // a mark or joiner that goes with the character before it
  // textLength: the room added after the character's cluster and the glyphs' width scale.
  double extra;
  double stretch;
  // A zero-width joiner stands for a joining neighbour beyond the segment's ends.
  bool joinBefore, joinAfter;
  bool hidden;  // beyond the ends of its textPath's path
  // Vertical writing: drawn upright in the column (else turned a quarter clockwise), with its
  // width across the column and the distance from its top down to its baseline.
  bool upright;
  double width, top;
};

struct FaceName {
  char16_t name[VectorKernel::kFaceNameChars];
};

// Where an element's characters begin among the text's characters, for its position lists.
struct ElementStart {
  std::int32_t element;
  std::int32_t first;
  double fontSize;
};

bool IsPreserve(const ParseContext* parse, std::int32_t xmlSpace) {
  return parse->rootPreserve == kXmlSpacePreserve || xmlSpace == kXmlSpacePreserve;
}

std::int32_t XmlSpaceOf(const ParseContext* parse, std::int32_t index) {
  const ElementEntry& e = parse->elementTable[index];
  if (e.elementType == kElementText) return RecordAt<TextRecord>(parse, index)->common.xmlSpace;
  if (e.elementType == kElementTspan) return RecordAt<TspanRecord>(parse, index)->common.xmlSpace;
  if (e.elementType == kElementTref) return RecordAt<TrefRecord>(parse, index)->common.xmlSpace;
  if (e.elementType == kElementTextPath)
    return RecordAt<TextPathRecord>(parse, index)->common.xmlSpace;
  return 0;
}

std::int32_t FontWeightOf(const PresentationBlock& block, std::int32_t recordWeight) {
  if (block.fontWeight == kFontWeightBolder) return 700;
  if (block.fontWeight == kFontWeightLighter) return 100;
  return recordWeight;
}

bool OnlyLineBreaks(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c == ' ' || !ascii::IsSpace(c)) return false;
  return true;
}

constexpr std::int32_t kFontVariantSmallCaps = 1;
constexpr double kSmallCapsScale = 0.7;

// The capital of a small letter of the Latin, Greek and Cyrillic alphabets (the letter itself
// otherwise).
char32_t CapitalOf(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if ((c >= 0x3B1 && c <= 0x3C9) || (c >= 0x430 && c <= 0x44F)) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// Run list indices of textPath runs: below every index of the text's own run list.
constexpr std::int32_t kFirstTextPathRun = -2;
constexpr std::int32_t kCurveSteps = 16;

// A path object of the document as lines in user space (y down), measured along its length.
class PathPolyline {
 public:
  [[nodiscard]] std::int32_t Read(BuildContext* ctx, std::int32_t objectId) {
    VectorKernel::AnyObjectData data;
    std::memset(&data, 0, sizeof(data));
    const VectorKernel::ObjectRef ref{0, 0, objectId};
    std::int32_t rc =
        VectorKernel::GetObjectData(ctx->document, &ref, VectorKernel::kKindPath, &data);
    if (rc != SUCCESS) return rc;
    const VectorKernel::PathDesc& path = data.path;
    // Closing lines are left out: the builder closes the filled figure of every open path.
    double cx = 0, cy = 0;
    for (std::int32_t i = 0; rc == SUCCESS && path.points && i < path.count; ++i) {
      const std::uint8_t type = path.types[i] & ~VectorKernel::kPointClose;
      const double x = path.points[i].x, y = ctx->flip - path.points[i].y;
      if (type == VectorKernel::kPointMove) {
        cx = x;
        cy = y;
      } else if (type == VectorKernel::kPointCurve && i + 2 < path.count) {
        const double x1 = x, y1 = y;
        const double x2 = path.points[i + 1].x, y2 = ctx->flip - path.points[i + 1].y;
        const double x3 = path.points[i + 2].x, y3 = ctx->flip - path.points[i + 2].y;
        // Line moves the current point: the curve starts where it stood before the steps.
        const double x0 = cx, y0 = cy;
        for (int k = 1; rc == SUCCESS && k <= kCurveSteps; ++k) {
          const double t = static_cast<double>(k) / kCurveSteps, u = 1 - t;
          const double bx =
              u * u * u * x0 + 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t * x3;
          const double by =
              u * u * u * y0 + 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t * y3;
          rc = Line(&cx, &cy, bx, by);
        }
        i += 2;
        continue;
      } else {
        rc = Line(&cx, &cy, x, y);
      }
    }
    IgnoreCleanupResult(VectorKernel::FreeObjectData(data.header.kind, &data));
    return rc;
  }
  double length() const { return length_; }
  // The point at `distance` along the path and the unit direction there; false off the path.
  bool At(double distance, double* x, double* y, double* tx, double* ty) const {
    if (!(distance >= 0) || distance > length_) return false;
    for (std::int32_t i = 0; i < lines_.count(); ++i) {
      const Segment& s = lines_[i];
      if (distance > s.start + s.length && i + 1 < lines_.count()) continue;
      const double f = s.length > 0 ? (distance - s.start) / s.length : 0;
      *x = s.x0 + (s.x1 - s.x0) * f;
      *y = s.y0 + (s.y1 - s.y0) * f;
      *tx = (s.x1 - s.x0) / s.length;
      *ty = (s.y1 - s.y0) / s.length;
      return true;
    }
    return false;
  }

 private:
  struct Segment {
    double x0, y0, x1, y1, start, length;
  };
  [[nodiscard]] std::int32_t Line(double* cx, double* cy, double x, double y) {
    const double length = std::hypot(x - *cx, y - *cy);
    std::int32_t rc = SUCCESS;
    if (length > 0 && std::isfinite(length)) {
      rc = lines_.Push(Segment{*cx, *cy, x, y, length_, length});
      length_ += length;
    }
    *cx = x;
    *cy = y;
    return rc;
  }
  TrackedList<Segment> lines_;
  double length_ = 0;
};

// Characters of one segment are one piece: the kernel shapes it as the layout measured it.
bool Continues(const LaidChar& before, const LaidChar& next) {
  return next.segment == before.segment && next.run == before.run && next.hidden == before.hidden;
}

constexpr char16_t kZeroWidthJoiner = 0x200D;
constexpr FriBidiChar kLeftToRightEmbedding = 0x202A, kRightToLeftEmbedding = 0x202B;
constexpr FriBidiChar kPopDirectional = 0x202C;
constexpr FriBidiChar kLeftToRightOverride = 0x202D, kRightToLeftOverride = 0x202E;
constexpr std::int32_t kDirectionRtl = 1;
constexpr std::int32_t kUnicodeBidiOverride = 2;

// Whether `c` joins the character after it, and the one before it (Arabic, Syriac, N'Ko...).
bool JoinsForward(char32_t c) {
  const FriBidiJoiningType type = fribidi_get_joining_type(c);
  return type == FRIBIDI_JOINING_TYPE_D || type == FRIBIDI_JOINING_TYPE_L ||
         type == FRIBIDI_JOINING_TYPE_C;
}
bool JoinsBackward(char32_t c) {
  const FriBidiJoiningType type = fribidi_get_joining_type(c);
  return type == FRIBIDI_JOINING_TYPE_D || type == FRIBIDI_JOINING_TYPE_R ||
         type == FRIBIDI_JOINING_TYPE_C;
}

// Marks, joiners and variation selectors belong to the cluster of the character before them.
bool IsClusterTail(char32_t c) {
  return fribidi_get_bidi_type(c) == FRIBIDI_TYPE_NSM || c == 0x200C || c == 0x200D ||
         (c >= 0xFE00 && c <= 0xFE0F);
}

// Characters drawn upright in a column by default: the scripts and symbols of East Asia (Han,
// kana, Hangul, Yi, Bopomofo, their punctuation and the full-width forms).
bool IsUprightInColumn(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x2FFF) ||
         (c >= 0x3000 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0xA4CF) ||
         (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE10 && c <= 0xFE1F) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE7) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The shaper's feature that gives the vertical forms of punctuation, added to a piece's.
void AddVerticalForms(char* features, std::size_t size) {
  constexpr std::string_view kVert = "vert";
  const std::size_t used = std::strlen(features);
  const std::size_t comma = used > 0 ? 1 : 0;
  if (used + comma + kVert.size() + 1 > size) return;
  if (comma) features[used] = ',';
  std::memcpy(features + used + comma, kVert.data(), kVert.size());
  features[used + comma + kVert.size()] = 0;
}

// The textLength and lengthAdjust of a text, tspan or tref; false when no length above zero is
// given (a negative one is an error, ignored).
bool TextLengthOf(const ParseContext* parse, std::int32_t index, LengthValue* length,
                  std::int32_t* adjust) {
  const std::int32_t type = parse->elementTable[index].elementType;
  if (type == kElementText) {
    const auto* r = RecordAt<TextRecord>(parse, index);
    *length = r->textLength;
    *adjust = r->lengthAdjust;
  } else if (type == kElementTspan) {
    const auto* r = RecordAt<TspanRecord>(parse, index);
    *length = r->textLength;
    *adjust = r->lengthAdjust;
  } else if (type == kElementTref) {
    const auto* r = RecordAt<TrefRecord>(parse, index);
    *length = r->textLength;
    *adjust = r->lengthAdjust;
  } else if (type == kElementTextPath) {
    const auto* r = RecordAt<TextPathRecord>(parse, index);
    *length = r->textLength;
    *adjust = r->lengthAdjust;
  } else {
    return false;
  }
  return length->value > 0 && std::isfinite(length->value);
}

constexpr std::int32_t kLengthAdjustSpacingAndGlyphs = 1;

// The whole mapping of the text's user space: the group's matrix, the use chain, the text's
// own list.
Matrix FullMapping(const BuildContext* ctx, const TransformNode* list) {
  Matrix s = UserSpaceNow(ctx);
  ComposeTransformList(list, s, &s);
  return s;
}

// Where the text after a textPath goes on: the end of the path.
struct PathEnd {
  bool found;
  double x, y;  // document space, y down
};

}  // namespace

class TextLayoutPlan::Impl {
 public:
  Impl(BuildContext* ctx, ParseContext* parse, std::int32_t textIndex)
      : ctx_(ctx),
        parse_(parse),
        textIndex_(textIndex),
        text_(RecordAt<TextRecord>(parse, textIndex)),
        vertical_(text_ && IsVerticalWritingMode(text_->block.writingMode)) {}

  [[nodiscard]] std::int32_t LayOut(std::string_view content);
  void RunStarts(std::int32_t run) { currentRun_ = run; }
  [[nodiscard]] std::int32_t ObjectAdded(const ObjectRef& ref, bool mapped) {
    return hosts_.Push(Host{currentRun_, ref, mapped});
  }
  [[nodiscard]] std::int32_t Attach(const ObjectRef& last);
  // After LayOut: the union of the glyph cells of the text's own characters (see
  // MeasureTextCells). False when it has none, or characters along a path or in a column.
  [[nodiscard]] bool CellBox(Bounds* box);

 private:
  // An object of the specified build and the run it was made for.
  struct Host {
    std::int32_t run;  // index in the text's run list
    ObjectRef ref;
    bool mapped;  // its points went through the whole mapping already
  };

  [[nodiscard]] std::int32_t AddRun(std::int32_t listIndex, std::int32_t owner,
                                    std::string_view text);
  [[nodiscard]] std::int32_t MakeRun(std::int32_t listIndex, std::int32_t owner,
                                     std::int32_t* runIndex);
  [[nodiscard]] std::int32_t MeasureCharacter(char32_t c, std::int32_t run, LaidChar* ch,
                                              bool advance = true);
  [[nodiscard]] std::int32_t LayOutChunks(std::int32_t first, std::int32_t end);
  std::int32_t FirstCharFromRun(std::int32_t listIndex, std::int32_t own) const;
  [[nodiscard]] std::int32_t ContinueAfterTextPath(std::int32_t element);
  [[nodiscard]] std::int32_t AddTextPath(std::int32_t element, PathEnd* pathEnd = nullptr);
  void BendOntoPath(const PathPolyline& path, double start, std::int32_t first, std::int32_t end);
  [[nodiscard]] std::int32_t AttachTextPaths();
  [[nodiscard]] std::int32_t RunTextOf(const ::TextRun& run, std::string_view content,
                                       svg::TrackedBlock<char>* buffer, std::string_view* text);
  [[nodiscard]] std::int32_t TrefText(std::int32_t tref, svg::TrackedBlock<char>* buffer,
                                      std::string_view* text);
  [[nodiscard]] std::int32_t AddCharacter(char32_t c, std::int32_t run);
  [[nodiscard]] std::int32_t ChooseFaceOfRun(std::int32_t runIndex, char32_t c, std::int32_t* face);
  [[nodiscard]] std::int32_t ChooseFace(LaidRun& run, const FamilyList& families, char32_t c,
                                        std::int32_t* face);
  [[nodiscard]] std::int32_t StartOf(std::int32_t element, ElementStart* start);
  void TrimTrailingSpaces();
  [[nodiscard]] std::int32_t LayOutChunk(std::int32_t first, std::int32_t end);
  [[nodiscard]] std::int32_t ChunkLevels(std::int32_t first, std::int32_t end);
  [[nodiscard]] std::int32_t KeepClustersTogether(std::int32_t first, std::int32_t end);
  void MarkSegments(std::int32_t first, std::int32_t end);
  [[nodiscard]] std::int32_t FitTextLengths(std::int32_t first, std::int32_t end);
  void FitTextLength(std::int32_t element, std::int32_t first, std::int32_t end);
  [[nodiscard]] std::int32_t ShapeItem(std::int32_t first, std::int32_t end);
  [[nodiscard]] std::int32_t ShapeUpright(std::int32_t first, std::int32_t end);
  bool DrawnUpright(const LaidChar& ch) const;
  void PlaceChunk(std::int32_t first, std::int32_t end);
  void PlaceColumn(std::int32_t first, std::int32_t end);
  bool RightToLeftText() const { return text_->block.direction == kDirectionRtl; }
  [[nodiscard]] std::int32_t PiecesOfRun(std::int32_t listIndex, const Matrix& m,
                                         TrackedList<VectorKernel::TextPiece>* pieces,
                                         TrackedList<char16_t>* texts,
                                         TrackedList<std::int32_t>* offsets);
  double BaselineShiftOf(std::int32_t element, double fontSize, double parentSize);
  // The laid-out run of a run list index, -1 when none. The text's own runs are in increasing
  // order of their indices; textPath runs follow them.
  std::int32_t RunOfListIndex(std::int32_t listIndex) const {
    std::int32_t low = 0, high = runs_.count();
    if (listIndex < 0) {
      for (std::int32_t i = 0; i < runs_.count(); ++i)
        if (runs_[i].listIndex == listIndex) return i;
      return -1;
    }
    while (low < high) {
      const std::int32_t middle = (low + high) / 2;
      const std::int32_t at = runs_[middle].listIndex;
      if (at >= 0 && at < listIndex)
        low = middle + 1;
      else
        high = middle;
    }
    return low < runs_.count() && runs_[low].listIndex == listIndex ? low : -1;
  }

  BuildContext* ctx_;
  ParseContext* parse_;
  std::int32_t textIndex_;
  TextRecord* text_;
  bool vertical_;  // laid out in a column, top to bottom
  TrackedList<LaidRun> runs_;
  TrackedList<LaidChar> chars_;
  TrackedList<ElementStart> starts_;
  TrackedList<FaceName> faces_;
  TrackedList<Host> hosts_;
  TrackedList<std::int32_t> textPathRuns_;  // runs laid along paths, which no object hosts yet
  TextObjectMaker maker_{ctx_};
  std::int32_t currentRun_ = -1;
  std::int32_t segments_ = 0;
  double penX_ = 0, penY_ = 0;
  bool lastWasSpace_ = true;  // at the start, a space is dropped as after a space
  bool onPath_ = false;       // characters of a textPath are being added
  std::int32_t nextPathRun_ = kFirstTextPathRun;
  // The family list last split, by the value it came from (the blocks stay put while the text
  // is laid out), and the faces of the last run's ASCII characters: most characters ask again.
  const char* splitFrom_ = nullptr;
  FamilyList split_;
  std::int32_t asciiFacesRun_ = -1;
  std::int32_t asciiFaces_[128] = {};  // -1: not chosen yet
};

std::int32_t TextLayoutPlan::Impl::LayOut(std::string_view content) {
  TextRunList runs;
  std::int32_t rc = CollectTextRuns(parse_, textIndex_, content, &runs);
  svg::TrackedBlock<char> buffer(kModuleName);
  for (std::int32_t i = 0; rc == SUCCESS && i < runs.count(); ++i) {
    const ::TextRun& run = runs[i];
    if (run.owner < 0) continue;  // an item whose element has no entry
    std::string_view text;
    rc = RunTextOf(run, content, &buffer, &text);
    if (rc == SUCCESS && !text.empty()) rc = AddRun(i, run.owner, text);
  }
  if (rc != SUCCESS) return rc;
  TrimTrailingSpaces();
  // The specified build drops the content of textPath children; it is laid along its path, in
  // document order where the content tells it: the text after a path goes on from its end.
  // Characters along paths come after the text's own ones in chars_ either way.
  svg::TrackedArray<TextPathPlace> places(kModuleName);
  rc = PlaceTextPaths(parse_, textIndex_, content, runs, &places);
  const std::int32_t own = chars_.count();
  std::int32_t from = 0;
  for (std::int32_t k = 0; rc == SUCCESS && k < places.count(); ++k) {
    if (places[k].beforeRun < 0) continue;
    const std::int32_t at = FirstCharFromRun(places[k].beforeRun, own);
    if (at < own) chars_[at].chunkStart = true;
    rc = LayOutChunks(from, at);
    if (rc == SUCCESS) rc = ContinueAfterTextPath(places[k].element);
    from = at;
  }
  if (rc == SUCCESS) rc = LayOutChunks(from, own);
  for (std::int32_t k = 0; rc == SUCCESS && k < places.count(); ++k)
    if (places[k].beforeRun < 0) rc = AddTextPath(places[k].element);
  return rc;
}

// The chunks of characters [first, end); `first` starts one.
std::int32_t TextLayoutPlan::Impl::LayOutChunks(std::int32_t first, std::int32_t end) {
  std::int32_t rc = SUCCESS;
  while (rc == SUCCESS && first < end) {
    std::int32_t stop = first + 1;
    while (stop < end && !chars_[stop].chunkStart) ++stop;
    rc = LayOutChunk(first, stop);
    first = stop;
  }
  return rc;
}

// The first of the text's own characters (below `own`) in runs from the run list index
// `listIndex` on; `own` when none.
std::int32_t TextLayoutPlan::Impl::FirstCharFromRun(std::int32_t listIndex,
                                                    std::int32_t own) const {
  for (std::int32_t r = 0; r < runs_.count(); ++r)
    if (runs_[r].listIndex >= listIndex) return runs_[r].firstChar < own ? runs_[r].firstChar : own;
  return own;
}

// The textPath laid along its path where it stands among the text's characters; the pen then
// stands at the path's end (mapped back into the text's user space, as the path's characters
// were placed in document space), so that the text after it goes on from there along the line,
// not along the path. Where the path lays nothing out, the pen stays.
std::int32_t TextLayoutPlan::Impl::ContinueAfterTextPath(std::int32_t element) {
  const double penX = penX_, penY = penY_;
  PathEnd end{};
  const std::int32_t rc = AddTextPath(element, &end);
  penX_ = penX;
  penY_ = penY;
  Matrix back{};
  if (rc != SUCCESS || !end.found ||
      !InvertMatrix(FullMapping(ctx_, text_->common.transform), &back))
    return rc;
  penX_ = back.a * end.x + back.c * end.y + back.e;
  penY_ = back.b * end.x + back.d * end.y + back.f;
  return rc;
}

// The decoded text of a run (a tref's: the character data of the text it names).
std::int32_t TextLayoutPlan::Impl::RunTextOf(const ::TextRun& run, std::string_view content,
                                             svg::TrackedBlock<char>* buffer,
                                             std::string_view* text) {
  *text = {};
  if (run.ownerType == kRunTref) return TrefText(run.owner, buffer, text);
  const std::string_view raw = content.substr(run.textStart, run.textLength);
  if (raw.empty() || OnlyLineBreaks(raw)) return SUCCESS;
  buffer->reset(static_cast<char*>(SVG_ALLOC(raw.size() + 1, 1)));
  if (!*buffer) return ERROR_NO_MEMORY;
  const std::size_t length = DecodeCharacterReferences(raw, buffer->get());
  *text = std::string_view(buffer->get(), length);
  return SUCCESS;
}

std::int32_t TextLayoutPlan::Impl::TrefText(std::int32_t tref, svg::TrackedBlock<char>* buffer,
                                            std::string_view* text) {
  const auto* record = RecordAt<TrefRecord>(parse_, tref);
  if (!record || !record->href) return SUCCESS;
  const std::int32_t target = FindElementById(parse_, record->href);
  if (target < 0 || parse_->elementTable[target].elementType != kElementText) return SUCCESS;
  const auto* source = RecordAt<TextRecord>(parse_, target);
  if (!source || !source->content) return SUCCESS;
  const std::string_view flattened(source->content);
  svg::TrackedBlock<char> joined(static_cast<char*>(SVG_ALLOC(flattened.size() + 1, 1)),
                                 kModuleName);
  if (!joined) return ERROR_NO_MEMORY;
  const std::int32_t length = JoinRunTexts(flattened, joined.get());
  buffer->reset(static_cast<char*>(SVG_ALLOC(static_cast<std::size_t>(length) + 1, 1)));
  if (!*buffer) return ERROR_NO_MEMORY;
  const std::size_t decoded = DecodeCharacterReferences(
      std::string_view(joined.get(), static_cast<std::size_t>(length)), buffer->get());
  *text = std::string_view(buffer->get(), decoded);
  return SUCCESS;
}

std::int32_t TextLayoutPlan::Impl::StartOf(std::int32_t element, ElementStart* start) {
  // The text itself comes first; the other elements of a chain are the newest.
  if (starts_.count() > 0 && starts_[0].element == element) {
    *start = starts_[0];
    return SUCCESS;
  }
  for (std::int32_t i = starts_.count() - 1; i > 0; --i)
    if (starts_[i].element == element) {
      *start = starts_[i];
      return SUCCESS;
    }
  *start = ElementStart{element, chars_.count(), ComputedFontSize(ctx_, parse_, element)};
  return starts_.Push(*start);
}

// The shift of the element's own baseline-shift (not one its block copied from its parent).
double TextLayoutPlan::Impl::BaselineShiftOf(std::int32_t element, double fontSize,
                                             double parentSize) {
  const PresentationBlock* block = BlockOf(parse_, element);
  if (!block) return 0;
  const BaselineShiftValue& shift = block->baselineShift;
  const std::int32_t parent = parse_->elementTable[element].parentIndex;
  const PresentationBlock* parentBlock = parent >= 0 ? BlockOf(parse_, parent) : nullptr;
  if (parentBlock && parentBlock->baselineShift.kind == shift.kind &&
      parentBlock->baselineShift.number == shift.number &&
      SameLength(parentBlock->baselineShift.length, shift.length))
    return 0;
  switch (shift.kind) {
    case kBaselineShiftSub:
    case kBaselineShiftSuper: {
      // The parent font's own offsets, where it has them.
      FamilyList families;
      SplitFamilies(parentBlock ? parentBlock->fontFamily : block->fontFamily, &families);
      VectorKernel::FontRecord font{};
      FillTextFont(parentBlock ? *parentBlock : *block, &font);
      std::memcpy(font.faceName, families.names[0], sizeof(font.faceName));
      VectorKernel::TextMetrics metrics{};
      const char16_t none = 0;
      const bool measured =
          VectorKernel::MeasureText(&none, 0, parentSize, &font, nullptr, &metrics) == SUCCESS;
      if (shift.kind == kBaselineShiftSub)
        return measured && metrics.subscriptOffset > 0 ? metrics.subscriptOffset
                                                       : kSubShift * parentSize;
      return measured && metrics.superscriptOffset > 0 ? -metrics.superscriptOffset
                                                       : -kSuperShift * parentSize;
    }
    case kBaselineShiftNumber:
      return -shift.number;
    case kBaselineShiftLength:
      if (shift.length.percent == 1) return -shift.length.value * fontSize / 100;
      return -ResolvedLengthInFont(ctx_, shift.length, kAxisVertical, fontSize);
    default:
      return 0;
  }
}

std::int32_t TextLayoutPlan::Impl::AddRun(std::int32_t listIndex, std::int32_t owner,
                                          std::string_view text) {
  // A tspan or tref that is not displayed, or is inside one, takes no room.
  for (std::int32_t e = owner; e >= 0 && e != textIndex_; e = parse_->elementTable[e].parentIndex) {
    const PresentationBlock* own = BlockOf(parse_, e);
    if (own && own->display == kDisplayNone && (own->ownGiven & kOwnDisplay)) return SUCCESS;
  }
  std::int32_t runIndex = -1;
  std::int32_t rc = MakeRun(listIndex, owner, &runIndex);
  if (rc != SUCCESS || runIndex < 0) return rc;
  const bool preserve = IsPreserve(parse_, XmlSpaceOf(parse_, owner));
  for (std::size_t at = 0; rc == SUCCESS && at < text.size();) {
    char32_t c = NextCharacter(text, &at);
    if (c == '\t' || c == '\n' || c == '\r') {
      if (!preserve) continue;  // collapsed already; a stray one is layout
      c = ' ';
    }
    if (c < 0x20 || c == 0x7F) continue;  // not drawn
    if (c == ' ' && !preserve && lastWasSpace_) continue;
    rc = AddCharacter(c, runIndex);
  }
  return rc;
}

std::int32_t TextLayoutPlan::Impl::MakeRun(std::int32_t listIndex, std::int32_t owner,
                                           std::int32_t* runIndex) {
  const PresentationBlock* block = BlockOf(parse_, owner);
  if (!block) return SUCCESS;
  LaidRun run{};
  run.listIndex = listIndex;
  run.owner = owner;
  run.chainLength = 0;
  for (std::int32_t e = owner; e >= 0 && run.chainLength < kMaxChain;
       e = parse_->elementTable[e].parentIndex) {
    run.chain[run.chainLength++] = e;
    if (e == textIndex_) break;
  }
  if (run.chain[run.chainLength - 1] != textIndex_) run.chain[run.chainLength - 1] = textIndex_;
  run.fontSize = ComputedFontSize(ctx_, parse_, owner);
  for (std::int32_t i = 0; i < run.chainLength; ++i) {
    const std::int32_t e = run.chain[i];
    const std::int32_t parent = parse_->elementTable[e].parentIndex;
    const double size = ComputedFontSize(ctx_, parse_, e);
    const double parentSize = parent >= 0 ? ComputedFontSize(ctx_, parse_, parent) : size;
    run.baselineShift += BaselineShiftOf(e, size, parentSize);
  }
  run.letterSpacing =
      ResolvedLengthInFont(ctx_, block->letterSpacing.length, kAxisHorizontal, run.fontSize);
  run.wordSpacing =
      block->wordSpacing.kind == kLengthGiven
          ? ResolvedLengthInFont(ctx_, block->wordSpacing.length, kAxisHorizontal, run.fontSize)
          : 0;
  run.anchor = block->textAnchor;
  FillTextFont(*block, &run.font);
  run.font.weight = FontWeightOf(*block, run.font.weight);
  run.font.width = FontStretchWidth(block->fontStretch);
  if (block->fontStyle == kFontStyleOblique) run.font.italic = 1;
  if (block->textDecoration == kTextDecorationLineThrough) run.font.strikeOut = 1;
  run.overline = block->textDecoration == kTextDecorationOverline;
  run.smallCaps = block->fontVariant == kFontVariantSmallCaps;
  // Features that do not fit are left to the font's defaults rather than cut in the middle.
  (void)ShaperFeatures(block->drawing, run.features, sizeof run.features);
  static_assert(sizeof run.language >= kLanguageTagChars);
  std::memcpy(run.language, block->drawing.language, kLanguageTagChars);
  // unicode-bidi is not inherited: an element opens an embedding only where it sets another
  // value or direction than its parent's block, which a child's copy repeats.
  for (std::int32_t i = run.chainLength - 1; i >= 0; --i) {
    const std::int32_t e = run.chain[i];
    const PresentationBlock* own = BlockOf(parse_, e);
    const std::int32_t parent = parse_->elementTable[e].parentIndex;
    const PresentationBlock* up = e == textIndex_ || parent < 0 ? nullptr : BlockOf(parse_, parent);
    if (!own || own->unicodeBidi == 0) continue;
    if (e == textIndex_ && own->unicodeBidi != kUnicodeBidiOverride) continue;  // the paragraph's
    if (up && up->unicodeBidi == own->unicodeBidi && up->direction == own->direction) continue;
    run.bidi[run.bidiDepth++] = e;
  }
  run.firstChar = run.endChar = chars_.count();
  const std::int32_t rc = runs_.Push(run);
  if (rc == SUCCESS) *runIndex = runs_.count() - 1;
  return rc;
}

// ChooseFace through the run's family list; within one run a character always gets one face.
std::int32_t TextLayoutPlan::Impl::ChooseFaceOfRun(std::int32_t runIndex, char32_t c,
                                                   std::int32_t* face) {
  LaidRun& run = runs_[runIndex];
  const bool ascii = c < 128;
  if (ascii && asciiFacesRun_ == runIndex && asciiFaces_[c] >= 0) {
    *face = asciiFaces_[c];
    return SUCCESS;
  }
  const char* families = BlockOf(parse_, run.owner)->fontFamily;
  if (families != splitFrom_ || !splitFrom_) {
    SplitFamilies(families, &split_);
    splitFrom_ = families;
  }
  const std::int32_t rc = ChooseFace(run, split_, c, face);
  if (rc != SUCCESS || !ascii) return rc;
  if (asciiFacesRun_ != runIndex) {
    std::fill(std::begin(asciiFaces_), std::end(asciiFaces_), -1);
    asciiFacesRun_ = runIndex;
  }
  asciiFaces_[c] = *face;
  return SUCCESS;
}

std::int32_t TextLayoutPlan::Impl::ChooseFace(LaidRun& run, const FamilyList& families, char32_t c,
                                              std::int32_t* face) {
  char16_t units[2];
  const std::size_t count = utf::EncodeUtf16(c, units);
  VectorKernel::FontRecord font = run.font;
  const char16_t* chosen = nullptr;
  const char16_t* firstAvailable = nullptr;
  for (std::int32_t i = 0; i < families.count && !chosen; ++i) {
    std::memcpy(font.faceName, families.names[i], sizeof(font.faceName));
    VectorKernel::TextMetrics metrics{};
    if (VectorKernel::MeasureText(units, static_cast<std::int32_t>(count), run.fontSize, &font,
                                  nullptr, &metrics) != SUCCESS ||
        !metrics.familyAvailable)
      continue;
    if (!firstAvailable) firstAvailable = families.names[i];
    if (metrics.missingGlyphs == 0 || c == ' ') chosen = families.names[i];
  }
  FaceName fallback{};
  if (!chosen) {
    std::memcpy(font.faceName, firstAvailable ? firstAvailable : families.names[0],
                sizeof(font.faceName));
    if (VectorKernel::FindFallbackFamily(&font, c, fallback.name) == SUCCESS)
      chosen = fallback.name;
    else
      chosen = firstAvailable ? firstAvailable : families.names[0];
  }
  for (std::int32_t i = 0; i < faces_.count(); ++i)
    if (SameFaceName(faces_[i].name, chosen)) {
      *face = i;
      return SUCCESS;
    }
  if (faces_.count() >= kMaxFaces) {
    *face = 0;
    return SUCCESS;
  }
  FaceName name{};
  std::memcpy(name.name, chosen, sizeof(name.name));
  *face = faces_.count();
  return faces_.Push(name);
}

std::int32_t TextLayoutPlan::Impl::AddCharacter(char32_t c, std::int32_t runIndex) {
  const LaidRun& run = runs_[runIndex];
  LaidChar ch{};
  ch.stretch = 1;
  std::int32_t rc = MeasureCharacter(c, runIndex, &ch, false);
  if (rc != SUCCESS) return rc;

  // Positions: for each list, the innermost element of the chain with an entry for this
  // character (by its index among that element's characters).
  const std::int32_t global = chars_.count();
  bool hasX = false, hasY = false;
  double x = 0, y = 0, dx = 0, dy = 0, rotate = 0;
  bool dxDone = false, dyDone = false, rotateDone = false;
  for (std::int32_t i = 0; i < run.chainLength; ++i) {
    // Along a path only the elements inside the text path give positions.
    if (onPath_ && run.chain[i] == textIndex_) break;
    ElementStart start{};
    rc = StartOf(run.chain[i], &start);
    if (rc != SUCCESS) return rc;
    const std::int32_t k = global - start.first;
    const ElementLists lists = ListsOf(parse_, run.chain[i]);
    if (!hasX && k < lists.x.count) {
      hasX = true;
      x = ResolvedLengthInFont(ctx_, lists.x.lengths[k], kAxisHorizontal, start.fontSize);
    }
    if (!hasY && k < lists.y.count) {
      hasY = true;
      y = ResolvedLengthInFont(ctx_, lists.y.lengths[k], kAxisVertical, start.fontSize);
    }
    if (!dxDone && lists.dx && k < lists.dx->count) {
      dxDone = true;
      dx = ResolvedLengthInFont(ctx_, lists.dx->lengths[k], kAxisHorizontal, start.fontSize);
    }
    if (!dyDone && lists.dy && k < lists.dy->count) {
      dyDone = true;
      dy = ResolvedLengthInFont(ctx_, lists.dy->lengths[k], kAxisVertical, start.fontSize);
    }
    if (!rotateDone && lists.rotate) {
      // The last value holds for the characters after it.
      rotateDone = true;
      rotate = lists.rotate->angles[k < lists.rotate->count ? k : lists.rotate->count - 1];
    }
  }
  if (onPath_) hasY = false;  // the distance along the path is x's alone
  ch.chunkStart = global == 0 || hasX || hasY;
  ch.hasX = hasX;
  ch.hasY = hasY;
  ch.givenX = x;
  ch.givenY = y;
  ch.dx = std::isfinite(dx) ? dx : 0;
  ch.dy = std::isfinite(dy) ? dy : 0;
  ch.rotate = std::isfinite(rotate) ? rotate : 0;
  ch.clusterTail =
      !ch.chunkStart && global > 0 && chars_[global - 1].run == runIndex && IsClusterTail(ch.code);
  lastWasSpace_ = c == ' ';
  rc = chars_.Push(ch);
  if (rc == SUCCESS) runs_[runIndex].endChar = chars_.count();
  return rc;
}

// Spaces at the end of the text are not drawn and do not count for its anchor.
void TextLayoutPlan::Impl::TrimTrailingSpaces() {
  std::int32_t n = chars_.count();
  while (n > 0 && chars_[n - 1].unitCount == 1 && chars_[n - 1].units[0] == u' ' &&
         !IsPreserve(parse_, XmlSpaceOf(parse_, runs_[chars_[n - 1].run].owner)))
    --n;
  chars_.Truncate(n);
  for (std::int32_t i = 0; i < runs_.count(); ++i) {
    if (runs_[i].endChar > n) runs_[i].endChar = n;
    if (runs_[i].firstChar > n) runs_[i].firstChar = n;
  }
}

// A chunk: its characters' bidi levels, then segments shaped and placed in visual order, then
// moved by the anchor of its first character's element.
std::int32_t TextLayoutPlan::Impl::LayOutChunk(std::int32_t first, std::int32_t end) {
  // A column is read top to bottom whatever its scripts' directions.
  std::int32_t rc = vertical_ ? SUCCESS : ChunkLevels(first, end);
  if (rc == SUCCESS) rc = KeepClustersTogether(first, end);
  if (rc != SUCCESS) return rc;
  for (std::int32_t i = first; i < end; ++i) {
    // A mark stands as its base does.
    chars_[i].upright = vertical_ && (chars_[i].clusterTail && i > first ? chars_[i - 1].upright
                                                                         : DrawnUpright(chars_[i]));
  }
  // Items: stretches of one run, face, size, level and orientation, each shaped as a whole.
  for (std::int32_t i = first; rc == SUCCESS && i < end;) {
    std::int32_t stop = i + 1;
    while (stop < end && chars_[stop].run == chars_[i].run && chars_[stop].face == chars_[i].face &&
           chars_[stop].scale == chars_[i].scale && chars_[stop].level == chars_[i].level &&
           chars_[stop].upright == chars_[i].upright)
      ++stop;
    rc = chars_[i].upright ? ShapeUpright(i, stop) : ShapeItem(i, stop);
    i = stop;
  }
  if (rc == SUCCESS) rc = FitTextLengths(first, end);
  if (rc != SUCCESS) return rc;
  MarkSegments(first, end);
  if (vertical_)
    PlaceColumn(first, end);
  else
    PlaceChunk(first, end);
  return rc;
}

// glyph-orientation-vertical 0 or text-orientation upright stand every character up, another
// angle or sideways turns every one; otherwise East Asian characters stand and the rest turn.
bool TextLayoutPlan::Impl::DrawnUpright(const LaidChar& ch) const {
  const PresentationBlock* block = BlockOf(parse_, runs_[ch.run].owner);
  if (block->drawing.textOrientation == kTextOrientationUpright) return true;
  if (block->drawing.textOrientation == kTextOrientationSideways) return false;
  if (block->glyphOrientationVertical.kind == kGlyphOrientationAngle)
    return block->glyphOrientationVertical.angle.value == 0;
  return IsUprightInColumn(ch.code);
}

// Upright characters of a column, each cluster measured on its own with the vertical forms:
// its advance down the column, its width and its top.
std::int32_t TextLayoutPlan::Impl::ShapeUpright(std::int32_t first, std::int32_t end) {
  const LaidRun& run = runs_[chars_[first].run];
  char features[VectorKernel::kTextFeatureChars];
  std::memcpy(features, run.features, sizeof features);
  AddVerticalForms(features, sizeof features);
  for (std::int32_t i = first; i < end;) {
    std::int32_t stop = i + 1;
    while (stop < end && chars_[stop].clusterTail) ++stop;
    char16_t units[16];
    std::int32_t count = 0;
    for (std::int32_t k = i; k < stop; ++k)
      for (std::int32_t u = 0; u < chars_[k].unitCount && count < 16; ++u)
        units[count++] = chars_[k].units[u];
    VectorKernel::FontRecord font = run.font;
    std::memcpy(font.faceName, faces_[chars_[i].face].name, sizeof(font.faceName));
    VectorKernel::TextMetrics metrics{};
    const std::int32_t rc = VectorKernel::MeasureShapedText(
        units, count, run.fontSize * chars_[i].scale, &font,
        VectorKernel::kTextPieceShaped | VectorKernel::kTextMeasureVertical, features, run.language,
        nullptr, nullptr, &metrics);
    if (rc != SUCCESS) return rc;
    for (std::int32_t k = i; k < stop; ++k) {
      chars_[k].advance = k == i ? metrics.verticalAdvance : 0;
      chars_[k].width = metrics.advance;
      chars_[k].top = metrics.verticalOrigin;
      chars_[k].clusterTail = k > i;
    }
    i = stop;
  }
  return SUCCESS;
}

// A column from the chunk's start downwards: x is its middle, dy moves along it and dx across.
// Upright clusters are centred on the middle with their tops at the pen; turned stretches put
// the middle of their font's ascent and descent on it. Then the anchor, along the column.
void TextLayoutPlan::Impl::PlaceColumn(std::int32_t first, std::int32_t end) {
  const LaidChar& lead = chars_[first];
  if (lead.hasX) penX_ = lead.givenX;
  if (lead.hasY) penY_ = lead.givenY;
  const double startY = penY_;
  for (std::int32_t begin = first; begin < end;) {
    std::int32_t stop = begin + 1;
    while (stop < end && chars_[stop].segment == chars_[begin].segment) ++stop;
    penX_ += chars_[begin].dx;
    penY_ += chars_[begin].dy;
    const LaidRun& run = runs_[chars_[begin].run];
    double middle = 0;
    if (!chars_[begin].upright) {
      VectorKernel::FontRecord font = run.font;
      std::memcpy(font.faceName, faces_[chars_[begin].face].name, sizeof(font.faceName));
      VectorKernel::TextMetrics metrics{};
      const char16_t none = 0;
      if (VectorKernel::MeasureText(&none, 0, run.fontSize * chars_[begin].scale, &font, nullptr,
                                    &metrics) == SUCCESS)
        middle = (metrics.ascent - metrics.descent) / 2;
    }
    for (std::int32_t k = begin; k < stop; ++k) {
      LaidChar& ch = chars_[k];
      // baseline-shift moves a column's glyphs across it, as it moves a line's up and down.
      const double across = penX_ - run.baselineShift;
      if (ch.upright) {
        ch.x = across - ch.width / 2;
        ch.y = penY_ + ch.top;
      } else {
        ch.x = across - middle;
        ch.y = penY_;
        ch.rotate += 90;
      }
      penY_ += ch.advance;
      if (!ch.clusterTail) penY_ += run.letterSpacing + (ch.code == ' ' ? run.wordSpacing : 0);
      penY_ += ch.extra;
    }
    begin = stop;
  }
  const std::int32_t anchor = runs_[lead.run].anchor;
  if (anchor != kTextAnchorMiddle && anchor != kTextAnchorEnd) return;
  const double length = penY_ - startY;
  const double shift = anchor == kTextAnchorEnd ? -length : -length / 2;
  for (std::int32_t i = first; i < end; ++i) chars_[i].y += shift;
}

// The levels of the Unicode bidi algorithm, with the chunk as a paragraph in the text's
// direction; elements with unicode-bidi open embeddings or overrides around their characters.
std::int32_t TextLayoutPlan::Impl::ChunkLevels(std::int32_t first, std::int32_t end) {
  bool plain = !RightToLeftText();
  for (std::int32_t i = first; plain && i < end; ++i) {
    const FriBidiCharType type = fribidi_get_bidi_type(chars_[i].code);
    plain = !FRIBIDI_IS_RTL(type) && !FRIBIDI_IS_EXPLICIT_OR_BN(type) &&
            !FRIBIDI_IS_ISOLATE(type) && runs_[chars_[i].run].bidiDepth == 0;
  }
  if (plain) {  // all left to right: no need to run the algorithm
    for (std::int32_t i = first; i < end; ++i) chars_[i].level = 0;
    return SUCCESS;
  }
  TrackedList<FriBidiChar> input;
  TrackedList<std::int32_t> charOf;  // the character of each input, -1 for a mark
  std::int32_t open[kMaxChain];
  std::int32_t depth = 0;
  std::int32_t rc = SUCCESS;
  auto push = [&](FriBidiChar c, std::int32_t at) {
    if (rc == SUCCESS) rc = input.Push(c);
    if (rc == SUCCESS) rc = charOf.Push(at);
  };
  for (std::int32_t i = first; rc == SUCCESS && i < end; ++i) {
    const LaidRun& run = runs_[chars_[i].run];
    std::int32_t common = 0;
    while (common < depth && common < run.bidiDepth && open[common] == run.bidi[common]) ++common;
    for (; depth > common; --depth) push(kPopDirectional, -1);
    for (; depth < run.bidiDepth; ++depth) {
      const PresentationBlock* block = BlockOf(parse_, run.bidi[depth]);
      const bool rtl = block->direction == kDirectionRtl;
      if (block->unicodeBidi == kUnicodeBidiOverride)
        push(rtl ? kRightToLeftOverride : kLeftToRightOverride, -1);
      else
        push(rtl ? kRightToLeftEmbedding : kLeftToRightEmbedding, -1);
      open[depth] = run.bidi[depth];
    }
    push(chars_[i].code, i);
  }
  for (; depth > 0; --depth) push(kPopDirectional, -1);
  if (rc != SUCCESS) return rc;
  const FriBidiStrIndex n = input.count();
  auto types = ItemsOf<FriBidiCharType>(n);
  auto brackets = ItemsOf<FriBidiBracketType>(n);
  auto levels = ItemsOf<FriBidiLevel>(n);
  if (!types || !brackets || !levels) return ERROR_NO_MEMORY;
  fribidi_get_bidi_types(&input[0], n, types.get());
  fribidi_get_bracket_types(&input[0], n, types.get(), brackets.get());
  FriBidiParType base = RightToLeftText() ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
  const bool done =
      fribidi_get_par_embedding_levels_ex(types.get(), brackets.get(), n, &base, levels.get()) != 0;
  for (FriBidiStrIndex k = 0; k < n; ++k)
    if (charOf[k] >= 0) chars_[charOf[k]].level = done ? levels[k] : (RightToLeftText() ? 1 : 0);
  // Joiners and other characters the algorithm removes take the level of the character before
  // them (the first one, of the one after it), so that they shape with their neighbours.
  for (std::int32_t i = first; i < end; ++i) {
    if (!FRIBIDI_IS_EXPLICIT_OR_BN(fribidi_get_bidi_type(chars_[i].code))) continue;
    if (i > first)
      chars_[i].level = chars_[i - 1].level;
    else if (i + 1 < end)
      chars_[i].level = chars_[i + 1].level;
  }
  return SUCCESS;
}

// A mark whose face is not its base's moves to the base's face when that has it; otherwise the
// base moves to the mark's (the fallback face found for the mark), so each cluster is shaped
// in one face.
std::int32_t TextLayoutPlan::Impl::KeepClustersTogether(std::int32_t first, std::int32_t end) {
  for (std::int32_t i = first + 1; i < end; ++i) {
    LaidChar& mark = chars_[i];
    if (!mark.clusterTail) continue;
    LaidChar& base = chars_[i - 1];
    if (mark.face == base.face) continue;
    VectorKernel::FontRecord font = runs_[base.run].font;
    std::memcpy(font.faceName, faces_[base.face].name, sizeof(font.faceName));
    VectorKernel::TextMetrics metrics{};
    const std::int32_t rc =
        VectorKernel::MeasureText(mark.units, mark.unitCount, 16, &font, nullptr, &metrics);
    if (rc != SUCCESS) return rc;
    if (metrics.missingGlyphs == 0 || mark.code == kZeroWidthJoiner || mark.code == 0x200C) {
      mark.face = base.face;
      continue;
    }
    // The whole cluster goes to the mark's face.
    for (std::int32_t k = i - 1; k >= first; --k) {
      chars_[k].face = mark.face;
      if (!chars_[k].clusterTail) break;
    }
  }
  return SUCCESS;
}

// Segments: the items broken, between clusters, where a character moves on its own (dx, dy,
// rotate) or spacing comes between clusters.
void TextLayoutPlan::Impl::MarkSegments(std::int32_t first, std::int32_t end) {
  for (std::int32_t i = first; i < end; ++i) {
    LaidChar& ch = chars_[i];
    ch.joinBefore = ch.joinAfter = false;
    if (i > first && ch.clusterTail) {
      LaidChar& base = chars_[i - 1];
      base.dx += ch.dx;  // a list value of a mark goes to its cluster's first glyph
      base.dy += ch.dy;
      ch.dx = ch.dy = 0;
      ch.rotate = base.rotate;
      ch.segment = base.segment;
      continue;
    }
    bool starts = i == first;
    if (!starts) {
      const LaidChar& before = chars_[i - 1];
      const LaidRun& run = runs_[ch.run];
      starts = before.run != ch.run || before.face != ch.face || before.scale != ch.scale ||
               before.level != ch.level || ch.dx != 0 || ch.dy != 0 || ch.rotate != 0 ||
               before.rotate != 0 || ch.upright || before.upright || run.letterSpacing != 0 ||
               before.extra != 0 || before.stretch != ch.stretch ||
               (run.wordSpacing != 0 && before.code == ' ');
    }
    if (!starts) {
      ch.segment = chars_[i - 1].segment;
      continue;
    }
    ch.segment = segments_++;
    // Joining continues across the break: a joiner on each side stands for the neighbour.
    if (i > first && chars_[i - 1].run == ch.run && chars_[i - 1].level == ch.level) {
      std::int32_t before = i - 1;
      while (before > first && chars_[before].clusterTail) --before;
      if (JoinsForward(chars_[before].code) && JoinsBackward(ch.code)) {
        ch.joinBefore = true;
        chars_[i - 1].joinAfter = true;
      }
    }
  }
}

// textLength of the chunk's elements, the innermost first: each fits its own characters of the
// chunk, as they stand after the fitting of the elements inside it.
std::int32_t TextLayoutPlan::Impl::FitTextLengths(std::int32_t first, std::int32_t end) {
  TrackedList<std::int32_t> elements;  // with a length, in the order of their first character
  TrackedList<std::int32_t> depths;    // steps below the text
  for (std::int32_t i = first; i < end; ++i) {
    const LaidRun& run = runs_[chars_[i].run];
    for (std::int32_t c = 0; c < run.chainLength; ++c) {
      LengthValue length{};
      std::int32_t adjust = 0;
      const std::int32_t e = run.chain[c];
      if (!TextLengthOf(parse_, e, &length, &adjust)) continue;
      bool known = false;
      for (std::int32_t k = 0; k < elements.count() && !known; ++k) known = elements[k] == e;
      if (known) continue;
      std::int32_t rc = elements.Push(e);
      if (rc == SUCCESS) rc = depths.Push(run.chainLength - 1 - c);
      if (rc != SUCCESS) return rc;
    }
  }
  for (std::int32_t depth = kMaxChain; depth >= 0; --depth)
    for (std::int32_t k = 0; k < elements.count(); ++k)
      if (depths[k] == depth) FitTextLength(elements[k], first, end);
  return SUCCESS;
}

// The element's characters of the chunk take textLength from the first one's start to the last
// one's end: `spacing` spreads the difference evenly between their clusters, `spacingAndGlyphs`
// scales glyphs and advances alike.
void TextLayoutPlan::Impl::FitTextLength(std::int32_t element, std::int32_t first,
                                         std::int32_t end) {
  auto owns = [&](std::int32_t i) {
    const LaidRun& run = runs_[chars_[i].run];
    for (std::int32_t c = 0; c < run.chainLength; ++c)
      if (run.chain[c] == element) return true;
    return false;
  };
  std::int32_t from = first;
  while (from < end && !owns(from)) ++from;
  std::int32_t to = from;
  while (to < end && owns(to)) ++to;
  if (from >= to) return;
  LengthValue length{};
  std::int32_t adjust = 0;
  (void)TextLengthOf(parse_, element, &length, &adjust);
  const double wanted =
      ResolvedLengthInFont(ctx_, length, kAxisHorizontal, ComputedFontSize(ctx_, parse_, element));
  // The natural width: advances, and spacing between the clusters (not after the last).
  double advances = 0, spacing = 0;
  std::int32_t clusters = 0;
  std::int32_t lastHead = from;
  for (std::int32_t i = from; i < to; ++i) {
    const LaidChar& ch = chars_[i];
    advances += ch.advance;
    if (ch.clusterTail) continue;
    lastHead = i;
    ++clusters;
  }
  for (std::int32_t i = from; i < to; ++i) {
    const LaidChar& ch = chars_[i];
    const LaidRun& run = runs_[ch.run];
    if (i != lastHead && !ch.clusterTail)
      spacing += ch.extra + run.letterSpacing + (ch.code == ' ' ? run.wordSpacing : 0);
  }
  if (!(wanted > 0) || !std::isfinite(wanted)) return;
  if (adjust == kLengthAdjustSpacingAndGlyphs) {
    // The glyphs take what the spacing leaves.
    const double scale = (wanted - spacing) / advances;
    if (!(scale > 0) || !std::isfinite(scale)) return;
    for (std::int32_t i = from; i < to; ++i) {
      chars_[i].advance *= scale;
      chars_[i].stretch *= scale;
    }
    return;
  }
  if (clusters < 2) return;
  const double each = (wanted - advances - spacing) / (clusters - 1);
  for (std::int32_t i = from; i < to; ++i)
    if (!chars_[i].clusterTail && i != lastHead) chars_[i].extra += each;
}

// The advances of an item's characters as the shaper gives them: each cluster's to its first
// character, none to the rest, which become cluster tails.
std::int32_t TextLayoutPlan::Impl::ShapeItem(std::int32_t first, std::int32_t end) {
  TrackedList<char16_t> units;
  TrackedList<std::int32_t> charOf;  // the character of each unit
  std::int32_t rc = SUCCESS;
  for (std::int32_t i = first; i < end; ++i)
    for (std::int32_t u = 0; rc == SUCCESS && u < chars_[i].unitCount; ++u) {
      rc = units.Push(chars_[i].units[u]);
      if (rc == SUCCESS) rc = charOf.Push(i);
    }
  if (rc != SUCCESS) return rc;
  const LaidChar& lead = chars_[first];
  const LaidRun& run = runs_[lead.run];
  VectorKernel::FontRecord font = run.font;
  std::memcpy(font.faceName, faces_[lead.face].name, sizeof(font.faceName));
  auto advances = ItemsOf<double>(units.count());
  auto starts = ItemsOf<std::uint8_t>(units.count());
  if (!advances || !starts) return ERROR_NO_MEMORY;
  VectorKernel::TextMetrics metrics{};
  const std::int32_t flags =
      VectorKernel::kTextPieceShaped | (lead.level % 2 ? VectorKernel::kTextPieceRightToLeft : 0);
  rc = VectorKernel::MeasureShapedText(&units[0], units.count(), run.fontSize * lead.scale, &font,
                                       flags, run.features, run.language, advances.get(),
                                       starts.get(), &metrics);
  if (rc != SUCCESS) return rc;
  for (std::int32_t i = first; i < end; ++i) {
    chars_[i].advance = 0;
    chars_[i].clusterTail = false;
  }
  for (std::int32_t k = 0, at = first; k < units.count(); ++k) {
    if (std::isfinite(advances[k])) chars_[charOf[k]].advance += advances[k];
    // A character's first unit tells; the first character always starts one.
    if (charOf[k] == at) {
      if (at > first && !starts[k]) chars_[at].clusterTail = true;
      ++at;
    }
  }
  return SUCCESS;
}

// Segments in visual order (rule L2: each run at a level or above reversed, from the highest
// level down to the lowest odd one), placed from the chunk's start; then the anchor.
void TextLayoutPlan::Impl::PlaceChunk(std::int32_t first, std::int32_t end) {
  const LaidChar& lead = chars_[first];
  if (lead.hasX) penX_ = lead.givenX;
  if (lead.hasY) penY_ = lead.givenY;
  // The segments' first characters, logical order, then visual.
  TrackedList<std::int32_t> order;
  std::int32_t highest = 0, lowestOdd = 127;
  for (std::int32_t i = first; i < end; ++i) {
    if (i > first && chars_[i].segment == chars_[i - 1].segment) continue;
    if (order.Push(i) != SUCCESS) return;
    highest = chars_[i].level > highest ? chars_[i].level : highest;
    if (chars_[i].level % 2 && chars_[i].level < lowestOdd) lowestOdd = chars_[i].level;
  }
  for (std::int32_t level = highest; level >= lowestOdd && level > 0; --level)
    for (std::int32_t a = 0; a < order.count();) {
      if (chars_[order[a]].level < level) {
        ++a;
        continue;
      }
      std::int32_t b = a;
      while (b + 1 < order.count() && chars_[order[b + 1]].level >= level) ++b;
      for (std::int32_t l = a, r = b; l < r; ++l, --r) {
        const std::int32_t t = order[l];
        order[l] = order[r];
        order[r] = t;
      }
      a = b + 1;
    }
  const double startX = penX_;
  double left = 0, right = 0;
  bool any = false;
  for (std::int32_t s = 0; s < order.count(); ++s) {
    const std::int32_t begin = order[s];
    std::int32_t stop = begin + 1;
    while (stop < end && chars_[stop].segment == chars_[begin].segment) ++stop;
    penX_ += chars_[begin].dx;
    penY_ += chars_[begin].dy;
    const bool rtl = chars_[begin].level % 2 != 0;
    // textLength's room follows a cluster in its reading order: on the left of one read from
    // right to left.
    double extra = 0;
    for (std::int32_t k = begin; k < stop; ++k) extra += chars_[k].extra;
    if (rtl) penX_ += extra;
    for (std::int32_t k = 0; k < stop - begin; ++k) {
      LaidChar& ch = chars_[rtl ? stop - 1 - k : begin + k];
      const LaidRun& run = runs_[ch.run];
      ch.x = penX_;
      ch.y = penY_ + run.baselineShift;
      if (!any || ch.x < left) left = ch.x;
      if (!any || ch.x + ch.advance > right) right = ch.x + ch.advance;
      any = true;
      penX_ += ch.advance;
      if (!ch.clusterTail) penX_ += run.letterSpacing + (ch.code == ' ' ? run.wordSpacing : 0);
    }
    if (!rtl) penX_ += extra;
  }
  // The width from the first character drawn on the left to the end of the last one's advance.
  std::int32_t anchor = runs_[lead.run].anchor;
  if (RightToLeftText() && anchor != kTextAnchorMiddle)
    anchor = anchor == kTextAnchorEnd ? 0 : kTextAnchorEnd;  // start and end swap sides
  if (!any || (anchor != kTextAnchorMiddle && anchor != kTextAnchorEnd)) return;
  (void)startX;
  const double width = right - left;
  const double shift = anchor == kTextAnchorEnd ? -width : -width / 2;
  for (std::int32_t i = first; i < end; ++i) chars_[i].x += shift;
}

// The character's face (through the run's family list) and advance.
std::int32_t TextLayoutPlan::Impl::MeasureCharacter(char32_t c, std::int32_t runIndex, LaidChar* ch,
                                                    bool advance) {
  LaidRun& run = runs_[runIndex];
  ch->scale = 1;
  if (run.smallCaps) {
    // The installed faces have no small capitals of their own: capitals at a smaller size
    // stand for them, as browsers draw them then.
    const char32_t capital = CapitalOf(c);
    if (capital != c) {
      c = capital;
      ch->scale = kSmallCapsScale;
    }
  }
  ch->code = c;
  ch->unitCount = static_cast<std::int32_t>(utf::EncodeUtf16(c, ch->units));
  ch->run = runIndex;
  std::int32_t rc = ChooseFaceOfRun(runIndex, c, &ch->face);
  if (rc != SUCCESS) return rc;
  if (!advance) return SUCCESS;  // the segment's shaping gives it
  VectorKernel::FontRecord font = run.font;
  std::memcpy(font.faceName, faces_[ch->face].name, sizeof(font.faceName));
  VectorKernel::TextMetrics metrics{};
  rc = VectorKernel::MeasureText(ch->units, ch->unitCount, run.fontSize * ch->scale, &font, nullptr,
                                 &metrics);
  ch->advance = metrics.advance;
  return rc;
}

// The content of the textPath `element` along the path it names: its runs (its own text, its
// tspans' and trefs') laid out as one straight line from the path's start, shaped and ordered as
// any chunk, then bent onto the path: each cluster is turned to the path's direction at the
// middle of its advance, and a cluster whose middle falls beyond the path's ends is not drawn.
// dx moves along the path, dy and baseline-shift across it, a tspan's x starts a new stretch at
// that distance. The path is taken as the document holds it (its own transforms applied), so it
// must have been built before the text.
std::int32_t TextLayoutPlan::Impl::AddTextPath(std::int32_t element, PathEnd* pathEnd) {
  const auto* record = RecordAt<TextPathRecord>(parse_, element);
  if (!record || !record->href || !record->content) return SUCCESS;
  if (vertical_) {
    // A column bent onto a path needs the vertical advances along it; left out rather than
    // drawn as a horizontal line turned into the column.
    ReportAboutEntry(parse_, element, "textPath", kDiagnosticWarning, ERROR_NOT_HANDLED,
                     "textPath in vertical text not drawn yet");
    return SUCCESS;
  }
  const std::int32_t target = FindElementById(parse_, record->href);
  if (target < 0 || parse_->elementTable[target].elementType != kElementPath) return SUCCESS;
  const std::int32_t objectId = FindObjectOfElement(ctx_, target);
  if (objectId <= 0) return SUCCESS;
  PathPolyline path;
  std::int32_t rc = path.Read(ctx_, objectId);
  if (rc != SUCCESS || path.length() <= 0) return rc;

  const std::string_view content(record->content);
  TextRunList runs;
  rc = CollectTextRuns(parse_, element, content, &runs);
  const std::int32_t first = chars_.count();
  const std::int32_t firstRun = runs_.count();
  onPath_ = true;
  lastWasSpace_ = true;
  svg::TrackedBlock<char> buffer(kModuleName);
  for (std::int32_t i = 0; rc == SUCCESS && i < runs.count(); ++i) {
    if (runs[i].owner < 0) continue;
    std::string_view text;
    rc = RunTextOf(runs[i], content, &buffer, &text);
    if (rc == SUCCESS && !text.empty()) rc = AddRun(nextPathRun_--, runs[i].owner, text);
  }
  onPath_ = false;
  if (rc != SUCCESS) return rc;
  TrimTrailingSpaces();
  const std::int32_t end = chars_.count();
  if (end == first) return SUCCESS;
  chars_[first].chunkStart = true;
  penX_ = penY_ = 0;
  for (std::int32_t from = first; rc == SUCCESS && from < end;) {
    std::int32_t stop = from + 1;
    while (stop < end && !chars_[stop].chunkStart) ++stop;
    rc = LayOutChunk(from, stop);
    from = stop;
  }
  if (rc != SUCCESS) return rc;
  const double start = record->startOffset.percent == 1
                           ? record->startOffset.value * path.length() / 100
                           : ResolvedLengthInFont(ctx_, record->startOffset, kAxisHorizontal,
                                                  runs_[chars_[first].run].fontSize);
  BendOntoPath(path, start, first, end);
  // The text after the path goes on from the path's end, wherever its own characters stopped.
  double tx = 0, ty = 0;
  if (pathEnd) pathEnd->found = path.At(path.length(), &pathEnd->x, &pathEnd->y, &tx, &ty);
  for (std::int32_t r = firstRun; rc == SUCCESS && r < runs_.count(); ++r)
    if (runs_[r].endChar > runs_[r].firstChar) rc = textPathRuns_.Push(r);
  return rc;
}

// The characters [first, end), laid out along a straight line from (0, 0), moved onto the path
// cluster by cluster; each cluster is a piece of its own, with joiners where it joins a
// neighbour (Arabic keeps its joined forms, as the whole line was shaped).
void TextLayoutPlan::Impl::BendOntoPath(const PathPolyline& path, double start, std::int32_t first,
                                        std::int32_t end) {
  for (std::int32_t i = first; i < end;) {
    std::int32_t stop = i + 1;
    while (stop < end && chars_[stop].clusterTail && chars_[stop].run == chars_[i].run) ++stop;
    double left = chars_[i].x, advance = 0;
    for (std::int32_t k = i; k < stop; ++k) {
      left = chars_[k].x < left ? chars_[k].x : left;
      advance += chars_[k].advance;
    }
    const double across = chars_[i].y;
    const double middle = start + left + advance / 2;
    double px = 0, py = 0, tx = 1, ty = 0;
    const bool on = path.At(middle, &px, &py, &tx, &ty);
    const double angle = std::atan2(ty, tx) * 180 / 3.14159265358979323846;
    const std::int32_t segment = segments_++;
    for (std::int32_t k = i; k < stop; ++k) {
      LaidChar& ch = chars_[k];
      ch.hidden = !on;
      // Across the path: the normal on the side y grows to when the path runs along x.
      ch.x = px - tx * advance / 2 - ty * across;
      ch.y = py - ty * advance / 2 + tx * across;
      ch.rotate += angle;
      if (ch.rotate == 0) ch.rotate = 1e-300;  // each cluster a piece of its own
      ch.segment = segment;
      ch.joinBefore = ch.joinAfter = false;
    }
    if (i > first && chars_[i - 1].level == chars_[i].level) {
      std::int32_t before = i - 1;
      while (before > first && chars_[before].clusterTail) --before;
      if (JoinsForward(chars_[before].code) && JoinsBackward(chars_[i].code)) {
        chars_[i].joinBefore = true;
        chars_[i - 1].joinAfter = true;
      }
    }
    i = stop;
  }
}

// Objects of their own for the characters laid along paths.
std::int32_t TextLayoutPlan::Impl::AttachTextPaths() {
  TrackedList<VectorKernel::TextPiece> pieces;
  TrackedList<char16_t> texts;
  TrackedList<std::int32_t> offsets;
  for (std::int32_t k = 0; k < textPathRuns_.count(); ++k) {
    const LaidRun& run = runs_[textPathRuns_[k]];
    pieces.Truncate(0);
    texts.Truncate(0);
    offsets.Truncate(0);
    // The characters were placed in document space already (turned back to y down).
    std::int32_t rc = PiecesOfRun(run.listIndex, kIdentityMatrix, &pieces, &texts, &offsets);
    if (rc != SUCCESS) return rc;
    if (pieces.count() == 0) continue;
    rc = texts.Push(0);  // the record's text: all of the run's characters
    if (rc != SUCCESS) return rc;
    for (std::int32_t i = 0; i < pieces.count(); ++i) pieces[i].text = &texts[offsets[i]];
    rc = ResolveProperties(ctx_, parse_, run.owner);
    if (rc != SUCCESS) return rc;
    ObjectRef ref{};
    const double x = pieces[0].matrix[4], y = ctx_->flip - pieces[0].matrix[5];
    rc = maker_.MakeUnplaced(*BlockOf(parse_, run.owner), &texts[0], x, y, run.fontSize, &ref);
    if (rc == SUCCESS && ref.objectId != 0)
      rc = VectorKernel::SetObjectTextPieces(ctx_->document, &ref, &pieces[0], pieces.count());
    if (rc != SUCCESS) return rc;
  }
  return SUCCESS;
}

// The pieces of the run at `listIndex` of the run list, their spaces mapped by `m` (user space,
// y down, to the space the object's records are in, y down).
std::int32_t TextLayoutPlan::Impl::PiecesOfRun(std::int32_t listIndex, const Matrix& m,
                                               TrackedList<VectorKernel::TextPiece>* pieces,
                                               TrackedList<char16_t>* texts,
                                               TrackedList<std::int32_t>* offsets) {
  const std::int32_t runIndex = RunOfListIndex(listIndex);
  if (runIndex < 0) return SUCCESS;
  const LaidRun& run = runs_[runIndex];
  for (std::int32_t i = run.firstChar; i < run.endChar;) {
    std::int32_t stop = i + 1;
    while (stop < run.endChar && Continues(chars_[stop - 1], chars_[stop])) ++stop;
    if (chars_[i].hidden) {
      i = stop;
      continue;
    }
    bool blank = true;
    const std::int32_t start = texts->count();
    std::int32_t rc = chars_[i].joinBefore ? texts->Push(kZeroWidthJoiner) : SUCCESS;
    // The piece starts at its leftmost character: the last one of a right-to-left stretch.
    const LaidChar& origin = chars_[i].level % 2 != 0 ? chars_[stop - 1] : chars_[i];
    for (std::int32_t k = i; rc == SUCCESS && k < stop; ++k) {
      for (std::int32_t u = 0; rc == SUCCESS && u < chars_[k].unitCount; ++u)
        rc = texts->Push(chars_[k].units[u]);
      if (!(chars_[k].unitCount == 1 && chars_[k].units[0] == u' ')) blank = false;
    }
    if (rc != SUCCESS) return rc;
    if (blank) {
      texts->Truncate(start);
      i = stop;
      continue;
    }
    if (chars_[stop - 1].joinAfter) rc = texts->Push(kZeroWidthJoiner);
    if (rc != SUCCESS) return rc;
    VectorKernel::TextPiece piece{};
    piece.length = texts->count() - start;
    const bool rtl = chars_[i].level % 2 != 0;
    piece.flags = VectorKernel::kTextPieceShaped | VectorKernel::kTextPieceKerned |
                  (rtl ? VectorKernel::kTextPieceRightToLeft : 0) |
                  (chars_[i].upright ? VectorKernel::kTextPieceUpright : 0) |
                  (run.overline ? VectorKernel::kTextPieceOverline : 0);
    std::memcpy(piece.features, run.features, sizeof(piece.features));
    if (chars_[i].upright) AddVerticalForms(piece.features, sizeof(piece.features));
    std::memcpy(piece.language, run.language, sizeof(piece.language));
    rc = offsets->Push(start);  // where its text begins, until the texts stop growing
    if (rc != SUCCESS) return rc;
    piece.height = run.fontSize * chars_[i].scale;
    piece.font = run.font;
    std::memcpy(piece.font.faceName, faces_[chars_[i].face].name, sizeof(piece.font.faceName));
    // Piece space (baseline along x, y up) to user space (y down): at the origin, turned
    // clockwise by the rotation, y flipped; then `m`, then turned over into document space.
    const double radians = chars_[i].rotate * 3.14159265358979323846 / 180;
    const double stretch = chars_[i].stretch;
    const Matrix local{stretch * std::cos(radians),
                       stretch * std::sin(radians),
                       std::sin(radians),
                       -std::cos(radians),
                       origin.x,
                       origin.y};
    const Matrix user = MultiplyMatrix(m, local);
    const double flip = ctx_->flip;
    const double values[6] = {user.a, -user.b, user.c, -user.d, user.e, flip - user.f};
    std::memcpy(piece.matrix, values, sizeof values);
    bool finite = std::isfinite(piece.height);
    for (double v : values) finite = finite && std::isfinite(v);
    if (!finite) {  // positions beyond any drawing: the piece is left out
      texts->Truncate(start);
      offsets->Truncate(offsets->count() - 1);
      i = stop;
      continue;
    }
    rc = pieces->Push(piece);
    if (rc != SUCCESS) return rc;
    i = stop;
  }
  return SUCCESS;
}

std::int32_t TextLayoutPlan::Impl::Attach(const ObjectRef& last) {
  const Matrix full = FullMapping(ctx_, text_->common.transform);
  // What the specified build already gave the last object's position: the group's matrix and a
  // leading matrix of the list (both translations then); the driver applies the rest.

  const TransformNode* list = text_->common.transform;
  Matrix beforeDriver = ScopeMatrixNow(ctx_);
  if (list && list->type == kTransformMatrix)
    beforeDriver = MultiplyMatrix(beforeDriver, NodeMatrix(*list));
  TrackedList<VectorKernel::TextPiece> pieces;
  TrackedList<char16_t> texts;
  TrackedList<std::int32_t> offsets;
  for (std::int32_t h = 0; h < hosts_.count(); ++h) {
    const Host& host = hosts_[h];
    pieces.Truncate(0);
    texts.Truncate(0);
    offsets.Truncate(0);
    const bool firstOfRun = h == 0 || hosts_[h - 1].run != host.run;
    // The driver maps the last object by the text's list and the use chain after the build,
    // pieces and all, unless the mapping went into its points already.
    const bool transformedLater = !host.mapped && host.ref.objectId == last.objectId;
    std::int32_t rc = SUCCESS;
    if (firstOfRun)
      rc = PiecesOfRun(host.run, transformedLater ? beforeDriver : full, &pieces, &texts, &offsets);
    if (rc != SUCCESS) return rc;
    for (std::int32_t i = 0; i < pieces.count(); ++i) {
      pieces[i].text = &texts[offsets[i]];
    }
    rc = VectorKernel::SetObjectTextPieces(ctx_->document, &host.ref,
                                           pieces.count() ? &pieces[0] : nullptr, pieces.count());
    if (rc != SUCCESS) return rc;
  }
  return AttachTextPaths();
}

bool TextLayoutPlan::Impl::CellBox(Bounds* box) {
  *box = Bounds{};
  if (vertical_ || textPathRuns_.count() > 0) return false;
  std::int32_t metricsRun = -1, metricsFace = -1;
  double metricsScale = 0;
  VectorKernel::TextMetrics metrics{};
  for (std::int32_t i = 0; i < chars_.count(); ++i) {
    const LaidChar& ch = chars_[i];
    if (ch.hidden) continue;
    const LaidRun& run = runs_[ch.run];
    // A cell's height is its face's ascent and descent, the same for every character of it.
    if (ch.run != metricsRun || ch.face != metricsFace || ch.scale != metricsScale) {
      VectorKernel::FontRecord font = run.font;
      std::memcpy(font.faceName, faces_[ch.face].name, sizeof(font.faceName));
      metrics = VectorKernel::TextMetrics{};
      const char16_t space = u' ';
      if (VectorKernel::MeasureText(&space, 1, run.fontSize * ch.scale, &font, nullptr, &metrics) !=
          SUCCESS)
        return false;
      metricsRun = ch.run;
      metricsFace = ch.face;
      metricsScale = ch.scale;
    }
    // The cell on the baseline, turned clockwise about the character's origin.
    const double radians = ch.rotate * 3.14159265358979323846 / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    const double xs[2] = {0, ch.advance}, ys[2] = {-metrics.ascent, metrics.descent};
    for (double x : xs)
      for (double y : ys) box->Add(ch.x + c * x - s * y, ch.y + s * x + c * y);
  }
  return !box->empty && std::isfinite(box->minX) && std::isfinite(box->minY) &&
         std::isfinite(box->maxX) && std::isfinite(box->maxY);
}

std::int32_t MeasureTextCells(BuildContext* ctx, ParseContext* parse, std::int32_t textIndex,
                              Bounds* box, bool* measured) {
  *measured = false;
  if (!UsesTextLayout(ctx, parse, textIndex)) return SUCCESS;
  const auto* text = RecordAt<TextRecord>(parse, textIndex);
  if (!text->content || text->content[0] == '\0') return SUCCESS;
  TextLayoutPlan::Impl plan(ctx, parse, textIndex);
  const std::int32_t rc = plan.LayOut(text->content);
  if (rc == SUCCESS) *measured = plan.CellBox(box);
  return rc;
}

double ComputedFontSize(BuildContext* ctx, const ParseContext* parse, std::int32_t index) {
  // The chain up to the root, then resolved downwards.
  std::int32_t chain[64];
  std::int32_t n = 0;
  for (std::int32_t e = index; e >= 0 && n < 64; e = parse->elementTable[e].parentIndex)
    if (BlockOf(parse, e)) chain[n++] = e;
  double size = kDefaultFontSize;
  const PresentationBlock* previous = nullptr;
  for (std::int32_t i = n - 1; i >= 0; --i) {
    const PresentationBlock* block = BlockOf(parse, chain[i]);
    const LengthValue& own = block->fontSize;
    // The copy of the parent's value is not resolved again.
    if (previous && SameLength(own, previous->fontSize) &&
        block->fontSizeKeyword == previous->fontSizeKeyword)
      continue;
    previous = block;
    double value = 0;
    if (block->fontSizeKeyword == kFontSizeLarger)
      value = size * kFontSizeStep;
    else if (block->fontSizeKeyword == kFontSizeSmaller)
      value = size / kFontSizeStep;
    else if (block->fontSizeKeyword > 0)
      value = kAbsoluteFontSizes[block->fontSizeKeyword - 1];
    else if (own.percent == 1)
      value = own.value * size / 100;
    else
      value = ResolvedLengthInFont(ctx, own, kAxisVertical, size);
    if (std::isfinite(value) && value >= 0) size = value;
  }
  return size;
}

bool UsesTextLayout(const BuildContext* ctx, const ParseContext* parse, std::int32_t textIndex) {
  if (!ctx->full || !parse || textIndex < 0 || textIndex >= parse->elementCount) return false;
  const auto* text = RecordAt<TextRecord>(parse, textIndex);
  return text != nullptr;
}

TextLayoutPlan::TextLayoutPlan(BuildContext* ctx, ParseContext* parse, std::int32_t textIndex)
    : impl_(static_cast<Impl*>(SVG_ALLOC(1, sizeof(Impl)))) {
  if (impl_) new (impl_) Impl(ctx, parse, textIndex);
}

TextLayoutPlan::~TextLayoutPlan() {
  if (!impl_) return;
  impl_->~Impl();
  SVG_FREE(impl_);
}

std::int32_t TextLayoutPlan::LayOut(std::string_view content) {
  return impl_ ? impl_->LayOut(content) : ERROR_NO_MEMORY;
}

void TextLayoutPlan::RunStarts(std::int32_t run) {
  if (impl_) impl_->RunStarts(run);
}

std::int32_t TextLayoutPlan::ObjectAdded(const ObjectRef& ref, bool mapped) {
  return impl_ ? impl_->ObjectAdded(ref, mapped) : ERROR_NO_MEMORY;
}

std::int32_t TextLayoutPlan::Attach(const ObjectRef& last) {
  return impl_ ? impl_->Attach(last) : ERROR_NO_MEMORY;
}
