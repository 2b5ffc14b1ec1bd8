#pragma once
// A growable text buffer for the SVG writer, with the markup emitters that fix the look of every
// line it writes: one tab per element level, CR LF line ends, attributes written as name="value"
// followed by one space, numbers with "%g".
#include <cstddef>
#include <cstdint>

namespace svg {

class OutputBuffer {
 public:
  static constexpr std::int32_t kDefaultInitialSize = 1024;
  static constexpr std::int32_t kDefaultGrowStep = 500;

  OutputBuffer() = default;
  ~OutputBuffer() { Free(); }
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The appenders and emitters keep a failure in the buffer instead of handing it to each caller:
  // once an append cannot get memory, LostText() stays true and every later append is refused.
  // Their results may therefore be dropped (they alone are not [[nodiscard]]); whoever writes the
  // text out asks LostText() once at the end.

  // --- Buffer operations ---
  // Allocates `initialSize` bytes (1024 when 0) and sets the grow step (500 when 0); indentation
  // on, level 0. Leaves the buffer invalid when the allocation fails.
  [[nodiscard]] std::int32_t Init(std::int32_t initialSize, std::int32_t growStep);
  std::int32_t Append(const char* text);
  std::int32_t Append(const char* text, std::size_t count);
  std::int32_t AppendChar(char c);
  std::int32_t AppendInt(std::int32_t n);
  std::int32_t AppendReal(double x);
  // A number in plain decimal notation (never an exponent), at most `decimals` digits after the
  // point, trailing zeros dropped; magnitudes beyond 1e15 are written as 0.
  std::int32_t AppendDecimal(double x, int decimals);
  std::int32_t WriteQuotedDecimal(double x, int decimals);
  // Element text or attribute value from a byte string in the file's encoding (ISO-8859-1):
  // "&", "<", ">" and '"' become entity references and bytes that XML does not allow are dropped,
  // so the output stays well-formed whatever the text holds.
  std::int32_t AppendEscaped(const char* text);
  // The same for UTF-16 text: characters above U+00FF, which ISO-8859-1 cannot hold, are written as
  // numeric character references instead of being lost. At most `maxUnits` code units are read
  // (stopping earlier at a NUL).
  std::int32_t AppendEscapedWide(const char16_t* text, std::size_t maxUnits = SIZE_MAX);
  // NUL-terminates the text in place and returns it; null when the buffer is not valid.
  const char* GetText();
  std::size_t Length() const { return static_cast<std::size_t>(length_); }
  bool IsValid() const { return valid_ != 0; }
  // True once an append could not get memory: the text has lost something since the last Init or
  // Reset, and later appends are refused so that nothing is written past the gap. A save checks
  // this before it writes the file.
  bool LostText() const { return lostText_ != 0; }
  // Back to the initial size, empty.
  [[nodiscard]] std::int32_t Reset();
  void Free();
  void SetIndent(bool on) { indentOn_ = on ? 1 : 0; }
  std::size_t Capacity() const { return static_cast<std::size_t>(free_) + length_; }

  // --- Markup emitters (all return SUCCESS except WriteColour on an invalid buffer) ---
  std::int32_t WriteIndent();
  std::int32_t WriteComment(const char* text);
  std::int32_t WriteStartTag(const char* name);
  std::int32_t WriteStartTagClosed(const char* name);
  std::int32_t WriteCloseStart();
  std::int32_t WriteCloseEmpty();
  std::int32_t WriteEndTag(const char* name);
  std::int32_t WriteAttributeName(const char* name);
  // `s` is written as it stands: callers pass fixed keywords, numbers or text already escaped.
  std::int32_t WriteQuotedText(const char* s);
  std::int32_t WriteQuotedInt(std::int32_t n);
  std::int32_t WriteQuotedReal(double x);
  // "#RRGGBB" from a colour with red in bits 0-7; ERROR_NO_BUFFER without writing when invalid.
  std::int32_t WriteColour(std::uint32_t colour);
  std::int32_t WriteRealList(const double* values, std::size_t count);
  std::int32_t WriteIntList(const std::int32_t* values, std::size_t count);
  std::int32_t WriteSize(double width, double height);
  std::int32_t WritePosition(double x, double y);

 private:
  [[nodiscard]] std::int32_t Grow(std::size_t needed);

  char* text_ = nullptr;
  std::int32_t initialSize_ = 0;
  std::int32_t free_ = 0;
  std::int32_t length_ = 0;
  std::int32_t growStep_ = 0;
  std::int32_t valid_ = 0;
  std::int32_t indentLevel_ = 0;
  std::int32_t indentOn_ = 1;
  std::int32_t lostText_ = 0;
};

}  // namespace svg
