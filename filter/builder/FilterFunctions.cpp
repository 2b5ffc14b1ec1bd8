// Filter functions (see FilterFunctions.h).
#include "builder/FilterFunctions.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <string_view>

#include "Ascii.h"
#include "builder/Paint.h"
#include "grammar/Color.h"
#include "grammar/Values.h"
#include "read/Reading.h"

namespace {

namespace vk = VectorKernel;

struct Named {
  std::string_view name;
  FilterFunctionKind kind;
  double fallback;  // the amount of an empty argument
  bool atMostOne;   // amounts above 1 act as 1
};

// Functions that take a single number or percentage. The ones that read an angle or lengths,
// hue-rotate, blur and drop-shadow, are matched by name in ReadFunction instead. The three rows
// without the cap may pass 1 to strengthen the effect.
constexpr Named kAmountFunctions[] = {
    {"grayscale", FilterFunctionKind::kGrayscale, 1, true},
    {"sepia", FilterFunctionKind::kSepia, 1, true},
    {"saturate", FilterFunctionKind::kSaturate, 1, false},
    {"invert", FilterFunctionKind::kInvert, 1, true},
    {"opacity", FilterFunctionKind::kOpacity, 1, true},
    {"brightness", FilterFunctionKind::kBrightness, 1, false},
    {"contrast", FilterFunctionKind::kContrast, 1, false},
};

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && ascii::IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && ascii::IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A number at the start of `s`, read as C reads it in any locale; the rest is left in `s`.
bool LeadingNumber(std::string_view* s, double* out) {
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over first.
  const char* begin = s->data() + (!s->empty() && s->front() == '+' ? 1 : 0);
  const auto [next, ec] = std::from_chars(begin, s->data() + s->size(), *out);
  // from_chars also reads "inf" and "nan" as numbers, hence the finiteness test. On failure `s` is
  // left as it was.
  if (ec != std::errc() || !std::isfinite(*out)) return false;
  // Counting from s->data() rather than `begin` removes the skipped plus along with the digits.
  s->remove_prefix(static_cast<std::size_t>(next - s->data()));
  return true;
}

// A number or percentage, none negative; an empty argument takes the function's default.
bool ReadAmount(std::string_view arg, const Named& f, double* out) {
  arg = Trimmed(arg);
  if (arg.empty()) {
    *out = f.fallback;
    return true;
  }
  double value = 0;
  if (!LeadingNumber(&arg, &value)) return false;
  // The sign must touch the number: "50%" gives 0.5, while "50 %" leaves " %" behind and is
  // refused.
  if (arg == "%") {
    value /= 100;
  } else if (!arg.empty()) {
    return false;
  }
  if (value < 0) return false;
  *out = f.atMostOne && value > 1 ? 1 : value;
  return true;
}

// An angle in degrees: deg, grad, rad, turn, or a bare number (0 written plainly).
bool ReadDegrees(std::string_view arg, double* out) {
  arg = Trimmed(arg);
  *out = 0;
  if (arg.empty()) return true;
  double value = 0;
  if (!LeadingNumber(&arg, &value)) return false;
  // The empty unit matches when nothing follows the number, so a bare 90 is 90 degrees; 0.5turn
  // gives 180 and 100grad gives 90.
  constexpr struct {
    std::string_view unit;
    double degrees;
  } kUnits[] = {{"", 1}, {"deg", 1}, {"grad", 0.9}, {"rad", 180 / std::numbers::pi}, {"turn", 360}};
  for (const auto& u : kUnits) {
    if (ascii::EqualsIgnoringCase(arg, u.unit)) {
      *out = value * u.degrees;
      return true;
    }
  }
  return false;
}

// A length in user units; percentages are not lengths here.
bool ReadLength(BuildContext* ctx, std::string_view arg, std::int32_t axis, double* out) {
  arg = Trimmed(arg);
  char text[64];
  // `arg` is a slice of the whole property with no terminator of its own, so it is copied into
  // `text`. One byte is kept for the terminator, which limits a length to 63 characters.
  if (arg.empty() || arg.size() >= sizeof text) return false;
  std::memcpy(text, arg.data(), arg.size());
  text[arg.size()] = '\0';
  LengthValue length{};
  if (ParseLength(text, &length) != SUCCESS || length.percent == 1) return false;
  *out = ctx ? FullDrawingUserLength(ctx, length, axis, kPercentPerAxis) : length.value;
  return true;
}

// The pieces of `arg` between spaces, parentheses kept whole (rgb(0, 0, 0) is one piece).
std::int32_t SplitPieces(std::string_view arg, std::string_view* out, std::int32_t capacity) {
  std::int32_t count = 0;
  std::size_t i = 0;
  while (i < arg.size()) {
    while (i < arg.size() && ascii::IsSpace(arg[i])) ++i;
    if (i >= arg.size()) break;
    const std::size_t start = i;
    std::int32_t depth = 0;
    // Inside parentheses spaces don't end a piece. ReadFilterFunctions passes on only balanced
    // arguments, so `depth` neither drops below zero nor stays open at the end.
    while (i < arg.size() && (depth > 0 || !ascii::IsSpace(arg[i]))) {
      depth += arg[i] == '(' ? 1 : arg[i] == ')' ? -1 : 0;
      ++i;
    }
    // One more than the capacity signals too many pieces, without writing past `out`.
    if (count >= capacity) return capacity + 1;
    out[count++] = arg.substr(start, i - start);
  }
  return count;
}

// Paint values hold transparency and the flood holds opacity, so both branches store one minus the
// transparency. `out` is written only on success, so a failed read keeps the default the caller
// put there.
bool ReadShadowColour(const PresentationBlock& b, std::string_view piece,
                      vk::FilterFloodParams* out) {
  if (ascii::EqualsIgnoringCase(piece, "currentColor")) {
    out->colour = ColourOfColorProperty(&b.color);
    out->opacity = 1 - b.color.transparency;
    return true;
  }
  char text[128];
  if (piece.size() >= sizeof text) return false;
  std::memcpy(text, piece.data(), piece.size());
  text[piece.size()] = '\0';
  PaintValue paint{};
  const bool read = ParseColor(text, &paint) == SUCCESS;
  if (read) {
    out->colour = ColourOfColorProperty(&paint);
    out->opacity = 1 - paint.transparency;
  }
  // Reached on failure as well as success; zeroing `paint` at the start gives this call defined
  // fields even if the parse filled in nothing.
  FreePaintValue(&paint);
  return read;
}

// drop-shadow(dx dy [deviation] [colour]), the colour before or after the lengths; the colour
// is the element's color by default.
bool ReadDropShadow(BuildContext* ctx, const PresentationBlock& b, std::string_view arg,
                    FilterFunction* out) {
  std::string_view pieces[5];
  // Three lengths and one colour make four pieces at most; a fifth comes back as a count of 5 and
  // refuses the function.
  const std::int32_t count = SplitPieces(arg, pieces, 4);
  if (count > 4) return false;
  // Set before the loop so that a colour piece, if there is one, replaces the default.
  out->shadow = vk::FilterFloodParams{ColourOfColorProperty(&b.color), 0, 1 - b.color.transparency};
  double lengths[3] = {0, 0, 0};
  std::int32_t lengthCount = 0;
  bool colourGiven = false;
  bool colourAmongLengths = false;  // given after a length: no length may follow
  for (std::int32_t i = 0; i < count; ++i) {
    // SplitPieces never yields an empty piece, so front() is valid. The first character alone
    // decides: a digit, sign or point means a length, anything else is tried as a colour.
    const char first = pieces[i].front();
    const bool number = ascii::IsDigit(first) || first == '-' || first == '+' || first == '.';
    if (number) {
      // The colour comes before or after all the lengths, not among them.
      if (lengthCount >= 3 || colourAmongLengths) return false;
      // Only the second length, dy, resolves on the vertical axis; dx and the deviation use the
      // horizontal one.
      if (!ReadLength(ctx, pieces[i], lengthCount == 1 ? kAxisVertical : kAxisHorizontal,
                      &lengths[lengthCount]))
        return false;
      ++lengthCount;
    } else {
      if (colourGiven || !ReadShadowColour(b, pieces[i], &out->shadow)) return false;
      colourGiven = true;
      // "red 2 3" and "2 3 red" both pass. In "2 red 3" the colour sets this flag and the 3 is
      // then refused.
      colourAmongLengths = lengthCount > 0;
    }
  }
  // Both offsets are required and may be negative; the deviation is optional, stays 0 when absent,
  // and may not be negative.
  if (lengthCount < 2 || lengths[2] < 0) return false;
  out->dx = lengths[0];
  out->dy = lengths[1];
  out->deviation = lengths[2];
  return true;
}

// Picks the reader that fits the name and fails on an unknown one. The record is cleared first, so
// fields a function doesn't use are zero, and an empty blur() keeps a deviation of 0.
bool ReadFunction(BuildContext* ctx, const PresentationBlock& b, std::string_view name,
                  std::string_view arg, FilterFunction* out) {
  *out = FilterFunction{};
  for (const Named& f : kAmountFunctions) {
    if (!ascii::EqualsIgnoringCase(name, f.name)) continue;
    out->kind = f.kind;
    return ReadAmount(arg, f, &out->amount);
  }
  if (ascii::EqualsIgnoringCase(name, "hue-rotate")) {
    out->kind = FilterFunctionKind::kHueRotate;
    return ReadDegrees(arg, &out->amount);
  }
  if (ascii::EqualsIgnoringCase(name, "blur")) {
    out->kind = FilterFunctionKind::kBlur;
    if (Trimmed(arg).empty()) return true;
    return ReadLength(ctx, arg, kAxisHorizontal, &out->deviation) && out->deviation >= 0;
  }
  if (ascii::EqualsIgnoringCase(name, "drop-shadow")) {
    out->kind = FilterFunctionKind::kDropShadow;
    return ReadDropShadow(ctx, b, arg, out);
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Primitives

void ColourMatrix(const double (&rows)[3][3], vk::FilterPrimitive* p) {
  p->kind = vk::kFilterColorMatrix;
  p->colorMatrix.type = vk::kColorMatrixMatrix;
  // The values are rows of five, so row r, column c sits at r * 5 + c. The entries not written
  // here rely on the caller having zeroed the primitive.
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t c = 0; c < 3; ++c) p->colorMatrix.values[r * 5 + c] = rows[r][c];
  // Row 3, column 3: alpha passes through unchanged. Left at zero, it would make the result fully
  // transparent.
  p->colorMatrix.values[18] = 1;
}

// Grayscale and saturate share the luminance weights: `keep` of the colour stays as it is.
void LuminanceMatrix(double keep, vk::FilterPrimitive* p) {
  // The weights add up to 1, so greys are unchanged at any `keep`. At 0 all rows equal the weights
  // and give one grey; at 1 the matrix is the identity. With 0.5 the first row is 0.6063, 0.3576,
  // 0.0361.
  const double w[3] = {0.2126, 0.7152, 0.0722};
  double rows[3][3];
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t c = 0; c < 3; ++c) rows[r][c] = w[c] + ((r == c ? 1 : 0) - w[c]) * keep;
  ColourMatrix(rows, p);
}

// Blends from the identity at amount 0 to the full sepia table at 1. At 0.5 the first entry is
// 0.393 + 0.607 * 0.5 = 0.6965.
void SepiaMatrix(double amount, vk::FilterPrimitive* p) {
  const double full[3][3] = {{0.393, 0.769, 0.189}, {0.349, 0.686, 0.168}, {0.272, 0.534, 0.131}};
  const double keep = 1 - amount;
  double rows[3][3];
  for (std::int32_t r = 0; r < 3; ++r)
    for (std::int32_t c = 0; c < 3; ++c)
      rows[r][c] = full[r][c] + ((r == c ? 1 : 0) - full[r][c]) * keep;
  ColourMatrix(rows, p);
}

vk::FilterTransferFunction Linear(double slope, double intercept) {
  vk::FilterTransferFunction f{};
  f.type = vk::kTransferLinear;
  f.slope = slope;
  f.intercept = intercept;
  return f;
}

// Keeps a pointer to `values`, not a copy, so the array must outlive the primitive; a local array
// would leave it dangling.
vk::FilterTransferFunction Table(const double (&values)[2]) {
  vk::FilterTransferFunction f{};
  f.type = vk::kTransferTable;
  f.tableCount = 2;
  f.tableValues = values;
  return f;
}

void ColourTransfer(const vk::FilterTransferFunction& f, vk::FilterPrimitive* p) {
  p->kind = vk::kFilterComponentTransfer;
  p->transfer.r = p->transfer.g = p->transfer.b = f;
}

// Fills in only the fields its kind needs, so `p` must arrive zeroed. `table` is this function's
// own slot in the caller's tables, used by invert and opacity.
void Primitive(const FilterFunction& f, double (&table)[2], vk::FilterPrimitive* p) {
  const double a = f.amount;
  switch (f.kind) {
    case FilterFunctionKind::kBlur:
      p->kind = vk::kFilterGaussianBlur;
      p->blur.deviationX = p->blur.deviationY = f.deviation;
      p->blur.edgeMode = vk::kFilterEdgeNone;
      break;
    case FilterFunctionKind::kDropShadow:
      p->kind = vk::kFilterDropShadow;
      p->dropShadow.dx = f.dx;
      p->dropShadow.dy = f.dy;
      p->dropShadow.deviationX = p->dropShadow.deviationY = f.deviation;
      p->dropShadow.flood = f.shadow;
      break;
    case FilterFunctionKind::kGrayscale:
      // Grayscale is the reverse of saturate: grayscale(1) and saturate(0) build the same matrix.
      LuminanceMatrix(1 - a, p);
      break;
    case FilterFunctionKind::kSaturate:
      LuminanceMatrix(a, p);
      break;
    case FilterFunctionKind::kSepia:
      SepiaMatrix(a, p);
      break;
    case FilterFunctionKind::kHueRotate:
      p->kind = vk::kFilterColorMatrix;
      p->colorMatrix.type = vk::kColorMatrixHueRotate;
      p->colorMatrix.values[0] = a;
      break;
    case FilterFunctionKind::kInvert:
      // The two entries are the outputs for inputs 0 and 1. An amount of 1 swaps the ends, 0.25
      // maps them to 0.25 and 0.75, and 0.5 turns every input into 0.5.
      table[0] = a;
      table[1] = 1 - a;
      ColourTransfer(Table(table), p);
      break;
    case FilterFunctionKind::kOpacity:
      table[0] = 0;
      table[1] = a;
      p->kind = vk::kFilterComponentTransfer;
      p->transfer.a = Table(table);
      break;
    case FilterFunctionKind::kBrightness:
      ColourTransfer(Linear(a, 0), p);
      break;
    case FilterFunctionKind::kContrast:
      // The intercept holds mid-grey still: for an amount of 2 it is -0.5, so 0.5 stays 0.5 and
      // 0.75 becomes 1.
      ColourTransfer(Linear(a, 0.5 - 0.5 * a), p);
      break;
  }
}

}  // namespace

bool ReadFilterFunctions(BuildContext* ctx, const ParseContext* parse, const PresentationBlock& b,
                         FilterFunctionList* out) {
  // A list that fails partway still counts the functions read before the fault, so callers must go
  // by the return value, not by `count`.
  out->count = 0;
  if (!b.filter) return false;
  // The build runs after the reading: colours (rgba(), #rrggbbaa) are read as the reading read.
  const LenientValueGrammar values(IsLenient(parse));
  std::string_view text = Trimmed(b.filter);
  while (!text.empty()) {
    std::size_t open = 0;
    while (open < text.size() && (ascii::IsLetter(text[open]) || text[open] == '-')) ++open;
    // The parenthesis must follow the name directly. "none" stops here for want of one; "url(#a)"
    // gets past and fails in ReadFunction as an unknown name.
    if (open == 0 || open >= text.size() || text[open] != '(') return false;
    std::size_t close = open + 1;
    // Counting depth from the opening parenthesis finds the matching one, so the inner close of
    // drop-shadow(0 0 rgb(0, 0, 0)) doesn't end the argument.
    for (std::int32_t depth = 1; close < text.size(); ++close) {
      depth += text[close] == '(' ? 1 : text[close] == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    // `close` reaches the end of the text when the parenthesis is never closed. The count is
    // tested before the next item is written, keeping it within the array.
    if (close >= text.size() || out->count >= kMaxFilterFunctions) return false;
    if (!ReadFunction(ctx, b, text.substr(0, open), text.substr(open + 1, close - open - 1),
                      &out->items[out->count]))
      return false;
    // Counted only once read in full, so a half-filled item is never part of the list.
    ++out->count;
    text = Trimmed(text.substr(close + 1));
  }
  // Text of nothing but spaces skips the loop and is no list.
  return out->count > 0;
}

// `out` must have room for `list.count` primitives. Each function gets its own table slot, so two
// inverts in one list don't overwrite each other's values.
void FilterFunctionPrimitives(const FilterFunctionList& list, FilterFunctionTables* tables,
                              vk::FilterPrimitive* out) {
  for (std::int32_t i = 0; i < list.count; ++i) {
    vk::FilterPrimitive& p = out[i];
    std::memset(&p, 0, sizeof p);
    // The functions work on the colours as they are, not in linear light.
    p.colorInterpolation = vk::kFilterSRGB;
    // Taking the previous result as input is what chains the functions in the order written.
    p.in = vk::kFilterInPrevious;
    p.in2 = vk::kFilterInPrevious;
    Primitive(list.items[i], tables->values[i], &p);
  }
}
