// Whole loads: the bytes become a file held in memory (no file is left anywhere) that fltInfo
// reads into a vector document, fltLoad then
// renders the kept document into a small raster and fltFreeData releases it, drawn once with the
// specified records alone and once with full drawing. Every input must leave no tracked block or
// object alive. The lowest bit of the last byte chooses the reading: set, lenient reading with a
// diagnostics callback; clear, the specified reading.
#include <sys/mman.h>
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
constexpr std::size_t kMaxInput = 1 << 20;
// Small enough that no input spends long on use copies or points; large enough for every seed.
constexpr std::uint32_t kMaxObjects = 100000;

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

// A file that lives in memory, opened through its /proc name like any other file.
struct MemoryFile {
  int fd = -1;
  std::u16string name;
};

const MemoryFile& InputFile() {
  static const MemoryFile file = [] {
    MemoryFile f;
    f.fd = memfd_create("fuzz_load_input", MFD_CLOEXEC);
    if (f.fd < 0) std::abort();
    const std::string narrow = "/proc/self/fd/" + std::to_string(f.fd);
    f.name.assign(narrow.begin(), narrow.end());
    HostServices::SetMaxImagePixels(1 << 20);
    return f;
  }();
  return file;
}

bool WriteInput(const std::uint8_t* data, std::size_t size) {
  const int fd = InputFile().fd;
  if (ftruncate(fd, 0) != 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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
  settings.options.maxObjects = kMaxObjects;
  std::ignore = svgtest::InfoAndLoad(InputFile().name, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput || !WriteInput(data, size)) return 0;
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
