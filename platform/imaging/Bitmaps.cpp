// Bitmaps. The record holds a 32-bit handle of a pixel store; the store keeps one 32-bit word
// per pixel (native-endian 0xAARRGGBB, premultiplied alpha, width * 4 bytes per row, row 0 on
// top), the layout the vector kernel draws into. Rows go in and out packed: 3 bytes per pixel at
// 24 bits, 4 bytes with straight alpha last at 32 bits, in the byte order of `pixelOrder`, each
// row padded with zeros to bytesPerLine.
//
// The pixels come from the tracked allocator, so a bitmap that is never freed shows up as a live
// block, and fault injection reaches AllocateBitmap and CopyBitmap.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "ImagingKernel.h"

namespace ImagingKernel {
namespace {

constexpr const char16_t* kModule = u"ImagingKernel/Bitmap";
constexpr std::uint32_t kOpaque = 0xFF000000u;

struct PixelStore {
  std::uint32_t* pixels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t bitsPerPixel;
  std::int32_t openRowAccesses;
};

struct StoreTable {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, PixelStore> stores;
  std::uint32_t next = 1;
};

StoreTable& Stores() {
  static StoreTable* table = new StoreTable;  // never destroyed, like the memory registry
  return *table;
}

bool IsInitialised(const BitmapRecord* record) { return record && record->magic == kBitmapMagic; }

// A copy of the store behind the record; false when the record holds no live pixels.
bool FindStore(const BitmapRecord* record, PixelStore* out) {
  if (!IsInitialised(record) || record->pixelStore == 0) return false;
  StoreTable& t = Stores();
  std::lock_guard lock(t.mutex);
  auto it = t.stores.find(record->pixelStore);
  if (it == t.stores.end()) return false;
  *out = it->second;
  return true;
}

std::int64_t PackedRowBytes(std::int64_t width, std::int64_t bitsPerPixel) {
  return ((width * bitsPerPixel + 31) / 32) * 4;
}

bool IsKnownDepth(std::int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

std::size_t PixelCount(std::int32_t width, std::int32_t height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The word of a zero-filled pixel: opaque black at 24 bits, transparent black at 32.
std::uint32_t BlankWord(std::int32_t bitsPerPixel) { return bitsPerPixel == 24 ? kOpaque : 0; }

// The store word of an opaque colour 0x00BBGGRR.
std::uint32_t OpaqueWord(std::uint32_t colour) {
  std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  return kOpaque | (r << 16) | (g << 8) | b;
}

void FillWords(std::uint32_t* pixels, std::size_t count, std::uint32_t word) {
  std::fill(pixels, pixels + count, word);
}

// Makes a store whose pixels are all `word`, or, with `copyFrom`, copies of those pixels: either
// way every pixel is written once, so the block skips the allocator's fresh-byte pattern.
std::uint32_t CreateStore(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel,
                          std::int32_t line, std::uint32_t word,
                          const std::uint32_t* copyFrom = nullptr) {
  std::size_t count = PixelCount(width, height);
  auto* pixels = static_cast<std::uint32_t*>(AllocTrackedUnfilled(count, 4, line, kModule));
  if (!pixels) return 0;
  if (copyFrom)
    CopyMemory(pixels, copyFrom, count * 4);
  else
    FillWords(pixels, count, word);
  StoreTable& t = Stores();
  std::lock_guard lock(t.mutex);
  std::uint32_t handle = t.next++;
  if (t.next == 0) t.next = 1;  // 0 means "no pixels"
  t.stores[handle] = PixelStore{pixels, width, height, bitsPerPixel, 0};
  return handle;
}

void DestroyStore(std::uint32_t handle) {
  std::uint32_t* pixels = nullptr;
  {
    StoreTable& t = Stores();
    std::lock_guard lock(t.mutex);
    auto it = t.stores.find(handle);
    if (it == t.stores.end()) return;
    pixels = it->second.pixels;
    t.stores.erase(it);
  }
  FreeTracked(pixels, __LINE__, kModule);
}

[[nodiscard]] std::int32_t AdjustRowAccess(const BitmapRecord* record, std::int32_t delta) {
  if (!IsInitialised(record) || record->pixelStore == 0) return ERROR_INV_PARAMETER;
  StoreTable& t = Stores();
  std::lock_guard lock(t.mutex);
  auto it = t.stores.find(record->pixelStore);
  if (it == t.stores.end()) return ERROR_INV_PARAMETER;
  if (it->second.openRowAccesses + delta < 0) return ERROR_INV_PARAMETER;
  it->second.openRowAccesses += delta;
  return SUCCESS;
}

std::uint8_t Channel(std::uint32_t word, int shift) {
  return static_cast<std::uint8_t>((word >> shift) & 0xFF);
}

std::uint8_t Unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  unsigned v = (c * 255u + a / 2u) / a;
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

std::uint8_t Premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((c * a + 127u) / 255u);
}

// One store word as packed bytes: the first three in pixel order, the fourth straight alpha.
void WordToBytes(std::uint32_t word, bool rgbOrder, bool withAlpha, std::uint8_t out[4]) {
  std::uint8_t a = withAlpha ? Channel(word, 24) : 0xFF;
  std::uint8_t r = Channel(word, 16), g = Channel(word, 8), b = Channel(word, 0);
  if (withAlpha) {
    r = Unpremultiply(r, a);
    g = Unpremultiply(g, a);
    b = Unpremultiply(b, a);
  }
  out[0] = rgbOrder ? r : b;
  out[1] = g;
  out[2] = rgbOrder ? b : r;
  out[3] = a;
}

std::uint32_t BytesToWord(const std::uint8_t* in, bool rgbOrder, bool withAlpha) {
  std::uint8_t r = rgbOrder ? in[0] : in[2];
  std::uint8_t g = in[1];
  std::uint8_t b = rgbOrder ? in[2] : in[0];
  std::uint8_t a = 0xFF;
  if (withAlpha) {
    a = in[3];
    r = Premultiply(r, a);
    g = Premultiply(g, a);
    b = Premultiply(b, a);
  }
  return (std::uint32_t(a) << 24) | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | b;
}

// Checks the arguments shared by GetBitmapRow and PutBitmapRow.
bool RowArgumentsValid(const BitmapRecord* record, const void* buffer, std::int32_t row,
                       std::int32_t bytes, PixelStore* store) {
  return buffer && bytes >= 0 && FindStore(record, store) && row >= 0 && row < store->height;
}

// SUCCESS when a record can describe a width x height bitmap at this depth.
std::int32_t CheckRecordSize(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
  if (width < 0 || height < 0 || !IsKnownDepth(bitsPerPixel)) return ERROR_INV_PARAMETER;
  std::int64_t bytesPerLine = PackedRowBytes(width, bitsPerPixel);
  std::int64_t pixelBytes = bytesPerLine * height;
  if (bytesPerLine > INT32_MAX || pixelBytes > UINT32_MAX) return ERROR_INV_PARAMETER;
  return SUCCESS;
}

// SUCCESS when the pixels of a width x height bitmap may be allocated at all.
std::int32_t CheckPixelCount(std::int32_t width, std::int32_t height) {
  // A bound on the raster a host may ask for: beyond it the pixels would not be addressable with
  // 32-bit strides, and an absurd request must fail cleanly rather than exhaust the machine.
  if (std::int64_t{width} * height > kMaxBitmapPixels || width > INT32_MAX / 4)
    return ERROR_NO_MEMORY;
  return SUCCESS;
}

// Gives the record a store whose pixels are all `word`.
std::int32_t AllocateStore(BitmapRecord* record, std::uint32_t word, std::int32_t line) {
  if (!IsInitialised(record) || record->pixelStore != 0) return ERROR_INV_PARAMETER;
  if (record->bitsPerPixel != 24 && record->bitsPerPixel != 32) return ERROR_INV_PARAMETER;
  if (record->width < 0 || record->height < 0) return ERROR_INV_PARAMETER;
  if (CheckPixelCount(record->width, record->height) != SUCCESS) return ERROR_NO_MEMORY;
  std::uint32_t store =
      CreateStore(record->width, record->height, record->bitsPerPixel, line, word);
  if (store == 0) return ERROR_NO_MEMORY;
  record->pixelStore = store;
  return SUCCESS;
}

// Packs `width` store words as 3-byte pixels in the given order: the hot loop of row
// delivery, free of per-pixel bounds checks.
void PackOpaqueRow(const std::uint32_t* words, std::int32_t width, bool rgbOrder,
                   std::uint8_t* out) {
  const int firstShift = rgbOrder ? 16 : 0, lastShift = rgbOrder ? 0 : 16;
  for (std::int32_t x = 0; x < width; ++x, out += 3) {
    const std::uint32_t word = words[x];
    out[0] = Channel(word, firstShift);
    out[1] = Channel(word, 8);
    out[2] = Channel(word, lastShift);
  }
}

void PackAlphaRow(const std::uint32_t* words, std::int32_t width, bool rgbOrder,
                  std::uint8_t* out) {
  for (std::int32_t x = 0; x < width; ++x, out += 4) WordToBytes(words[x], rgbOrder, true, out);
}

// Packs one whole row with its padding; `out` holds PackedRowBytes(width, bits) bytes.
void PackRow(const std::uint32_t* words, std::int32_t width, std::int32_t bitsPerPixel,
             bool rgbOrder, std::uint8_t* out) {
  const std::int64_t pixelBytes = std::int64_t{width} * (bitsPerPixel / 8);
  if (bitsPerPixel == 32)
    PackAlphaRow(words, width, rgbOrder, out);
  else
    PackOpaqueRow(words, width, rgbOrder, out);
  const std::int64_t rowBytes = PackedRowBytes(width, bitsPerPixel);
  for (std::int64_t at = pixelBytes; at < rowBytes; ++at) out[at] = 0;
}

}  // namespace

std::int32_t CheckBitmapSize(std::int32_t width, std::int32_t height, std::int32_t bitsPerPixel) {
  std::int32_t rc = CheckRecordSize(width, height, bitsPerPixel);
  if (rc == SUCCESS && bitsPerPixel != 24 && bitsPerPixel != 32) rc = ERROR_INV_PARAMETER;
  return rc == SUCCESS ? CheckPixelCount(width, height) : rc;
}

std::int32_t InitBitmap(BitmapRecord* record, std::int32_t recordSize, std::int32_t width,
                        std::int32_t height, std::int32_t bitsPerPixel) {
  if (!record || recordSize < kBitmapRecordSize) return ERROR_INV_PARAMETER;
  const std::int32_t rc = CheckRecordSize(width, height, bitsPerPixel);
  if (rc != SUCCESS) return rc;
  std::int64_t bytesPerLine = PackedRowBytes(width, bitsPerPixel);
  std::int64_t pixelBytes = bytesPerLine * height;
  SetMemory(record, 0, sizeof(BitmapRecord));
  record->magic = kBitmapMagic;
  record->width = width;
  record->height = height;
  record->bitsPerPixel = bitsPerPixel;
  record->bytesPerLine = static_cast<std::int32_t>(bytesPerLine);
  record->pixelBytes = static_cast<std::uint32_t>(pixelBytes);
  record->pixelOrder = kPixelOrderBGR;
  return SUCCESS;
}

std::int32_t AllocateBitmap(BitmapRecord* record, std::int32_t) {
  return AllocateStore(record, record ? BlankWord(record->bitsPerPixel) : 0, __LINE__);
}

std::int32_t AllocateFilledBitmap(BitmapRecord* record, std::uint32_t colour) {
  return AllocateStore(record, OpaqueWord(colour), __LINE__);
}

std::int32_t FreeBitmap(BitmapRecord* record) {
  if (!record) return ERROR_INV_PARAMETER;
  if (!IsInitialised(record)) return SUCCESS;  // never given pixels: nothing to release
  if (record->pixelStore != 0) DestroyStore(record->pixelStore);
  record->pixelStore = 0;
  return SUCCESS;
}

std::int32_t CopyBitmap(BitmapRecord* target, const BitmapRecord* source, std::int32_t recordSize) {
  if (!target || !IsInitialised(source) || recordSize < kBitmapRecordSize || target == source)
    return ERROR_INV_PARAMETER;
  PixelStore from;
  bool hasPixels = FindStore(source, &from);
  CopyMemory(target, source, sizeof(BitmapRecord));
  target->pixelStore = 0;
  if (!hasPixels) return SUCCESS;
  std::uint32_t store =
      CreateStore(from.width, from.height, from.bitsPerPixel, __LINE__, 0, from.pixels);
  if (store == 0) return ERROR_NO_MEMORY;
  target->pixelStore = store;
  return SUCCESS;
}

std::int32_t FillBitmap(BitmapRecord* record, std::uint32_t colour) {
  PixelStore store;
  if (!FindStore(record, &store)) return ERROR_INV_PARAMETER;
  FillWords(store.pixels, PixelCount(store.width, store.height), OpaqueWord(colour));
  return SUCCESS;
}

std::int32_t BeginRowAccess(BitmapRecord* record) { return AdjustRowAccess(record, +1); }

std::int32_t EndRowAccess(BitmapRecord* record) { return AdjustRowAccess(record, -1); }

std::int32_t GetBitmapRow(const BitmapRecord* record, void* buffer, std::int32_t row,
                          std::int32_t bytes) {
  PixelStore store;
  if (!RowArgumentsValid(record, buffer, row, bytes, &store)) return ERROR_INV_PARAMETER;
  bool rgb = record->pixelOrder == kPixelOrderRGB;
  bool alpha = store.bitsPerPixel == 32;
  std::int64_t pixelSize = alpha ? 4 : 3;
  std::int64_t rowBytes = PackedRowBytes(store.width, store.bitsPerPixel);
  auto* out = static_cast<std::uint8_t*>(buffer);
  const std::uint32_t* words = store.pixels + static_cast<std::size_t>(row) * store.width;
  if (bytes >= rowBytes) {
    PackRow(words, store.width, store.bitsPerPixel, rgb, out);
    return SUCCESS;
  }
  // A buffer shorter than the row takes its first `bytes` bytes, even part of a pixel.
  std::int64_t limit = bytes;
  std::int64_t at = 0;
  for (std::int32_t x = 0; x < store.width && at < limit; ++x) {
    std::uint8_t px[4];
    WordToBytes(words[x], rgb, alpha, px);
    for (std::int64_t k = 0; k < pixelSize && at < limit; ++k) out[at++] = px[k];
  }
  while (at < limit) out[at++] = 0;  // row padding
  return SUCCESS;
}

std::int32_t PutBitmapRow(BitmapRecord* record, const void* buffer, std::int32_t row,
                          std::int32_t bytes) {
  PixelStore store;
  if (!RowArgumentsValid(record, buffer, row, bytes, &store)) return ERROR_INV_PARAMETER;
  bool rgb = record->pixelOrder == kPixelOrderRGB;
  bool alpha = store.bitsPerPixel == 32;
  std::int64_t pixelSize = alpha ? 4 : 3;
  auto* in = static_cast<const std::uint8_t*>(buffer);
  std::uint32_t* words = store.pixels + static_cast<std::size_t>(row) * store.width;
  // Only whole pixels that the buffer holds are stored; the rest of the row is left as it was.
  std::int64_t whole = bytes / pixelSize;
  std::int64_t count = whole < store.width ? whole : store.width;
  for (std::int64_t x = 0; x < count; ++x) words[x] = BytesToWord(in + x * pixelSize, rgb, alpha);
  return SUCCESS;
}

std::int32_t GetBitmapPixels(const BitmapRecord* record, PixelView* out) {
  PixelStore store;
  if (!out || !FindStore(record, &store)) return ERROR_INV_PARAMETER;
  *out =
      PixelView{store.pixels, store.width, store.height, store.width * 4, store.bitsPerPixel == 32};
  return SUCCESS;
}

void PackPixelRow(const PixelView& view, std::int32_t row, std::int32_t pixelOrder,
                  std::uint8_t* out) {
  const auto* words = reinterpret_cast<const std::uint8_t*>(view.pixels) +
                      static_cast<std::size_t>(row) * static_cast<std::size_t>(view.stride);
  PackRow(reinterpret_cast<const std::uint32_t*>(words), view.width, view.hasAlpha ? 32 : 24,
          pixelOrder == kPixelOrderRGB, out);
}

}  // namespace ImagingKernel
