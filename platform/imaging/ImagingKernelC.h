/* The imaging kernel for hosts written in C: its result codes, the bitmap record, and the few
 * calls a host makes itself (opening and closing the file it hands to the filter, preparing and
 * releasing the bitmap record it passes to a load). The C++ interface is ImagingKernel.h and
 * ResultCodes.h; every layout and value here is checked against them at compile time, on 32- and
 * 64-bit targets. Names carry the prefix Img (types, calls) or IMG_ (constants). */
#ifndef IMAGING_KERNEL_C_H
#define IMAGING_KERNEL_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* --- Result codes: every call returns one; IMG_SUCCESS (1) means success. --- */
#define IMG_SUCCESS 1
#define IMG_ERROR_NO_MEMORY (-1)
#define IMG_ERROR_FILE_READ (-7)
#define IMG_ERROR_FILE_WRITE (-8)
#define IMG_ERROR_FILE_FORMAT (-9)
#define IMG_ERROR_INV_PARAMETER (-13)
#define IMG_ERROR_FILE_OPEN (-14)
#define IMG_ERROR_NO_BUFFER (-30)
#define IMG_ERROR_ROOT_NOT_SVG (-771)
#define IMG_ERROR_NO_ROOT (-772)
#define IMG_ERROR_UNSUPPORTED_ELEMENT (-773)
#define IMG_ERROR_DUPLICATE_ATTRIBUTE (-774)
#define IMG_ERROR_NOT_HANDLED (-775)
#define IMG_ERROR_BAD_VALUE (-776)
#define IMG_ERROR_MISSING_ATTRIBUTE (-778)
#define IMG_ERROR_ODD_POINT_COUNT (-780)
#define IMG_ERROR_BAD_POINT_LIST (-781)
/* Beyond the specified codes: the host's deadline passed (only a host that sets one sees it). */
#define IMG_ERROR_TIMEOUT (-782)

/* The code's name ("ERROR_NOT_HANDLED"), or null for a code outside the table. */
const char* ImgResultName(int32_t code);

/* --- Files. Handles are the kernel's own numbers; -1 means failure. Names are UTF-16. --- */
typedef int32_t ImgFileHandle;
#define IMG_INVALID_FILE (-1)
#define IMG_OPEN_READ_FLAGS 0x8000
#define IMG_OPEN_READ_PERMISSION 0x100

/* Opens a file; flags and permission as the C++ OpenFile takes them. */
ImgFileHandle ImgOpenFile(const uint16_t* name, int32_t flags, int32_t permission);
/* IMG_SUCCESS, IMG_ERROR_FILE_WRITE when the close failed, IMG_ERROR_INV_PARAMETER for a handle
 * that is not open. */
int32_t ImgCloseFile(ImgFileHandle file);
/* Writes the UTF-16 form of a UTF-8 name into `out` (NUL-terminated) when `capacity` units hold
 * it and returns its length in units; returns -1 for a null name or bytes that are not UTF-8. A
 * return of `capacity` or more means `out` was too small and was left alone. */
int32_t ImgUtf8ToUtf16(const char* utf8, uint16_t* out, int32_t capacity);

/* --- Bitmaps. The 168-byte record holds no native pointer; its pixels live in the kernel. --- */
typedef struct ImgMemoryHandleBlock* ImgMemoryHandle;

/* --- Memory handles: blocks of bytes that pass between host and filter. A readImageFile service
 * returns one; the filter frees it. --- */

/* A new block of `bytes` bytes (at least 1), or null when out of memory. */
ImgMemoryHandle ImgAllocMemoryHandle(size_t bytes);
/* The block's bytes, valid until the matching ImgUnlockMemoryHandle; null for a null handle. */
void* ImgLockMemoryHandle(ImgMemoryHandle handle);
void ImgUnlockMemoryHandle(ImgMemoryHandle handle);
/* The block's size in bytes; 0 for a null handle. */
size_t ImgMemoryHandleSize(ImgMemoryHandle handle);
/* Releases the block; safe on a null handle. */
void ImgFreeMemoryHandle(ImgMemoryHandle handle);

#pragma pack(push, 4)
typedef struct ImgBitmapRecord {
  uint32_t magic;         /* 0 */
  uint32_t pixelStore;    /* 4: 0 = no pixels */
  uint32_t flags;         /* 8 */
  int32_t width;          /* 12 */
  int32_t height;         /* 16 */
  int32_t bitsPerPixel;   /* 20: 24 or 32 */
  int32_t bytesPerLine;   /* 24: ((width * bpp + 31) / 32) * 4 */
  uint32_t pixelBytes;    /* 28 */
  uint8_t reserved32[20]; /* 32 */
  int32_t pixelOrder;     /* 52: IMG_PIXEL_ORDER_BGR (default) or IMG_PIXEL_ORDER_RGB */
  uint8_t reserved56[16]; /* 56 */
  int32_t xResolution;    /* 72: dots per inch */
  int32_t yResolution;    /* 76 */
  uint8_t reserved80[88]; /* 80 */
} ImgBitmapRecord;
#pragma pack(pop)

#define IMG_BITMAP_RECORD_SIZE 168
#define IMG_PIXEL_ORDER_BGR 0
#define IMG_PIXEL_ORDER_RGB 1

/* Sets width, height, bits per pixel, bytes per line and the default pixel order; allocates
 * nothing. */
int32_t ImgInitBitmap(ImgBitmapRecord* record, int32_t recordSize, int32_t width, int32_t height,
                      int32_t bitsPerPixel);
/* Releases the pixels; safe on a record without pixels. */
int32_t ImgFreeBitmap(ImgBitmapRecord* record);

#ifdef __cplusplus
}
#endif

#endif
