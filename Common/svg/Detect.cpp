// The test is cheap and conservative: a fixed head of the file must start with an XML
// declaration, an SVG document type declaration or an svg start tag, in 8-bit text or UTF-16 of
// either byte order, and the first 256 bytes must not carry the marker of the host's own XML
// annotation files, which also start with an XML declaration. Nothing is allocated.
#include "svg/Detect.h"

#include <cstring>
#include <string_view>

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

}  // namespace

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
