/*
 * Builds the saved document's markup in one growable heap block. The emitters for tags, attributes
 * and numbers break down into small pieces that all reach the block through the counted Append,
 * which grows it when the piece does not fit. Init has to succeed before anything is kept, since
 * an invalid buffer refuses text. A failed growth is remembered in the buffer, so a long chain of
 * emitters can run unchecked and the caller asks once at the end. Start and end tags share an
 * indent level, so they must be written in matching pairs.
 */
#include "writer/OutputBuffer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "NumberText.h"
#include "ResultCodes.h"
#include "Utf.h"
#include "base/Tracked.h"

namespace svg {
namespace {
constexpr const char16_t* kModuleName = u"Common/outstr";
constexpr const char* kLineEnd = "\r\n";

// Characters XML 1.0 allows (the BMP part and the supplementary planes).
bool IsXmlChar(std::uint32_t c) {
  if (c == 0x9 || c == 0xA || c == 0xD) return true;
  if (c < 0x20) return false;
  if (utf::IsHighSurrogate(c) || utf::IsLowSurrogate(c)) return false;
  if (c == 0xFFFE || c == 0xFFFF) return false;
  return c <= 0x10FFFF;
}

// The entity for the markup characters, or null.
const char* EntityFor(std::uint32_t c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    default:
      return nullptr;
  }
}
}  // namespace

std::int32_t OutputBuffer::Init(std::int32_t initialSize, std::int32_t growStep) {
  // Releasing the old block first lets Init be called again on a buffer already in use.
  Free();
  initialSize_ = initialSize > 0 ? initialSize : kDefaultInitialSize;
  growStep_ = growStep > 0 ? growStep : kDefaultGrowStep;
  length_ = 0;
  indentLevel_ = 0;
  indentOn_ = 1;
  lostText_ = 0;
  text_ = static_cast<char*>(SVG_ALLOC(static_cast<std::size_t>(initialSize_), 1));
  if (!text_) {
    free_ = 0;
    valid_ = 0;
    return ERROR_NO_MEMORY;
  }
  free_ = initialSize_;
  valid_ = 1;
  return SUCCESS;
}

void OutputBuffer::Free() {
  SVG_FREE(text_);
  text_ = nullptr;
  free_ = 0;
  length_ = 0;
  valid_ = 0;
}

// Keeps the block but shrinks or grows it to the initial size, and clears the lost-text mark so
// appends work again. The indent switch stays as SetIndent left it, whereas Init turns it back on.
std::int32_t OutputBuffer::Reset() {
  if (!text_) return ERROR_NO_BUFFER;
  // The result goes to a separate variable so that text_ still names the old block if this fails
  // and Free can release it.
  void* resized = SVG_REALLOC(text_, static_cast<std::size_t>(initialSize_));
  if (!resized) {
    Free();
    return ERROR_NO_MEMORY;
  }
  text_ = static_cast<char*>(resized);
  free_ = initialSize_;
  length_ = 0;
  indentLevel_ = 0;
  lostText_ = 0;
  valid_ = 1;
  return SUCCESS;
}

// Grows until `needed` bytes are free. Each step adds at least half the current size (and at
// least the grow step), so a document of n bytes costs O(n) copying however it is appended.
std::int32_t OutputBuffer::Grow(std::size_t needed) {
  std::size_t capacity = Capacity();
  std::size_t target = capacity;
  // With 1024 bytes, 1000 used and 100 needed, 24 are free, so one step adds max(500, 512) and the
  // target becomes 1536, leaving 536 free.
  while (target - static_cast<std::size_t>(length_) < needed) {
    target += std::max<std::size_t>(static_cast<std::size_t>(growStep_), target / 2);
  }
  // length_ and free_ are 32-bit, so a larger block could not be described by them.
  if (target > static_cast<std::size_t>(INT32_MAX)) return ERROR_NO_MEMORY;
  void* grown = SVG_REALLOC(text_, target);
  if (!grown) return ERROR_NO_MEMORY;
  text_ = static_cast<char*>(grown);
  free_ = static_cast<std::int32_t>(target - static_cast<std::size_t>(length_));
  return SUCCESS;
}

// A piece is written whole or not at all. `text` must not point into this buffer, because growing
// may move the block before the copy.
std::int32_t OutputBuffer::Append(const char* text, std::size_t count) {
  // An invalid buffer answers ERROR_NO_BUFFER, one that has already lost text ERROR_NO_MEMORY.
  if (!valid_ || lostText_) return valid_ ? ERROR_NO_MEMORY : ERROR_NO_BUFFER;
  if (count > static_cast<std::size_t>(free_)) {
    std::int32_t result = Grow(count);
    if (result != SUCCESS) {
      // From here on even a short piece that would still fit is refused, so the text ends at the
      // gap instead of continuing after it.
      lostText_ = 1;
      return result;
    }
  }
  std::memcpy(text_ + length_, text, count);
  length_ += static_cast<std::int32_t>(count);
  free_ -= static_cast<std::int32_t>(count);
  return SUCCESS;
}

std::int32_t OutputBuffer::Append(const char* text) {
  // Null adds nothing and counts as success, even on an invalid buffer.
  return text ? Append(text, std::strlen(text)) : SUCCESS;
}

std::int32_t OutputBuffer::AppendChar(char c) { return Append(&c, 1); }

std::int32_t OutputBuffer::AppendInt(std::int32_t n) {
  const numtext::Chars chars = numtext::FormatInteger(n);
  return Append(chars.text, chars.size);
}

// A number that is not finite has no SVG form; it is written as 0 so the value stays readable.
std::int32_t OutputBuffer::AppendReal(double x) {
  if (!std::isfinite(x)) x = 0;
  const numtext::Chars chars = numtext::FormatGeneral(x);  // "%g" of the "C" locale
  // "%g" writes very small and very large numbers with an exponent, which the number grammar
  // of SVG 1.0 (and so a strict reading of the saved file) refuses: those are plain decimals.
  if (chars.view().find('e') == std::string_view::npos) return Append(chars.text, chars.size);
  // 0.00001 comes out of "%g" as 1e-05 and is written as 0.00001; 1234567 comes out as 1.23457e+06
  // and is written with no decimals as 1234567.
  return AppendDecimal(x, std::fabs(x) < 1 ? 10 : 0);
}

std::int32_t OutputBuffer::AppendDecimal(double x, int decimals) {
  if (!std::isfinite(x) || std::fabs(x) >= 1e15) x = 0;
  // The longest result is a sign, 15 digits, a point and 17 decimals, 34 characters, so the
  // conversion always fits.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, x, std::chars_format::fixed,
                                    decimals < 0 ? 0 : (decimals > 17 ? 17 : decimals));
  std::size_t size = static_cast<std::size_t>(result.ptr - text);
  // Zeros are trimmed only after a decimal point; without this test 100 would shrink to 1.
  if (std::memchr(text, '.', size)) {
    while (size > 0 && text[size - 1] == '0') --size;
    if (size > 0 && text[size - 1] == '.') --size;
  }
  // -0.001 with two decimals is "-0.00", which the trimming above reduces to "-0".
  if (size == 2 && text[0] == '-' && text[1] == '0') size = 0;  // "-0" is 0
  if (size == 0) return AppendChar('0');
  return Append(text, size);
}

std::int32_t OutputBuffer::WriteQuotedDecimal(double x, int decimals) {
  AppendChar('"');
  AppendDecimal(x, decimals);
  Append("\" ");
  return SUCCESS;
}

std::int32_t OutputBuffer::AppendEscaped(const char* text) {
  if (!text) return SUCCESS;
  std::int32_t result = SUCCESS;
  const char* run = text;  // unescaped bytes are appended in runs
  const char* p = text;
  for (; *p; ++p) {
    auto c = static_cast<unsigned char>(*p);
    const char* entity = EntityFor(c);
    bool plain = !entity && c >= 0x20;
    if (plain) continue;
    // The pending run must go out before the replacement to keep the order of the text.
    if (p > run) result = Append(run, static_cast<std::size_t>(p - run));
    if (entity) {
      result = Append(entity);
    } else if (IsXmlChar(c)) {  // tab, LF, CR: kept exactly through attribute normalisation
      result = Append(c == 0x9 ? "&#9;" : c == 0xA ? "&#10;" : "&#13;");
    }
    // The next run starts after this byte, which also drops a control character for which nothing
    // was appended.
    run = p + 1;
  }
  if (p > run) result = Append(run, static_cast<std::size_t>(p - run));
  return result;
}

std::int32_t OutputBuffer::AppendEscapedWide(const char16_t* text, std::size_t maxUnits) {
  if (!text) return SUCCESS;
  std::int32_t result = SUCCESS;
  for (std::size_t i = 0; i < maxUnits && text[i];) {
    // NextCodePoint moves i past the one or two units it reads, so the loop has no step of its own
    // and the `continue` below cannot stall it.
    const std::uint32_t c = utf::NextCodePoint(text, maxUnits, &i);
    if (const char* entity = EntityFor(c)) {
      result = Append(entity);
    } else if (c >= 0x20 && c <= 0xFF) {
      // Code points up to U+00FF have the same value in ISO-8859-1, so one byte holds them.
      result = AppendChar(static_cast<char>(c));
    } else if (c < 0x20 && !IsXmlChar(c)) {
      continue;  // control characters have no XML form at all
    } else {
      // Tab, LF, CR, and what ISO-8859-1 cannot hold; what XML cannot hold (U+FFFE, U+FFFF, a
      // lone surrogate, which reads as U+FFFD) is written as U+FFFD.
      char scratch[16];
      // The longest reference, "&#1114111;", takes 10 characters and a NUL. A surrogate pair gives
      // one reference: U+1F600 becomes "&#128512;".
      int written = std::snprintf(scratch, sizeof scratch, "&#%u;", IsXmlChar(c) ? c : 0xFFFDu);
      result = Append(scratch, static_cast<std::size_t>(written));
    }
  }
  return result;
}

const char* OutputBuffer::GetText() {
  if (!valid_) return nullptr;
  // The NUL needs a free byte but is not counted in length_, so the next append overwrites it. The
  // pointer is good only until the buffer is next changed.
  if (free_ == 0 && Grow(1) != SUCCESS) return nullptr;
  text_[length_] = '\0';
  return text_;
}

// --- Emitters ---

std::int32_t OutputBuffer::WriteIndent() {
  if (indentOn_) {
    for (std::int32_t i = 0; i < indentLevel_; ++i) AppendChar('\t');
  }
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteComment(const char* text) {
  WriteIndent();
  Append("<!-- ");
  Append(text);
  Append(" -->");
  Append(kLineEnd);
  return SUCCESS;
}

// Leaves the tag open for attributes. WriteCloseStart then ends it and goes one level deeper, or
// WriteCloseEmpty ends it with the level unchanged.
std::int32_t OutputBuffer::WriteStartTag(const char* name) {
  WriteIndent();
  AppendChar('<');
  Append(name);
  AppendChar(' ');
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteStartTagClosed(const char* name) {
  WriteIndent();
  AppendChar('<');
  Append(name);
  Append(">");
  Append(kLineEnd);
  ++indentLevel_;
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteCloseStart() {
  Append(">");
  Append(kLineEnd);
  ++indentLevel_;
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteCloseEmpty() {
  Append("/>");
  Append(kLineEnd);
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteEndTag(const char* name) {
  // The level drops before the indent is written, so the end tag lines up with its start tag; it
  // stops at 0.
  if (indentLevel_ > 0) --indentLevel_;
  // Puts the end tag on its own line after element text. After a child that already ended its
  // line, this leaves an empty line.
  Append(kLineEnd);
  WriteIndent();
  Append("</");
  Append(name);
  Append(">");
  Append(kLineEnd);
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteAttributeName(const char* name) {
  Append(name);
  AppendChar('=');
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteQuotedText(const char* s) {
  AppendChar('"');
  Append(s);
  Append("\" ");
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteQuotedInt(std::int32_t n) {
  AppendChar('"');
  AppendInt(n);
  Append("\" ");
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteQuotedReal(double x) {
  AppendChar('"');
  AppendReal(x);
  Append("\" ");
  return SUCCESS;
}

// Bits 24-31 are ignored: 0x00112233 is written as "#332211".
std::int32_t OutputBuffer::WriteColour(std::uint32_t colour) {
  if (!valid_) return ERROR_NO_BUFFER;
  char scratch[16];
  int written = std::snprintf(scratch, sizeof scratch, "\"#%02X%02X%02X\" ", colour & 0xFF,
                              (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  Append(scratch, static_cast<std::size_t>(written));
  return SUCCESS;
}

// Writes only the numbers and separators, as in "1, 2.5"; quotes are up to the caller, and an
// empty list adds nothing.
std::int32_t OutputBuffer::WriteRealList(const double* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i) Append(", ");
    AppendReal(values[i]);
  }
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteIntList(const std::int32_t* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (i) Append(", ");
    AppendInt(values[i]);
  }
  return SUCCESS;
}

std::int32_t OutputBuffer::WriteSize(double width, double height) {
  WriteAttributeName("width");
  WriteQuotedReal(width);
  WriteAttributeName("height");
  WriteQuotedReal(height);
  return SUCCESS;
}

std::int32_t OutputBuffer::WritePosition(double x, double y) {
  WriteAttributeName("x");
  WriteQuotedReal(x);
  WriteAttributeName("y");
  WriteQuotedReal(y);
  return SUCCESS;
}

}  // namespace svg
