// The C calls of the imaging kernel: thin forwards to the C++ interface. The C records have the
// C++ records' layout (checked by the layout tests), so a record crosses by a pointer cast.
#include "ImagingKernelC.h"

#include <string>

#include "ImagingKernel.h"
#include "Utf.h"

namespace {

ImagingKernel::BitmapRecord* AsKernelBitmap(ImgBitmapRecord* record) {
  return reinterpret_cast<ImagingKernel::BitmapRecord*>(record);
}

// The C handle names the kernel's block under another tag; the pointer is the same.
ImagingKernel::MemoryHandle AsKernelHandle(ImgMemoryHandle handle) {
  return reinterpret_cast<ImagingKernel::MemoryHandle>(handle);
}
ImgMemoryHandle AsCHandle(ImagingKernel::MemoryHandle handle) {
  return reinterpret_cast<ImgMemoryHandle>(handle);
}

// Length of the UTF-8 sequence a lead byte starts (0 for a byte no sequence starts with), and
// the bits the lead byte carries.
int SequenceLength(unsigned char lead, char32_t* bits) {
  if (lead < 0x80) {
    *bits = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    *bits = lead & 0x1Fu;
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    *bits = lead & 0x0Fu;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    *bits = lead & 0x07u;
    return 4;
  }
  return 0;
}

// The code point at `*p`, stepping past it; false for bytes that are not UTF-8 (overlong forms,
// surrogates and code points past U+10FFFF included).
bool NextUtf8CodePoint(const unsigned char** p, char32_t* out) {
  char32_t cp = 0;
  const int length = SequenceLength(**p, &cp);
  if (length == 0) return false;
  ++*p;
  for (int i = 1; i < length; ++i, ++*p) {
    if ((**p & 0xC0u) != 0x80u) return false;
    cp = (cp << 6) | (**p & 0x3Fu);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kSmallest[length] || cp > 0x10FFFF) return false;
  if (utf::IsHighSurrogate(cp) || utf::IsLowSurrogate(cp)) return false;
  *out = cp;
  return true;
}

}  // namespace

extern "C" {

const char* ImgResultName(int32_t code) { return ResultName(code); }

ImgFileHandle ImgOpenFile(const uint16_t* name, int32_t flags, int32_t permission) {
  if (!name) return IMG_INVALID_FILE;
  std::u16string wide;
  for (const uint16_t* p = name; *p; ++p) wide.push_back(static_cast<char16_t>(*p));
  return ImagingKernel::OpenFile(wide.c_str(), flags, permission);
}

int32_t ImgCloseFile(ImgFileHandle file) { return ImagingKernel::CloseFile(file); }

int32_t ImgUtf8ToUtf16(const char* utf8, uint16_t* out, int32_t capacity) {
  if (!utf8) return -1;
  std::u16string wide;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8);
  while (*p) {
    char32_t cp = 0;
    if (!NextUtf8CodePoint(&p, &cp)) return -1;
    utf::AppendUtf16(cp, &wide);
  }
  const auto length = static_cast<int32_t>(wide.size());
  if (out && length < capacity) {
    for (int32_t i = 0; i < length; ++i) out[i] = wide[static_cast<std::size_t>(i)];
    out[length] = 0;
  }
  return length;
}

int32_t ImgInitBitmap(ImgBitmapRecord* record, int32_t recordSize, int32_t width, int32_t height,
                      int32_t bitsPerPixel) {
  return ImagingKernel::InitBitmap(AsKernelBitmap(record), recordSize, width, height, bitsPerPixel);
}

int32_t ImgFreeBitmap(ImgBitmapRecord* record) {
  return ImagingKernel::FreeBitmap(AsKernelBitmap(record));
}

// Blocks a C host allocates are tracked under one module name of their own.
static constexpr const char16_t* kCHostModule = u"C host";

ImgMemoryHandle ImgAllocMemoryHandle(size_t bytes) {
  if (bytes == 0) return nullptr;
  return AsCHandle(ImagingKernel::AllocMemoryHandle(bytes, __LINE__, kCHostModule));
}

void* ImgLockMemoryHandle(ImgMemoryHandle handle) {
  return handle ? ImagingKernel::LockMemoryHandle(AsKernelHandle(handle)) : nullptr;
}

void ImgUnlockMemoryHandle(ImgMemoryHandle handle) {
  if (handle) ImagingKernel::UnlockMemoryHandle(AsKernelHandle(handle));
}

size_t ImgMemoryHandleSize(ImgMemoryHandle handle) {
  return handle ? ImagingKernel::GetMemoryHandleSize(AsKernelHandle(handle)) : 0;
}

void ImgFreeMemoryHandle(ImgMemoryHandle handle) {
  if (handle) ImagingKernel::FreeMemoryHandle(AsKernelHandle(handle), __LINE__, kCHostModule);
}

}  // extern "C"
