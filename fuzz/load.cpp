// Whole loads: the bytes become a file that fltInfo reads into a vector document, fltLoad then
// renders the kept document into a small raster and fltFreeData releases it. Every input must
// leave no tracked block or object alive.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ImageServices.h"
#include "ImagingKernel.h"
#include "svg/EntryPoints.h"

namespace {

constexpr std::int32_t kRasterSide = 16;

std::int32_t FLT_CALL AcceptRow(std::uint32_t, ImagingKernel::BitmapRecord*, const std::uint8_t*,
                                std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {
  return SUCCESS;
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
  ImagingKernel::CloseFile(f);
  return ok;
}

void LoadOnce() {
  const std::u16string& path = InputPath();
  InfoRecord info{};
  FileInfoBlock block{};
  InfoDataHolder holder{};
  ResolutionRecord resolution{};
  info.file = ImagingKernel::OpenFile(path.c_str(), ImagingKernel::kOpenReadFlags,
                                      ImagingKernel::kOpenReadPermission);
  if (info.file == ImagingKernel::kInvalidFile) return;
  info.fileInfo = &block;
  info.infoDataSlot = &holder;
  info.resolution = &resolution;
  info.requestedWidth = kRasterSide;
  info.requestedHeight = kRasterSide;
  info.sizeMode = 2;
  info.loadImageFromMemory = &HostServices::LoadImageFromMemory;
  info.loadImageFromFile = &HostServices::LoadImageFromFile;
  const std::int32_t rc = fltInfo(&info);
  ImagingKernel::CloseFile(info.file);
  if (rc != SUCCESS) return;
  ImagingKernel::BitmapRecord bitmap{};
  ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize, block.width, block.height,
                            24);
  auto load = std::make_unique<LoadRecord>();
  std::memset(load.get(), 0, sizeof(LoadRecord));
  load->fileName = path.c_str();
  load->bitmap = &bitmap;
  load->rowCallback = &AcceptRow;
  load->rasterWidth = block.width;
  load->rasterHeight = block.height;
  load->infoHolder = &holder;
  load->resolution = &resolution;
  load->loadImageFromMemory = &HostServices::LoadImageFromMemory;
  fltLoad(load.get());
  fltFreeData(holder.infoData, 0);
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
