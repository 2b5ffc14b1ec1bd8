// The test is cheap and conservative: a fixed head of the file must start with an XML
// declaration, an SVG document type declaration or an svg start tag, in 8-bit text or UTF-16 of
// either byte order, and the first 256 bytes must not carry the marker of the host's own XML
// annotation files, which also start with an XML declaration. Nothing is allocated.
#include "entry/Detect.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/Tracked.h"
#include "entry/Gzip.h"

namespace {

namespace ik = ImagingKernel;

constexpr int kHeadBytes = 20;
constexpr int kWideHeadBytes = 2 * kHeadBytes;
constexpr int kMarkerWindow = 256;
constexpr int kUtf8MarkSkip = 3;

constexpr std::string_view kXmlDeclaration = "<?xml";
constexpr std::string_view kSvgDoctype = "<!DOCTYPE svg PUBLIC";
constexpr std::string_view kSvgTag = "<svg";
constexpr std::string_view kAnnotationMarker = "NORV XML Annotation File";

enum class HeadKind { kNotSvg, kSvg, kSvgAfterThreeBytes };

bool ReadExactly(ik::FileHandle file, void* buffer, std::int32_t count) {
  return ik::ReadFile(file, buffer, count) == count;
}

bool At(const char* head, std::size_t offset, std::string_view pattern) {
  return std::memcmp(head + offset, pattern.data(), pattern.size()) == 0;
}

// The head of a UTF-16 file: the low-order byte of each of the 20 units after the byte-order mark.
void FoldWideHead(const unsigned char* wide, bool bigEndian, char* head) {
  for (int k = 0; k < kHeadBytes; ++k)
    head[k] = static_cast<char>(wide[2 * k + (bigEndian ? 1 : 0)]);
}

// Reads the 20-byte head; false when the file is too short for it.
bool ReadHead(ik::FileHandle file, char* head) {
  unsigned char mark[2];
  if (!ReadExactly(file, mark, 2)) return false;
  bool little = mark[0] == 0xFF && mark[1] == 0xFE;
  bool big = mark[0] == 0xFE && mark[1] == 0xFF;
  if (little || big) {
    unsigned char wide[kWideHeadBytes];
    if (!ReadExactly(file, wide, kWideHeadBytes)) return false;
    FoldWideHead(wide, big, head);
    return true;
  }
  return ik::SeekFile(file, 0, 0) == 0 && ReadExactly(file, head, kHeadBytes);
}

HeadKind Classify(const char* head) {
  if (At(head, 0, kXmlDeclaration)) return HeadKind::kSvg;
  // Three bytes in front of the declaration, normally a UTF-8 byte-order mark, are skipped.
  if (At(head, kUtf8MarkSkip, kXmlDeclaration)) return HeadKind::kSvgAfterThreeBytes;
  if (At(head, 0, kSvgDoctype)) return HeadKind::kSvg;
  if (At(head, 0, kSvgTag)) return HeadKind::kSvg;
  return HeadKind::kNotSvg;
}

// The first 256 bytes, as text ending at the first zero byte, must not hold the marker. A file
// shorter than that is never taken.
bool PassesAnnotationCheck(ik::FileHandle file) {
  char window[kMarkerWindow];
  if (ik::SeekFile(file, 0, 0) != 0 || !ReadExactly(file, window, kMarkerWindow)) return false;
  std::string_view text(window, strnlen(window, kMarkerWindow));
  return text.find(kAnnotationMarker) == std::string_view::npos;
}

// ---- lenient detection ----

// How much of a file lenient detection examines (after expansion for a compressed file).
constexpr std::size_t kLenientHead = 64 * 1024;
constexpr const char16_t* kModuleName = u"Common/svg/Detect";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// A cursor over the head; `Find` moves past its pattern or to the end.
struct HeadCursor {
  std::string_view text;
  std::size_t at = 0;

  bool AtEnd() const { return at >= text.size(); }
  bool StartsWith(std::string_view s) const { return text.substr(at, s.size()) == s; }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(text[at])) ++at;
  }
  bool Find(std::string_view s) {
    const std::size_t hit = text.find(s, at);
    at = hit == std::string_view::npos ? text.size() : hit + s.size();
    return hit != std::string_view::npos;
  }
  // A document type declaration from "<!DOCTYPE": quoted literals and an internal subset (its
  // declarations, literals and comments) may hold ">".
  bool SkipDoctype() {
    char quote = 0;
    bool subset = false;
    for (; !AtEnd(); ++at) {
      const char c = text[at];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (subset && StartsWith("<!--")) {
        if (!Find("-->")) return false;
        --at;
      } else if (c == '[') {
        subset = true;
      } else if (c == ']') {
        subset = false;
      } else if (c == '>' && !subset) {
        ++at;
        return true;
      }
    }
    return false;
  }
};

// True when the text shows an svg start tag (any prefix) after the prolog.
bool ShowsSvgRoot(std::string_view text) {
  HeadCursor head{text};
  if (head.StartsWith("\xEF\xBB\xBF")) head.at = 3;
  for (;;) {
    head.SkipSpace();
    if (head.StartsWith("<?")) {
      if (!head.Find("?>")) return false;
    } else if (head.StartsWith("<!--")) {
      if (!head.Find("-->")) return false;
    } else if (head.StartsWith("<!DOCTYPE")) {
      if (!head.SkipDoctype()) return false;
    } else if (head.StartsWith("<")) {
      std::size_t end = ++head.at;
      while (end < text.size() && IsNameChar(text[end])) ++end;
      std::string_view name = text.substr(head.at, end - head.at);
      const std::size_t colon = name.rfind(':');
      if (colon != std::string_view::npos) name = name.substr(colon + 1);
      return name == "svg" && end < text.size() &&
             (IsSpace(text[end]) || text[end] == '>' || text[end] == '/');
    } else {
      return false;
    }
  }
}

// The head of a UTF-16 text with its byte-order mark: the low byte of each unit.
std::size_t FoldUtf16(const unsigned char* bytes, std::size_t size, char* head) {
  const bool big = bytes[0] == 0xFE;
  std::size_t n = 0;
  for (std::size_t i = 2; i + 1 < size; i += 2) {
    const unsigned char low = big ? bytes[i + 1] : bytes[i];
    const unsigned char high = big ? bytes[i] : bytes[i + 1];
    head[n++] = high == 0 ? static_cast<char>(low) : '\x80';
  }
  return n;
}

bool ShowsSvgRootIn(const unsigned char* bytes, std::size_t size, char* scratch) {
  if (size >= 2 &&
      ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
    return ShowsSvgRoot(std::string_view(scratch, FoldUtf16(bytes, size, scratch)));
  return ShowsSvgRoot(std::string_view(reinterpret_cast<const char*>(bytes), size));
}

bool HoldsAnnotationMarker(const unsigned char* bytes, std::size_t size) {
  const std::size_t window = std::min<std::size_t>(size, kMarkerWindow);
  std::string_view text(reinterpret_cast<const char*>(bytes),
                        strnlen(reinterpret_cast<const char*>(bytes), window));
  return text.find(kAnnotationMarker) != std::string_view::npos;
}

// The lenient examination of an open file; `why` receives the reason of a refusal.
std::int32_t ExamineLeniently(ik::FileHandle file, SvgContainer* container, const char** why) {
  svg::TrackedBlock<unsigned char> head(static_cast<unsigned char*>(SVG_ALLOC(kLenientHead, 1)),
                                        kModuleName);
  svg::TrackedBlock<char> scratch(static_cast<char*>(SVG_ALLOC(kLenientHead, 1)), kModuleName);
  svg::TrackedBlock<unsigned char> expanded(kModuleName);
  if (!head || !scratch) return ERROR_NO_MEMORY;
  const std::int32_t read = ik::ReadFile(file, head.get(), static_cast<std::int32_t>(kLenientHead));
  if (read <= 0) {
    *why = "empty file";
    return ERROR_FILE_READ;
  }
  const unsigned char* bytes = head.get();
  std::size_t size = static_cast<std::size_t>(read);
  *container = SvgContainer::kPlain;
  if (HasGzipSignature(bytes, size)) {
    expanded.reset(static_cast<unsigned char*>(SVG_ALLOC(kLenientHead, 1)));
    if (!expanded) return ERROR_NO_MEMORY;
    std::size_t produced = 0;
    const std::int32_t rc = InflateHead(bytes, size, expanded.get(), kLenientHead, &produced);
    if (rc == ERROR_NO_MEMORY) return rc;
    if (rc != SUCCESS || produced == 0) {
      *why = "damaged gzip data";
      return ERROR_FILE_FORMAT;
    }
    bytes = expanded.get();
    size = produced;
    *container = SvgContainer::kGzip;
  }
  if (HoldsAnnotationMarker(bytes, size)) {
    *why = "annotation file of the host";
    return ERROR_FILE_FORMAT;
  }
  if (!ShowsSvgRootIn(bytes, size, scratch.get())) {
    *why = "no svg root element at the start of the file";
    return ERROR_FILE_FORMAT;
  }
  return SUCCESS;
}

}  // namespace

std::int32_t DetectSvgFormatLeniently(ik::FileHandle file, SvgContainer* container) {
  const std::int32_t start = ik::SeekFile(file, 0, 1);
  if (start < 0) return ERROR_FILE_READ;
  const char* why = nullptr;
  const std::int32_t result = ExamineLeniently(file, container, &why);
  if (ik::SeekFile(file, start, 0) != start) return ERROR_FILE_READ;
  return result;
}

const char* WhyNotDetectedLeniently(ik::FileHandle file) {
  SvgContainer container = SvgContainer::kPlain;
  const char* why = "out of memory";
  ExamineLeniently(file, &container, &why);
  return why;
}

const char* WhyNotDetected(ik::FileHandle file) {
  const std::int32_t end = ik::SeekFile(file, 0, 2);
  if (end >= 0 && end < kMarkerWindow) return "file shorter than 256 bytes";
  char head[kHeadBytes];
  if (ik::SeekFile(file, 0, 0) != 0 || !ReadHead(file, head)) return "file too short to examine";
  if (Classify(head) == HeadKind::kNotSvg)
    return "file does not start with an XML declaration, an svg DOCTYPE or <svg";
  return "annotation file of the host";
}

std::int32_t DetectSvgFormat(ik::FileHandle file) {
  std::int32_t start = ik::SeekFile(file, 0, 1);
  if (start < 0) return ERROR_FILE_READ;
  char head[kHeadBytes];
  if (!ReadHead(file, head)) return ERROR_FILE_READ;
  HeadKind kind = Classify(head);
  std::int32_t result = kind == HeadKind::kNotSvg ? ERROR_FILE_FORMAT : SUCCESS;
  if (!PassesAnnotationCheck(file)) result = ERROR_FILE_FORMAT;
  // A position that cannot be restored would start the reader in the wrong place.
  if (ik::SeekFile(file, start, 0) != start) return ERROR_FILE_READ;
  if (result == SUCCESS && kind == HeadKind::kSvgAfterThreeBytes &&
      ik::SeekFile(file, kUtf8MarkSkip, 1) != start + kUtf8MarkSkip)
    return ERROR_FILE_READ;
  return result;
}
