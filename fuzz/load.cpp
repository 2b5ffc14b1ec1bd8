// Whole loads: the bytes become a file that fltInfo reads into a vector document, fltLoad then
// renders the kept document into a small raster and fltFreeData releases it. Every input must
// leave no tracked block or object alive.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>

#include "HostLoad.h"
#include "ImageServices.h"
#include "ImagingKernel.h"

namespace {

constexpr std::int32_t kRasterSide = 16;

const std::u16string& InputPath() {
  static const std::u16string path = [] {
    const std::string narrow = "/tmp/fuzz_load_" + std::to_string(getpid()) + ".svg";
    HostServices::SetMaxImagePixels(1 << 20);
    return std::u16string(narrow.begin(), narrow.end());
  }();
  return path;
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string& path = InputPath();
  const ImagingKernel::FileHandle f =
      ImagingKernel::OpenFile(path.c_str(), ImagingKernel::kOpenWriteCreateFlags,
                              ImagingKernel::kOpenWriteCreatePermission);
  if (f == ImagingKernel::kInvalidFile) return false;
  const bool ok = size == 0 || ImagingKernel::WriteFile(f, data, static_cast<std::int32_t>(size)) ==
                                   static_cast<std::int32_t>(size);
  IgnoreCleanupResult(ImagingKernel::CloseFile(f));
  return ok;
}

void LoadOnce() {
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = kRasterSide;
  settings.requestedHeight = kRasterSide;
  settings.sizeMode = 2;  // the raster fitted to the drawing
  settings.loadImageFromMemory = &HostServices::LoadImageFromMemory;
  settings.loadImageFromFile = &HostServices::LoadImageFromFile;
  svgtest::InfoAndLoad(InputPath(), settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1 << 20) || !WriteInput(data, size)) return 0;
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  const std::size_t objects = ImagingKernel::LiveObjectCount();
  LoadOnce();
  if (ImagingKernel::LiveBlockCount() != blocks || ImagingKernel::LiveObjectCount() != objects) {
    std::fprintf(stderr, "tracked memory left alive: %zu blocks, %zu objects (before %zu, %zu)\n",
                 ImagingKernel::LiveBlockCount(), ImagingKernel::LiveObjectCount(), blocks,
                 objects);
    std::abort();
  }
  return 0;
}
