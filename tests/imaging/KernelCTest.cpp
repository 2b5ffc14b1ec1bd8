// The imaging kernel's C calls, as a host written in C reaches them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ImagingKernel.h"
#include "ImagingKernelC.h"
#include "TestFiles.h"

namespace {

// An empty utf16 is also the right answer for the empty input, so it cannot signal refusal on its
// own; valid tells the two apart.
struct WideCase {
  const char* name;
  const char* utf8;
  std::u16string utf16;  // empty with valid false: refused
  bool valid;
};

// GoogleTest finds this through argument-dependent lookup, so a failure message shows the case
// name and not a byte dump of the struct.
void PrintTo(const WideCase& c, std::ostream* os) { *os << c.name; }

class Utf8ToUtf16 : public ::testing::TestWithParam<WideCase> {};

TEST_P(Utf8ToUtf16, WritesTheNameOrRefusesIt) {
  const WideCase& c = GetParam();
  uint16_t out[16];
  // Every unit starts as 0xABAB, so the zero check after the text passes only if the call itself
  // wrote the terminator.
  std::memset(out, 0xAB, sizeof out);
  const int32_t length = ImgUtf8ToUtf16(c.utf8, out, 16);
  if (!c.valid) {
    EXPECT_EQ(length, -1);
    return;
  }
  // This has to stop the test on a mismatch, because length is used next as the end of a range and
  // as an index into out.
  ASSERT_EQ(length, static_cast<int32_t>(c.utf16.size()));
  EXPECT_EQ(std::u16string(out, out + length), c.utf16);
  EXPECT_EQ(out[length], 0);
}

// The refused inputs are ones a lax decoder would accept. C0 AF yields 0x00 and 0x2F, a slash
// hidden in two bytes; ED A0 80 yields the surrogate D800; F4 90 80 80 yields 0x110000, one past
// the last code point. Among the accepted ones, U+1F600 becomes the pair D83D DE00, so its length
// is 2 and not 1.
INSTANTIATE_TEST_SUITE_P(
    KernelC, Utf8ToUtf16,
    ::testing::Values(WideCase{"ascii", "a/b.svg", u"a/b.svg", true},
                      WideCase{"two_bytes", "caf\xC3\xA9", u"caf\u00E9", true},
                      WideCase{"three_bytes", "\xE2\x82\xAC", u"\u20AC", true},
                      WideCase{"four_bytes_pair", "\xF0\x9F\x98\x80", u"\U0001F600", true},
                      WideCase{"empty", "", u"", true},
                      WideCase{"overlong_slash", "\xC0\xAF", u"", false},
                      WideCase{"overlong_three", "\xE0\x80\xAF", u"", false},
                      WideCase{"surrogate", "\xED\xA0\x80", u"", false},
                      WideCase{"past_last_code_point", "\xF4\x90\x80\x80", u"", false},
                      WideCase{"truncated", "ab\xE2\x82", u"", false},
                      WideCase{"lone_continuation", "\x80", u"", false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(KernelC, Utf8ToUtf16LeavesATooSmallBufferAloneAndSaysWhatItNeeds) {
  uint16_t out[4] = {7, 7, 7, 7};
  // The result leaves out the NUL, so text fits only when the result is below the capacity. Here 4
  // units plus the NUL need 5.
  EXPECT_EQ(ImgUtf8ToUtf16("abcd", out, 4), 4);  // the NUL would not fit
  EXPECT_EQ(out[0], 7);
  // A null buffer of capacity 0 is the measuring call, while null text gives the same -1 as
  // malformed text.
  EXPECT_EQ(ImgUtf8ToUtf16("abcd", nullptr, 0), 4);
  EXPECT_EQ(ImgUtf8ToUtf16(nullptr, out, 4), -1);
}

TEST(KernelC, OpensAndClosesAFileTheKernelCanRead) {
  svgtest::TempDir dir;
  // The accented letters make the name differ between UTF-8 and UTF-16, so the open works only if
  // the conversion was right.
  const std::string path = dir.Write("r\xC3\xA9sum\xC3\xA9.svg", "<svg/>").string();
  uint16_t wide[512];
  ASSERT_GT(ImgUtf8ToUtf16(path.c_str(), wide, 512), 0);
  const ImgFileHandle file = ImgOpenFile(wide, IMG_OPEN_READ_FLAGS, IMG_OPEN_READ_PERMISSION);
  ASSERT_NE(file, IMG_INVALID_FILE);
  char bytes[8] = {};
  // The file holds 6 bytes, fewer than the 8 asked for, and the zeroed tail of the array ends the
  // string for the comparison below.
  EXPECT_EQ(ImagingKernel::ReadFile(file, bytes, 8), 6);
  EXPECT_STREQ(bytes, "<svg/>");
  EXPECT_EQ(ImgCloseFile(file), IMG_SUCCESS);
  // The handle is dead after the first close, and a second close reports a bad parameter, not
  // success.
  EXPECT_EQ(ImgCloseFile(file), IMG_ERROR_INV_PARAMETER);
  EXPECT_EQ(ImgOpenFile(nullptr, IMG_OPEN_READ_FLAGS, IMG_OPEN_READ_PERMISSION), IMG_INVALID_FILE);
}

TEST(KernelC, InitialisesAndFreesTheKernelsBitmapRecord) {
  ImgBitmapRecord record{};
  ASSERT_EQ(ImgInitBitmap(&record, IMG_BITMAP_RECORD_SIZE, 5, 3, 24), IMG_SUCCESS);
  // Five pixels of 24 bits take 15 bytes, and the line is padded to 16.
  EXPECT_EQ(record.bytesPerLine, 16);
  EXPECT_EQ(record.pixelOrder, IMG_PIXEL_ORDER_BGR);
  // The same record is the kernel's: it takes pixels through the C++ interface.
  auto* kernel = reinterpret_cast<ImagingKernel::BitmapRecord*>(&record);
  // The cast relies on both records having one layout, which the static_asserts in
  // tests/layout/CHeaderRecords.cpp hold.
  ASSERT_EQ(ImagingKernel::AllocateBitmap(kernel, 1), SUCCESS);
  EXPECT_NE(record.pixelStore, 0u);
  EXPECT_EQ(ImgFreeBitmap(&record), IMG_SUCCESS);
  EXPECT_STREQ(ImgResultName(IMG_ERROR_NOT_HANDLED), "ERROR_NOT_HANDLED");
  // An unknown code has no name, so a caller must check for null before printing the result.
  EXPECT_EQ(ImgResultName(42), nullptr);
}

TEST(KernelC, MemoryHandlesMadeInCAreTheKernelsOwn) {
  // A request for zero bytes gives no handle at all, not a handle to an empty block.
  EXPECT_EQ(ImgAllocMemoryHandle(0), nullptr);
  EXPECT_EQ(ImgLockMemoryHandle(nullptr), nullptr);
  EXPECT_EQ(ImgMemoryHandleSize(nullptr), 0u);
  ImgUnlockMemoryHandle(nullptr);
  ImgFreeMemoryHandle(nullptr);

  ImgMemoryHandle handle = ImgAllocMemoryHandle(6);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(ImgMemoryHandleSize(handle), 6u);
  // Six bytes are copied without a terminator, so the contents may be compared with memcmp but not
  // read as a C string.
  std::memcpy(ImgLockMemoryHandle(handle), "<svg/>", 6);
  ImgUnlockMemoryHandle(handle);
  // The filter reads and frees a service's block through the C++ interface.
  auto* kernel = reinterpret_cast<ImagingKernel::MemoryHandle>(handle);
  EXPECT_EQ(ImagingKernel::GetMemoryHandleSize(kernel), 6u);
  EXPECT_EQ(std::memcmp(ImagingKernel::LockMemoryHandle(kernel), "<svg/>", 6), 0);
  ImagingKernel::UnlockMemoryHandle(kernel);
  ImagingKernel::FreeMemoryHandle(kernel, __LINE__, u"test");

  ImgFreeMemoryHandle(ImgAllocMemoryHandle(1));  // a C free of a C block leaves nothing live
}

}  // namespace
