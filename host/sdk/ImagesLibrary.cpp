// libsvgfilter-images: the host's image services (host/services) behind a C interface. The C
// records have the C++ records' layout (tests/layout checks it), so the services are stored
// through the C++ view of each record and keep their exact types.
#include <filesystem>

#include "ImageServices.h"
#include "ImagingKernel.h"
#include "ResultCodes.h"
#include "svg/HostRecords.h"
#include "svgfilter-images.h"

namespace {

static_assert(SVGFILTER_IMAGE_FORMAT_PNG == HostServices::kFormatPng);
static_assert(SVGFILTER_IMAGE_FORMAT_JPEG == HostServices::kFormatJpeg);

template <class Cpp, class C>
Cpp* AsCpp(C* record) {
  return reinterpret_cast<Cpp*>(record);
}

// The UTF-8 name as a path; an empty path for null or empty.
bool PathOf(const char* utf8, std::filesystem::path* out) {
  out->clear();
  if (!utf8 || !*utf8) return true;
  if (ImgUtf8ToUtf16(utf8, nullptr, 0) < 0) return false;
  *out = std::filesystem::path(utf8);
  return true;
}

}  // namespace

extern "C" {

void svgfilter_images_register(FltInfoRecord* info, FltLoadRecord* load, FltSaveRecord* save) {
  if (auto* record = AsCpp<InfoRecord>(info)) {
    record->loadImageFromMemory = HostServices::LoadImageFromMemory;
    record->loadImageFromFile = HostServices::LoadImageFromFile;
    record->options.readImageFile = HostServices::ReadImageFile;
  }
  if (auto* record = AsCpp<LoadRecord>(load)) {
    record->loadImageFromMemory = HostServices::LoadImageFromMemory;
    record->options.readImageFile = HostServices::ReadImageFile;
  }
  if (auto* record = AsCpp<SaveRecord>(save)) {
    record->saveImageToMemory = HostServices::SaveImageToMemory;
    record->saveImageToFile = HostServices::SaveImageToFile;
  }
}

int32_t svgfilter_images_set_folder(const char* folder) {
  std::filesystem::path path;
  if (!PathOf(folder, &path)) return IMG_ERROR_INV_PARAMETER;
  HostServices::SetImageBaseFolder(path);
  return IMG_SUCCESS;
}

int32_t svgfilter_images_set_root(const char* root) {
  std::filesystem::path path;
  if (!PathOf(root, &path)) return IMG_ERROR_INV_PARAMETER;
  HostServices::SetImageRoot(path);
  return IMG_SUCCESS;
}

int32_t svgfilter_images_decode(const void* bytes, int32_t byteCount, ImgBitmapRecord* bitmap) {
  return HostServices::LoadImageFromMemory(bytes, AsCpp<ImagingKernel::BitmapRecord>(bitmap),
                                           ImagingKernel::kBitmapRecordSize, 0, 1, byteCount,
                                           nullptr, nullptr);
}

int32_t svgfilter_images_encode(ImgBitmapRecord* bitmap, int32_t format, ImgMemoryHandle* bytes,
                                int32_t* byteCount) {
  return HostServices::SaveImageToMemory(AsCpp<ImagingKernel::MemoryHandle>(bytes),
                                         AsCpp<ImagingKernel::BitmapRecord>(bitmap), format, 0, 0,
                                         byteCount, 0);
}

}  // extern "C"
