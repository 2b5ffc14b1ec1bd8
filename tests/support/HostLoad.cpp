#include "HostLoad.h"

#include <cstring>
#include <memory>

#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "svg/EntryPoints.h"

namespace svgtest {
namespace {

// The hash of the load running on this thread (the callback's 32-bit user data cannot carry a
// pointer), and the row width in bytes.
thread_local std::uint32_t* tRowHash = nullptr;
thread_local std::size_t tRowBytes = 0;

std::int32_t FLT_CALL AcceptRow(std::uint32_t, ImagingKernel::BitmapRecord*,
                                const std::uint8_t* row, std::int32_t, std::int32_t, std::int32_t,
                                std::uint32_t) {
  if (tRowHash) {
    for (std::size_t i = 0; i < tRowBytes; ++i) *tRowHash = (*tRowHash ^ row[i]) * 16777619u;
  }
  return SUCCESS;
}

// The rows of the kept document delivered into a raster of the size fltInfo reported in `block`.
std::int32_t Render(const std::u16string& path, const WholeLoadSettings& settings,
                    const FileInfoBlock& block, InfoDataHolder* holder,
                    const ResolutionRecord* resolution) {
  const std::int32_t width = block.width;
  const std::int32_t height = block.height;
  ImagingKernel::BitmapRecord bitmap{};
  const std::int32_t init =
      ImagingKernel::InitBitmap(&bitmap, ImagingKernel::kBitmapRecordSize, width, height, 24);
  if (init != SUCCESS) return init;
  // The record is large: on the heap, zeroed like a host's.
  auto load = std::make_unique<LoadRecord>();
  std::memset(load.get(), 0, sizeof(LoadRecord));
  load->fileName = path.c_str();
  load->bitmap = &bitmap;
  load->rowCallback = &AcceptRow;
  load->rasterWidth = width;
  load->rasterHeight = height;
  load->infoHolder = holder;
  load->resolution = resolution;
  load->loadImageFromMemory = settings.loadImageFromMemory;
  load->options = settings.options;
  tRowHash = settings.rowHash;
  tRowBytes = static_cast<std::size_t>(width) * 3;
  if (tRowHash) *tRowHash = 2166136261u;
  const std::int32_t rc = fltLoad(load.get());
  tRowHash = nullptr;
  return rc;
}

}  // namespace

std::int32_t InfoAndLoad(const std::u16string& path, const WholeLoadSettings& settings) {
  InfoRecord info{};
  FileInfoBlock block{};
  InfoDataHolder holder{};
  ResolutionRecord resolution{};
  info.file = ImagingKernel::OpenFile(path.c_str(), ImagingKernel::kOpenReadFlags,
                                      ImagingKernel::kOpenReadPermission);
  if (info.file == ImagingKernel::kInvalidFile) return ERROR_FILE_OPEN;
  info.fileInfo = &block;
  info.infoDataSlot = &holder;
  info.resolution = &resolution;
  info.requestedWidth = settings.requestedWidth;
  info.requestedHeight = settings.requestedHeight;
  info.sizeMode = settings.sizeMode;
  info.loadImageFromMemory = settings.loadImageFromMemory;
  info.loadImageFromFile = settings.loadImageFromFile;
  info.options = settings.options;
  std::int32_t rc = fltInfo(&info);
  IgnoreCleanupResult(ImagingKernel::CloseFile(info.file));
  if (rc != SUCCESS) return rc;  // a failed fltInfo keeps no document
  if (settings.render) rc = Render(path, settings, block, &holder, &resolution);
  IgnoreCleanupResult(fltFreeData(holder.infoData, 0));
  return rc;
}

}  // namespace svgtest
