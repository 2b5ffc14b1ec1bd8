// Text conversions between UTF-16 and the two code pages the system uses, and the last error.
#include <string>
#include <string_view>

#include "Utf.h"
#include "WinInternal.h"

namespace {

// Both conversions follow one path: check the arguments, settle the source length, build the whole
// result in a string, then let Deliver either report its size or copy it out. A size query
// therefore converts just as a real call does. Failures return 0 and leave a code in this
// per-thread variable; a successful conversion does not reset it, so it means something only after
// a failure.
thread_local DWORD lastError = ERROR_SUCCESS_WIN;

// Hands a converted text to the caller by the Windows rules: dstLen 0 asks for the size, a
// buffer too small fails and receives nothing.
template <class String, class Char>
int Deliver(const String& text, Char* dst, int dstLen) {
  int size = static_cast<int>(text.size());
  if (dstLen == 0) return size;
  // A result of exactly dstLen units still fits. No terminator is added here; one is present only
  // if the source length took it in.
  if (size > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < size; ++i) dst[i] = text[static_cast<std::size_t>(i)];
  return size;
}

// Relies on ArgumentsValid having run first: a negative length can then only be -1. "ab" with -1
// gives 3.
template <class Char>
std::size_t SourceLength(const Char* src, int srcLen) {
  if (srcLen >= 0) return static_cast<std::size_t>(srcLen);
  std::size_t n = 0;
  while (src[n]) ++n;
  return n + 1;  // the terminator is converted too
}

template <class Char>
bool ArgumentsValid(const void* src, int srcLen, const Char* dst, int dstLen) {
  // A null dst is accepted only together with dstLen 0, the size query.
  if (!src || srcLen == 0 || srcLen < -1 || dstLen < 0 || (dstLen > 0 && !dst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

std::string ToLatin1(const char16_t* src, std::size_t n, char fallback, bool* usedDefault) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char16_t c = src[i];
    if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The i + 1 < n test keeps the look-ahead inside the source, so a high surrogate in last place
    // gets a fallback of its own.
    if (utf::IsHighSurrogate(c) && i + 1 < n && utf::IsLowSurrogate(src[i + 1]))
      ++i;  // one character, one replacement
    out.push_back(fallback);
    *usedDefault = true;
  }
  return out;
}

std::string ToUtf8(const char16_t* src, std::size_t n) {
  std::string out;
  out.reserve(n);
  // An unpaired surrogate is no character and becomes U+FFFD.
  for (std::size_t i = 0; i < n;) utf::AppendUtf8(utf::NextCodePoint(src, n, &i), &out);
  return out;
}

}  // namespace

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD code) { lastError = code; }

int WideCharToMultiByte(UINT codePage, DWORD, const char16_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault) {
  if (!ArgumentsValid(src, srcLen, dst, dstLen)) return 0;
  std::size_t n = SourceLength(src, srcLen);
  bool used = false;
  std::string out;
  if (codePage == CP_ACP) {
    out = ToLatin1(src, n, defaultChar ? *defaultChar : '?', &used);
  } else if (codePage == CP_UTF8) {
    out = ToUtf8(src, n);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Set before Deliver, so a size query or a buffer that is too small reports it too. For UTF-8 it
  // is 0.
  if (usedDefault) *usedDefault = used ? 1 : 0;
  return Deliver(out, dst, dstLen);
}

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLen, char16_t* dst,
                        int dstLen) {
  if (!ArgumentsValid(src, srcLen, dst, dstLen)) return 0;
  std::size_t n = SourceLength(src, srcLen);
  // Without the unsigned view, byte 0xE9 could be sign-extended to 0xFFE9 instead of becoming
  // U+00E9.
  auto* bytes = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  if (codePage == CP_ACP) {
    out.assign(bytes, bytes + n);
  } else if (codePage == CP_UTF8) {
    out = utf::Utf8ToUtf16(std::string_view(src, n));
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, dst, dstLen);
}

namespace winlayer {

void SetLastErrorFromErrno(int error) {
  switch (error) {
    case EEXIST:
      SetLastError(ERROR_ALREADY_EXISTS);
      break;
    case ENOENT:
    case ENOTDIR:
      SetLastError(ERROR_PATH_NOT_FOUND);
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      SetLastError(ERROR_ACCESS_DENIED);
      break;
    case ENAMETOOLONG:
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      break;
    default:
      SetLastError(ERROR_GEN_FAILURE);
      break;
  }
}

DWORD CopyOut(const std::u16string& text, DWORD size, char16_t* buffer) {
  DWORD length = static_cast<DWORD>(text.size());
  // For "abc", size 3 returns 4 and writes nothing, while size 4 copies the text and returns 3.
  if (!buffer || size <= length) return length + 1;
  text.copy(buffer, length);
  buffer[length] = u'\0';
  return length;
}

}  // namespace winlayer
