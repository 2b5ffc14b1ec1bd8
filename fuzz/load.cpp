// Whole loads: the bytes become a file that fltInfo reads into a vector document, fltLoad then
// renders the kept document into a small raster and fltFreeData releases it, drawn once with the
// specified records alone and once with full drawing. Every input must leave no tracked block or
// object alive. The lowest bit of the last byte chooses the reading: set, lenient reading with a
// diagnostics callback; clear, the specified reading.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "HostLoad.h"
#include "ImageServices.h"
#include "ImagingKernel.h"

namespace {

constexpr std::int32_t kRasterSide = 16;

// Touches every string of a diagnostic, so a bad one shows up under the sanitizers.
void FLT_CALL ReadDiagnostic(void*, const Diagnostic* d) {
  volatile std::size_t length = std::strlen(d->element) + std::strlen(d->attribute) +
                                std::strlen(d->value) + std::strlen(d->reason);
  (void)length;
}

FilterOptions OptionsFor(bool lenient) {
  FilterOptions options{};
  if (lenient) {
    options.flags = kOptionLenient;
    options.diagnostics = &ReadDiagnostic;
  }
  return options;
}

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

void LoadOnce(bool lenient, bool fullDrawing) {
  svgtest::WholeLoadSettings settings;
  settings.requestedWidth = kRasterSide;
  settings.requestedHeight = kRasterSide;
  settings.sizeMode = 2;  // the raster fitted to the drawing
  settings.loadImageFromMemory = &HostServices::LoadImageFromMemory;
  settings.loadImageFromFile = &HostServices::LoadImageFromFile;
  settings.options = OptionsFor(lenient);
  if (fullDrawing) settings.options.flags |= kOptionFullDrawing;
  svgtest::InfoAndLoad(InputPath(), settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1 << 20) || !WriteInput(data, size)) return 0;
  const std::size_t blocks = ImagingKernel::LiveBlockCount();
  const std::size_t objects = ImagingKernel::LiveObjectCount();
  const bool lenient = size > 0 && (data[size - 1] & 1) != 0;
  LoadOnce(lenient, false);
  LoadOnce(lenient, true);
  if (ImagingKernel::LiveBlockCount() != blocks || ImagingKernel::LiveObjectCount() != objects) {
    std::fprintf(stderr, "tracked memory left alive: %zu blocks, %zu objects (before %zu, %zu)\n",
                 ImagingKernel::LiveBlockCount(), ImagingKernel::LiveObjectCount(), blocks,
                 objects);
    std::abort();
  }
  return 0;
}
