#pragma once
// Shared between the service entry points and the codecs.
#include <cstddef>
#include <cstdint>

#include "ImagingKernel.h"

namespace HostServices {
// Decodes PNG or JPEG (told apart by their signatures) into `bitmap`, which is initialised here.
// On failure the bitmap holds no pixels.
std::int32_t DecodeImage(const unsigned char* data, std::size_t size,
                         ImagingKernel::BitmapRecord* bitmap);

// PNG bytes of `bitmap` at `bitsPerPixel` (24 or 32) in a malloc'd block the caller frees.
std::int32_t EncodePng(ImagingKernel::BitmapRecord* bitmap, std::int32_t bitsPerPixel,
                       unsigned char** bytes, std::size_t* size);

// JPEG bytes of `bitmap` (its alpha dropped) at `quality` (1 to 100) in a malloc'd block the
// caller frees.
std::int32_t EncodeJpeg(ImagingKernel::BitmapRecord* bitmap, int quality, unsigned char** bytes,
                        std::size_t* size);
// The bytes of `bitmap` in the file format `format` (kFormatPng at `bitsPerPixel`, or
// kFormatJpeg at kJpegQuality); ERROR_FILE_FORMAT for any other format.
std::int32_t EncodeImage(std::int32_t format, ImagingKernel::BitmapRecord* bitmap,
                         std::int32_t bitsPerPixel, unsigned char** bytes, std::size_t* size);
}  // namespace HostServices
