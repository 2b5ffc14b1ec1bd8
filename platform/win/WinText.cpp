// Text conversions between UTF-16 and the two code pages the system uses, and the last error.
#include <string>

#include "Utf.h"
#include "WinInternal.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS_WIN;

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes) and its code point; 0 when
// the bytes do not form one (stray continuation, overlong form, surrogate, beyond U+10FFFF).
int DecodeUtf8(const unsigned char* p, std::size_t left, char32_t* cp) {
  unsigned char c = p[0];
  int len;
  char32_t min;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2, min = 0x80, *cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, min = 0x800, *cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, *cp = c & 0x07;
  } else {
    return 0;
  }
  if (left < static_cast<std::size_t>(len)) return 0;
  for (int k = 1; k < len; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (p[k] & 0x3F);
  }
  if (*cp < min || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF)) return 0;
  return len;
}

// Hands a converted text to the caller by the Windows rules: dstLen 0 asks for the size, a
// buffer too small fails and receives nothing.
template <class String, class Char>
int Deliver(const String& text, Char* dst, int dstLen) {
  int size = static_cast<int>(text.size());
  if (dstLen == 0) return size;
  if (size > dstLen) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < size; ++i) dst[i] = text[static_cast<std::size_t>(i)];
  return size;
}

template <class Char>
std::size_t SourceLength(const Char* src, int srcLen) {
  if (srcLen >= 0) return static_cast<std::size_t>(srcLen);
  std::size_t n = 0;
  while (src[n]) ++n;
  return n + 1;  // the terminator is converted too
}

template <class Char>
bool ArgumentsValid(const void* src, int srcLen, const Char* dst, int dstLen) {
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

std::u16string FromUtf8(const unsigned char* p, std::size_t n) {
  std::u16string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    char32_t cp;
    int len = DecodeUtf8(p + i, n - i, &cp);
    if (len == 0) {
      cp = p[i];
      len = 1;
    }
    utf::AppendUtf16(cp, &out);
    i += static_cast<std::size_t>(len);
  }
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
  if (usedDefault) *usedDefault = used ? 1 : 0;
  return Deliver(out, dst, dstLen);
}

int MultiByteToWideChar(UINT codePage, DWORD, const char* src, int srcLen, char16_t* dst,
                        int dstLen) {
  if (!ArgumentsValid(src, srcLen, dst, dstLen)) return 0;
  std::size_t n = SourceLength(src, srcLen);
  auto* bytes = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  if (codePage == CP_ACP) {
    out.assign(bytes, bytes + n);
  } else if (codePage == CP_UTF8) {
    out = FromUtf8(bytes, n);
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, dst, dstLen);
}

namespace winlayer {

std::u16string Utf8ToUtf16(const std::string& bytes) {
  return FromUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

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
  if (!buffer || size <= length) return length + 1;
  text.copy(buffer, length);
  buffer[length] = u'\0';
  return length;
}

}  // namespace winlayer
