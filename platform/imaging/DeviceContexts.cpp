// Device contexts. A bitmap context refers to the bitmap's pixel store by handle, not to the
// record, so it always draws into the pixels that FillBitmap paints and GetBitmapRow reads, and a
// context that outlives its bitmap simply has no pixels. The screen context is one static object
// that reports 96 dots per inch; handing it out costs nothing.
#include <atomic>

#include "ImagingKernel.h"

namespace ImagingKernel {

struct DeviceContextData {
  std::uint32_t magic;
  bool isScreen;
  BitmapRecord target;  // a copy of the bitmap's record: its store handle and resolution
};

namespace {

constexpr const char16_t* kModule = u"ImagingKernel/DeviceContext";
constexpr std::uint32_t kDCMagic = 0x44435854;      // "DCXT"
constexpr std::uint32_t kDeadDCMagic = 0x44454144;  // "DEAD"

std::atomic<std::int32_t> outstandingScreens{0};

DeviceContextData& Screen() {
  static DeviceContextData screen{kDCMagic, true, {}};
  return screen;
}

bool IsValid(DeviceContext dc) { return dc && dc->magic == kDCMagic; }

std::int32_t OrDefault(std::int32_t dpi) { return dpi > 0 ? dpi : kScreenDpi; }

}  // namespace

DeviceContext CreateBitmapDC(BitmapRecord* record) {
  PixelView view;
  if (GetBitmapPixels(record, &view) != SUCCESS) return nullptr;
  auto* dc = static_cast<DeviceContextData*>(
      AllocTracked(1, sizeof(DeviceContextData), __LINE__, kModule));
  if (!dc) return nullptr;
  dc->magic = kDCMagic;
  dc->isScreen = false;
  CopyMemory(&dc->target, record, sizeof(BitmapRecord));
  return dc;
}

void DeleteBitmapDC(DeviceContext dc) {
  if (!IsValid(dc) || dc->isScreen) return;
  dc->magic = kDeadDCMagic;
  FreeTracked(dc, __LINE__, kModule);
}

DeviceContext GetScreenDC(std::int32_t, std::int32_t, const char16_t*) {
  ++outstandingScreens;
  return &Screen();
}

void ReleaseScreenDC(std::int32_t, DeviceContext dc, std::int32_t, const char16_t*) {
  if (dc == &Screen()) --outstandingScreens;
}

std::int32_t OutstandingScreenDCs() { return outstandingScreens.load(); }

bool GetDCPixels(DeviceContext dc, PixelView* out) {
  if (!IsValid(dc) || dc->isScreen || !out) return false;
  return GetBitmapPixels(&dc->target, out) == SUCCESS;
}

std::int32_t GetDCResolution(DeviceContext dc, std::int32_t axis) {
  if (!IsValid(dc) || (axis != 0 && axis != 1)) return 0;
  if (dc->isScreen) return kScreenDpi;
  return OrDefault(axis == 0 ? dc->target.xResolution : dc->target.yResolution);
}

}  // namespace ImagingKernel
