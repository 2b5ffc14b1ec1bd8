#pragma once
// The few Windows calls the filter makes, implemented for this platform. Wide strings are UTF-16
// (char16_t); file names hold at most kMaxPathChars characters; paths reach the file system as
// UTF-8. Return conventions follow the Windows originals.
#include <cstdint>

#include "ImagingKernel.h"

using BOOL = std::int32_t;
using UINT = std::uint32_t;
using DWORD = std::uint32_t;
using COLORREF = std::uint32_t;  // 0x00BBGGRR
using HDC = ImagingKernel::DeviceContext;

struct RECT {
  std::int32_t left;
  std::int32_t top;
  std::int32_t right;
  std::int32_t bottom;
};

inline constexpr int kMaxPathChars = 264;

// System colours: indices 0 to 24 (the classic light-grey scheme).
COLORREF GetSysColor(int index);

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);

// Both return the length written without the terminator, the size needed (terminator included)
// when `size` is too small, or 0 on failure. GetTempPathW always ends with '/'.
DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer);
DWORD GetTempPathW(DWORD size, char16_t* buffer);
// With unique 0: creates a new empty file <path><prefix(3)><XXXX>.tmp atomically (owner-only
// permissions) and writes its name to `out` (kMaxPathChars characters); returns the number used,
// 0 on failure.
UINT GetTempFileNameW(const char16_t* path, const char16_t* prefix, UINT unique, char16_t* out);
BOOL CreateDirectoryW(const char16_t* path, void* security);

inline constexpr DWORD ERROR_SUCCESS_WIN = 0;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_GEN_FAILURE = 31;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
DWORD GetLastError();
void SetLastError(DWORD code);

inline constexpr UINT CP_ACP = 0;  // ISO-8859-1 on this platform
inline constexpr UINT CP_UTF8 = 65001;
// Converts UTF-16 to the code page. srcLen -1: NUL-terminated (the terminator is converted too).
// dstLen 0 asks for the size. Characters the code page cannot hold become `defaultChar` (or '?')
// and set *usedDefault.
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen, char* dst,
                        int dstLen, const char* defaultChar, BOOL* usedDefault);
// Converts from the code page (CP_UTF8 or CP_ACP) to UTF-16. An invalid UTF-8 byte becomes its
// Latin-1 code point.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst,
                        int dstLen);
