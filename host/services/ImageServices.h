#pragma once
// The host's four image services, handed to the filter in its host records: decode PNG and JPEG
// from memory or from a file into a bitmap record, and encode a bitmap as PNG into a memory handle
// or a file (and as JPEG, for hosts that ask). They use the host calling convention (FLT_CALL) and
// return result codes.
//
// Decoded bitmaps have 24 bits per pixel, or 32 (with straight alpha) when the image has an alpha
// channel or a transparent colour. Images wider or taller than kMaxImageSide, or with more than
// the pixel limit (256 megapixels, so 16384 x 16384 at most for a square image), are refused
// before any pixel memory is taken.
//
// Image files are opened only inside an allowed folder tree: a reference is resolved against the
// folder of the SVG file being read (SetImageBaseFolder) and must stay inside that folder or
// inside the image root (SetImageRoot), which a host widens on purpose. Absolute paths, URL
// schemes and ".." (unless an image root allows it) are refused.
#include <cstdint>
#include <filesystem>

#include "ImagingKernel.h"
#include "svg/HostRecords.h"

namespace HostServices {

inline constexpr std::int32_t kFormatPng = 75;
// JPEG, for hosts that save their own rasters through the services; the filter asks for PNG.
inline constexpr std::int32_t kFormatJpeg = 10;
inline constexpr int kJpegQuality = 90;
inline constexpr std::int64_t kMaxImageSide = 65535;
inline constexpr std::int64_t kDefaultMaxImagePixels = 256ll * 1024 * 1024;
// Encoded image files larger than this are not read.
inline constexpr std::int64_t kMaxImageFileBytes = 512ll * 1024 * 1024;

// (bytes, bitmap to fill, 168, 0, 1, byte count, null, null)
std::int32_t FLT_CALL LoadImageFromMemory(const void* bytes, ImagingKernel::BitmapRecord* bitmap,
                                          std::int32_t recordSize, std::int32_t reserved0,
                                          std::int32_t reserved1, std::int32_t byteCount,
                                          void* reserved2, void* reserved3);
// (wide file reference, bitmap to fill, 168, 0, 1, null, null)
std::int32_t FLT_CALL LoadImageFromFile(const char16_t* fileName,
                                        ImagingKernel::BitmapRecord* bitmap,
                                        std::int32_t recordSize, std::int32_t reserved0,
                                        std::int32_t reserved1, void* reserved2, void* reserved3);
// (wide file reference, place for a new memory handle with the file's bytes, place for their
// count): the file that LoadImageFromFile would decode, read under the same folder rules.
std::int32_t FLT_CALL ReadImageFile(const char16_t* fileName, ImagingKernel::MemoryHandle* bytes,
                                    std::int32_t* byteCount);
// (place for the handle, bitmap, format code, 0, 0, place for the byte count, 0)
std::int32_t FLT_CALL SaveImageToMemory(ImagingKernel::MemoryHandle* handle,
                                        ImagingKernel::BitmapRecord* bitmap, std::int32_t format,
                                        std::int32_t reserved0, std::int32_t reserved1,
                                        std::int32_t* byteCount, std::int32_t reserved2);
// (wide file name, bitmap, format code, bits per pixel: 24, 32, or 0 for the bitmap's own, 0, 0)
std::int32_t FLT_CALL SaveImageToFile(const char16_t* fileName, ImagingKernel::BitmapRecord* bitmap,
                                      std::int32_t format, std::int32_t bitsPerPixel,
                                      std::int32_t reserved0, std::int32_t reserved1);

// The folder of the SVG file being read; references are resolved against it. Empty: no file
// reference is opened at all.
void SetImageBaseFolder(const std::filesystem::path& folder);
// A folder tree image files may also come from (the base folder's tree is always allowed); with
// one set, ".." may leave the base folder as long as the file stays inside this tree. Empty
// removes it.
void SetImageRoot(const std::filesystem::path& root);
// Lowers (or restores) the pixel limit, for example for fuzzing under a tight memory budget.
void SetMaxImagePixels(std::int64_t pixels);
std::int64_t MaxImagePixels();

// The file a reference names, or an empty path when the reference is refused. Exposed for tests.
std::filesystem::path ResolveImageReference(const char16_t* reference);

}  // namespace HostServices
