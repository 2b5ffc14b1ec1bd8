#pragma once
// The imaging kernel: tracked memory, object tracking, files, bitmaps and device contexts.
// It stands in for the host toolkit's closed imaging library and knows nothing of SVG.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ResultCodes.h"

namespace ImagingKernel {

// ---------------------------------------------------------------------------------------------
// Tracked memory. Every call names its source line and module (a UTF-16 literal such as
// u"Common/Vector"); the module pointer must stay valid for the life of the block.
// Blocks are not zeroed: callers zero them themselves.

void* AllocTracked(std::size_t count, std::size_t size, std::int32_t line, const char16_t* module);
void* AllocTrackedBlock(std::size_t count, std::size_t size, std::int32_t line,
                        const char16_t* module);
// The same without the fresh-byte pattern, for a caller that writes every byte at once (the pixels
// of a bitmap, filled as they are made): large blocks then cost one pass instead of two.
void* AllocTrackedUnfilled(std::size_t count, std::size_t size, std::int32_t line,
                           const char16_t* module);
// Moves the block to `newSize` bytes; null on failure, the old block staying valid. A null block
// allocates.
void* ReallocTracked(void* block, std::size_t newSize, std::int32_t line, const char16_t* module);
// Null does nothing.
void FreeTracked(void* block, std::int32_t line, const char16_t* module);

std::int32_t CompareMemory(const void* a, const void* b, std::size_t n);  // 0 when equal
void CopyMemory(void* target, const void* source, std::size_t n);         // overlap-safe
void SetMemory(void* target, int byte, std::size_t n);

// Global memory blocks handed between host services and the filter.
struct MemoryHandleBlock;
using MemoryHandle = MemoryHandleBlock*;
MemoryHandle AllocMemoryHandle(std::size_t bytes, std::int32_t line, const char16_t* module);
void* LockMemoryHandle(MemoryHandle handle);
void UnlockMemoryHandle(MemoryHandle handle);
void FreeMemoryHandle(MemoryHandle handle, std::int32_t line, const char16_t* module);
std::size_t GetMemoryHandleSize(MemoryHandle handle);

// Object tracking: kind 4 for an object, 5 for an array, after each creation with new and before
// each deletion.
inline constexpr std::int32_t kTrackedObject = 4;
inline constexpr std::int32_t kTrackedArray = 5;
void TrackObject(std::int32_t kind, const void* object, std::int32_t line, const char16_t* module);
void UntrackObject(std::int32_t kind, const void* object, std::int32_t line,
                   const char16_t* module);
// The same for objects made by the million (the XML reader's nodes), whose entry is a link the
// caller keeps right before the object: tracking links it into a list instead of a table, so it
// costs the same at any count and wherever the object lies. A linked object (the one starting
// at link + 1) counts in LiveObjectCount and LiveObjects like any other; the link must stay in
// place until it is untracked.
struct ObjectLink {
  ObjectLink* prev;
  ObjectLink* next;
  std::uint64_t packed;  // serial, kind, module and line, as the tracker keeps them
};
void TrackLinkedObject(ObjectLink* link, std::int32_t kind, std::int32_t line,
                       const char16_t* module);
// Counts as an unknown untrack when the link is not tracked.
void UntrackLinkedObject(ObjectLink* link);
// UntrackObject for an object the caller may have tracked either way: false, and nothing
// counted, when the table holds no entry for it.
bool UntrackObjectIfTracked(const void* object);

// --- Diagnostics for tests and the host ---
struct LiveBlock {
  const char16_t* module;
  std::int32_t line;
  std::size_t size;
  std::uint64_t serial;  // allocation order, increasing
};
struct LiveObject {
  std::int32_t kind;
  const void* object;
  const char16_t* module;
  std::int32_t line;
  std::uint64_t serial;
};
std::size_t LiveBlockCount();
std::vector<LiveBlock> LiveBlocks();
std::size_t LiveObjectCount();
std::vector<LiveObject> LiveObjects();
// Serial number the next allocation or tracked object will receive.
std::uint64_t NextSerial();
// Number of UntrackObject calls for objects that were not tracked, since the last reset.
std::size_t UnknownUntrackCount();
void ResetUnknownUntrackCount();
// Fault injection: the n-th allocation from now (n >= 1; AllocTracked, AllocTrackedBlock,
// ReallocTracked and AllocMemoryHandle all count) fails, once. 0 switches it off.
void FailNthAllocation(std::uint64_t n);
// Counts an allocation the caller carves from a block it already holds, as fault injection
// counts allocations; false when this one must fail. Needs no lock.
bool CountCarvedAllocation();
// Allocations made since the process started (the same ones that fault injection counts).
std::uint64_t AllocationCount();
// True when an injected failure happened since the switch was last set.
bool InjectedFailureHappened();

// ---------------------------------------------------------------------------------------------
// Files. Handles are 32-bit; -1 means failure. Names are UTF-16, converted to UTF-8 for the file
// system ('\' is read as '/'). Open flags follow the C run-time's: access = flags & 3
// (0 read, 1 write, 2 read-write), 0x100 create, 0x200 truncate, 0x400 exclusive, 0x8 append,
// 0x8000 binary (ignored). Permission 0x100 read, 0x80 write. Opening with create and write access
// truncates an existing file.

using FileHandle = std::int32_t;
inline constexpr FileHandle kInvalidFile = -1;
inline constexpr std::int32_t kOpenReadFlags = 0x8000;
inline constexpr std::int32_t kOpenReadPermission = 0x100;
inline constexpr std::int32_t kOpenWriteCreateFlags = 0x102;
inline constexpr std::int32_t kOpenWriteCreatePermission = 0x180;

FileHandle OpenFile(const char16_t* name, std::int32_t flags, std::int32_t permission);
std::int32_t ReadFile(FileHandle file, void* buffer, std::int32_t count);         // bytes, -1 error
std::int32_t WriteFile(FileHandle file, const void* buffer, std::int32_t count);  // bytes, -1 error
std::int32_t SeekFile(FileHandle file, std::int32_t offset, std::int32_t origin);  // position or -1
// SUCCESS, ERROR_FILE_WRITE when the close failed, ERROR_INV_PARAMETER for a handle not open.
[[nodiscard]] std::int32_t CloseFile(FileHandle file);
// Copies `source` over `target` (failIfExists 0 overwrites) as OpenFileReplacing writes: a failed
// copy leaves a previous target as it was. 0 on failure, 1 on success.
[[nodiscard]] std::int32_t CopyFile(const char16_t* source, const char16_t* target,
                                    std::int32_t failIfExists);
// Renames `source` to `target`, replacing it atomically; SUCCESS or ERROR_FILE_WRITE.
[[nodiscard]] std::int32_t RenameFile(const char16_t* source, const char16_t* target);
// Removes a file; SUCCESS or ERROR_FILE_OPEN.
[[nodiscard]] std::int32_t RemoveFile(const char16_t* name);

// Writing a file so that nothing is lost. OpenFileReplacing gives a write handle on a new file in
// the folder of the file `target` leads to; CommitFile flushes it to disk, closes it and renames
// it over that file, so readers see the old content or the new one, never a part. A symbolic link
// is followed to the file it points to (also when that does not exist yet), which is replaced in
// its own folder; the link itself stays. An existing target that is not a regular file is never
// replaced: a character device or a FIFO that someone reads is written directly (so
// "/dev/stdout" works), anything else (a folder, a block device, a socket, a FIFO nobody reads) is
// refused. So is a regular file the caller may not write. kInvalidFile when refused or when no new
// file can be created.
[[nodiscard]] FileHandle OpenFileReplacing(const char16_t* target);
// Completes a handle of OpenFileReplacing. SUCCESS, or ERROR_FILE_WRITE when any step failed: the
// new file is then removed and the target left as it was. ERROR_INV_PARAMETER for another handle.
[[nodiscard]] std::int32_t CommitFile(FileHandle file);
// Closes a handle of OpenFileReplacing and removes its new file: the target stays as it was.
// CloseFile on such a handle does the same.
void DiscardFile(FileHandle file);
// The path of the new file a handle of OpenFileReplacing writes, so that a caller can remove it
// if the process is stopped before the handle is completed; false for a handle that writes its
// target directly and for any other handle.
bool ReplacementNewPath(FileHandle file, std::string* path);
// The UTF-8 path the file system takes for a UTF-16 name, '\' read as '/'. False for a null or
// empty name and for an unpaired surrogate, which no UTF-8 path can hold.
bool ToFileSystemPath(const char16_t* name, std::string* out);

// ---------------------------------------------------------------------------------------------
// Bitmaps. The record is 168 bytes and holds no native pointer, so it is the same on 32- and
// 64-bit targets. Pixels live in a kernel store behind `pixelStore`.

#pragma pack(push, 4)
struct BitmapRecord {
  std::uint32_t magic;          // 0: kBitmapMagic once initialised
  std::uint32_t pixelStore;     // 4: handle of the pixel store, 0 = none
  std::uint32_t flags;          // 8: reserved
  std::int32_t width;           // 12
  std::int32_t height;          // 16
  std::int32_t bitsPerPixel;    // 20: 24 or 32
  std::int32_t bytesPerLine;    // 24: packed row size, ((width * bpp + 31) / 32) * 4
  std::uint32_t pixelBytes;     // 28: bytesPerLine * height
  std::uint8_t reserved32[20];  // 32
  std::int32_t pixelOrder;      // 52: kPixelOrderBGR (default) or kPixelOrderRGB
  std::uint8_t reserved56[16];  // 56
  std::int32_t xResolution;     // 72: dots per inch
  std::int32_t yResolution;     // 76
  std::uint8_t reserved80[88];  // 80
};
#pragma pack(pop)
static_assert(sizeof(BitmapRecord) == 168);
// The fields the filter and the host touch sit at these offsets on every target.
static_assert(offsetof(BitmapRecord, height) == 16);
static_assert(offsetof(BitmapRecord, bitsPerPixel) == 20);
static_assert(offsetof(BitmapRecord, bytesPerLine) == 24);
static_assert(offsetof(BitmapRecord, pixelOrder) == 52);
static_assert(offsetof(BitmapRecord, xResolution) == 72);
static_assert(offsetof(BitmapRecord, yResolution) == 76);
inline constexpr std::int32_t kBitmapRecordSize = 168;
inline constexpr std::uint32_t kBitmapMagic = 0x424D5031;  // "BMP1"
inline constexpr std::int32_t kPixelOrderBGR = 0;          // rows hold B, G, R (, A) per pixel
inline constexpr std::int32_t kPixelOrderRGB = 1;          // rows hold R, G, B (, A) per pixel

// Sets width, height, bits per pixel, bytes per line and the default pixel order; allocates
// nothing.
[[nodiscard]] std::int32_t InitBitmap(BitmapRecord* record, std::int32_t recordSize,
                                      std::int32_t width, std::int32_t height,
                                      std::int32_t bitsPerPixel);
// Allocates zero-filled pixels (24 or 32 bits per pixel only): ERROR_NO_MEMORY when they cannot
// be had, also for bitmaps of more than kMaxBitmapPixels pixels.
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;
[[nodiscard]] std::int32_t AllocateBitmap(BitmapRecord* record, std::int32_t inMemory);
// The same with every pixel painted opaque `colour` (0x00BBGGRR), in the one pass that makes
// them.
[[nodiscard]] std::int32_t AllocateFilledBitmap(BitmapRecord* record, std::uint32_t colour);
// What InitBitmap and AllocateBitmap would answer for a width x height bitmap, without taking any
// memory: SUCCESS, ERROR_INV_PARAMETER for a size no record can describe (negative, or more
// bytes than the record's fields hold), ERROR_NO_MEMORY beyond kMaxBitmapPixels. Byte counts are
// worked out in 64 bits.
[[nodiscard]] std::int32_t CheckBitmapSize(std::int32_t width, std::int32_t height,
                                           std::int32_t bitsPerPixel);
// Releases the pixels; safe on a record without pixels. The record stays reusable.
[[nodiscard]] std::int32_t FreeBitmap(BitmapRecord* record);
// A copy of `source` with its own pixels.
[[nodiscard]] std::int32_t CopyBitmap(BitmapRecord* target, const BitmapRecord* source,
                                      std::int32_t recordSize);
// Paints every pixel with colour 0x00BBGGRR (opaque).
[[nodiscard]] std::int32_t FillBitmap(BitmapRecord* record, std::uint32_t colour);
[[nodiscard]] std::int32_t BeginRowAccess(BitmapRecord* record);
// Copies row `row` (0 = top) as packed pixels in the record's pixel order: 3 bytes per pixel at 24
// bits, 4 (with straight alpha last) at 32 bits. Copies at most `bytes` bytes.
[[nodiscard]] std::int32_t GetBitmapRow(const BitmapRecord* record, void* buffer, std::int32_t row,
                                        std::int32_t bytes);
[[nodiscard]] std::int32_t EndRowAccess(BitmapRecord* record);
// The inverse of GetBitmapRow, for the host's image decoders.
[[nodiscard]] std::int32_t PutBitmapRow(BitmapRecord* record, const void* buffer, std::int32_t row,
                                        std::int32_t bytes);

// Direct pixel access for the vector kernel: one 32-bit word per pixel, native-endian
// 0xAARRGGBB with premultiplied alpha (alpha 0xFF for 24-bit bitmaps), `stride` bytes per row,
// row 0 at the top. This is the layout Cairo's RGB24 and ARGB32 image formats use.
struct PixelView {
  std::uint32_t* pixels;
  std::int32_t width;
  std::int32_t height;
  std::int32_t stride;
  bool hasAlpha;
};
[[nodiscard]] std::int32_t GetBitmapPixels(const BitmapRecord* record, PixelView* out);
// Packs row `row` of `view` (0 <= row < height) into `out` as GetBitmapRow does for a bitmap of
// the view's depth and `pixelOrder`, bytesPerLine bytes with the padding. For a caller that
// delivers every row of a bitmap it holds: one store lookup for all rows instead of one per row.
void PackPixelRow(const PixelView& view, std::int32_t row, std::int32_t pixelOrder,
                  std::uint8_t* out);

// ---------------------------------------------------------------------------------------------
// Device contexts. A bitmap context draws into the bitmap's own pixels; the screen context has
// no pixels and reports 96 dots per inch.
struct DeviceContextData;
using DeviceContext = DeviceContextData*;

DeviceContext CreateBitmapDC(BitmapRecord* record);  // null on failure
void DeleteBitmapDC(DeviceContext dc);
DeviceContext GetScreenDC(std::int32_t zero, std::int32_t line, const char16_t* module);
void ReleaseScreenDC(std::int32_t zero, DeviceContext dc, std::int32_t line,
                     const char16_t* module);
inline constexpr std::int32_t kScreenDpi = 96;
// The pixels a bitmap context draws into; false for the screen context or a null context.
bool GetDCPixels(DeviceContext dc, PixelView* out);
// Dots per inch along an axis (0 horizontal, 1 vertical); 0 for a null context or another axis.
std::int32_t GetDCResolution(DeviceContext dc, std::int32_t axis);
// Screen contexts handed out by GetScreenDC and not yet released, so tests can check that every
// caller releases what it took.
std::int32_t OutstandingScreenDCs();

}  // namespace ImagingKernel
