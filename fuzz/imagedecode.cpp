// Fuzz target for the host's in-memory image decoder (PNG and JPEG): any input must give a result
// code, never a crash, and must leave no tracked block (the bitmap's pixels) behind.
#include <cstdint>
#include <cstdlib>

#include "ImageServices.h"
#include "ImagingKernel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A tighter pixel limit keeps each input within the fuzzer's memory budget; the code paths are
  // the same as with the default limit.
  HostServices::SetMaxImagePixels(4096 * 4096);
  if (size == 0 || size > static_cast<std::size_t>(INT32_MAX)) return 0;
  const std::size_t liveBefore = ImagingKernel::LiveBlockCount();
  ImagingKernel::BitmapRecord bitmap{};
  std::int32_t result =
      HostServices::LoadImageFromMemory(data, &bitmap, ImagingKernel::kBitmapRecordSize, 0, 1,
                                        static_cast<std::int32_t>(size), nullptr, nullptr);
  if (result == SUCCESS) {
    if (bitmap.width < 1 || bitmap.height < 1 ||
        (bitmap.bitsPerPixel != 24 && bitmap.bitsPerPixel != 32))
      std::abort();
    IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));
  }
  if (ImagingKernel::LiveBlockCount() != liveBefore) std::abort();
  return 0;
}
