// System colours, device capabilities and rectangles.
#include "WinApi.h"

namespace {

// The classic light-grey scheme, as 0xRRGGBB, by system colour index.
constexpr std::uint32_t kSystemColours[] = {
    0xD4D0C8,  //  0 scrollbar
    0x3A6EA5,  //  1 background (desktop)
    0x0A246A,  //  2 active caption
    0x808080,  //  3 inactive caption
    0xD4D0C8,  //  4 menu
    0xFFFFFF,  //  5 window
    0x000000,  //  6 window frame
    0x000000,  //  7 menu text
    0x000000,  //  8 window text
    0xFFFFFF,  //  9 caption text
    0xD4D0C8,  // 10 active border
    0xD4D0C8,  // 11 inactive border
    0x808080,  // 12 application workspace
    0x0A246A,  // 13 highlight
    0xFFFFFF,  // 14 highlight text
    0xD4D0C8,  // 15 button face
    0x808080,  // 16 button shadow
    0x808080,  // 17 grey text
    0x000000,  // 18 button text
    0xD4D0C8,  // 19 inactive caption text
    0xFFFFFF,  // 20 button highlight
    0x404040,  // 21 3-D dark shadow
    0xD4D0C8,  // 22 3-D light
    0x000000,  // 23 info text
    0xFFFFE1,  // 24 info background
};

constexpr COLORREF ToColorRef(std::uint32_t rgb) {
  return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
}

}  // namespace

COLORREF GetSysColor(int index) {
  constexpr int count = static_cast<int>(sizeof kSystemColours / sizeof kSystemColours[0]);
  if (index < 0 || index >= count) return 0;
  return ToColorRef(kSystemColours[index]);
}

int GetDeviceCaps(HDC dc, int index) {
  if (index == LOGPIXELSX) return ImagingKernel::GetDCResolution(dc, 0);
  if (index == LOGPIXELSY) return ImagingKernel::GetDCResolution(dc, 1);
  return 0;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
  if (!rect) return 0;
  *rect = RECT{left, top, right, bottom};
  return 1;
}
