// The Windows layer: colours, device capabilities, folders, temporary files and text conversion.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "WinApi.h"

namespace fs = std::filesystem;

namespace {

std::u16string Wide(const fs::path& p) { return svgtest::WidePath(p); }

// --- GDI ---

struct ColourCase {
  int index;
  COLORREF expected;  // 0x00BBGGRR
};
// GoogleTest finds this by argument type and uses it to describe the case in place of a byte dump.
void PrintTo(const ColourCase& c, std::ostream* os) { *os << "index " << c.index; }

class SystemColours : public ::testing::TestWithParam<ColourCase> {};

// The lowest byte is red: index 2 gives 0x006A240A, which is red 0x0A, green 0x24 and blue 0x6A, a
// dark blue.
TEST_P(SystemColours, ComeFromTheClassicSchemeInBGROrder) {
  EXPECT_EQ(GetSysColor(GetParam().index), GetParam().expected);
}

// The table covers 0 to 24, and -1 and 25 probe just past its ends. An unknown index gives 0, the
// same value as the black at index 8, so a caller cannot tell the two apart by the result.
INSTANTIATE_TEST_SUITE_P(Indices, SystemColours,
                         ::testing::Values(ColourCase{0, 0x00C8D0D4}, ColourCase{1, 0x00A56E3A},
                                           ColourCase{2, 0x006A240A}, ColourCase{5, 0x00FFFFFF},
                                           ColourCase{8, 0x00000000}, ColourCase{15, 0x00C8D0D4},
                                           ColourCase{16, 0x00808080}, ColourCase{21, 0x00404040},
                                           ColourCase{24, 0x00E1FFFF},
                                           // outside the table
                                           ColourCase{-1, 0}, ColourCase{25, 0},
                                           ColourCase{1000, 0}));

TEST(SystemColours, EveryIndexTheColourNamesUseIsAColour) {
  std::set<COLORREF> distinct;
  for (int i = 0; i <= 24; ++i) {
    // A COLORREF keeps its top byte clear; a value with bits there would not be a plain colour.
    EXPECT_EQ(GetSysColor(i) & 0xFF000000u, 0u) << i;
    distinct.insert(GetSysColor(i));
  }
  EXPECT_GE(distinct.size(), 6u);  // a scheme, not one colour everywhere
}

// Zero means there is no answer, both for an unknown capability and for a null context, so code
// that divides by the resolution has to check for it.
TEST(DeviceCaps, ScreenIsNinetySixDotsPerInchOnBothAxes) {
  HDC screen = ImagingKernel::GetScreenDC(0, __LINE__, u"Tests/Win");
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, 12), 0);  // a capability this layer does not know
  ImagingKernel::ReleaseScreenDC(0, screen, __LINE__, u"Tests/Win");
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
}

TEST(DeviceCaps, BitmapContextReportsTheBitmapsResolution) {
  ImagingKernel::BitmapRecord bitmap{};
  EXPECT_EQ(ImagingKernel::InitBitmap(&bitmap, 168, 2, 2, 24), SUCCESS);
  // The two values differ from each other and from the screen's 96, so swapped axes or a fallback
  // to the screen would show.
  bitmap.xResolution = 72;
  bitmap.yResolution = 144;
  ASSERT_EQ(ImagingKernel::AllocateBitmap(&bitmap, 1), SUCCESS);
  HDC dc = ImagingKernel::CreateBitmapDC(&bitmap);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 72);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 144);
  ImagingKernel::DeleteBitmapDC(dc);
  IgnoreCleanupResult(ImagingKernel::FreeBitmap(&bitmap));
}

TEST(Rect, SetRectFillsAllFourSides) {
  // The sides start at 9 so that the zero for left has to be written by the call.
  RECT r{9, 9, 9, 9};
  EXPECT_EQ(SetRect(&r, 0, 1, 640, 480), 1);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 640);
  EXPECT_EQ(r.bottom, 480);
  EXPECT_EQ(SetRect(nullptr, 0, 0, 1, 1), 0);
}

// --- Folders ---

// GetCurrentDirectoryW and GetTempPathW share the Windows size convention.
TEST(Folders, CurrentDirectoryFollowsTheSizeConvention) {
  std::u16string expected = Wide(fs::current_path());
  // On success the result is the length without the terminator; when the buffer is too small it is
  // the size needed with it. For a path of 4 units, sizes 0 and 4 both return 5, and a large
  // buffer returns 4.
  DWORD length = static_cast<DWORD>(expected.size());
  EXPECT_EQ(GetCurrentDirectoryW(0, nullptr), length + 1);
  std::vector<char16_t> small(length, u'#');
  EXPECT_EQ(GetCurrentDirectoryW(length, small.data()), length + 1);  // no room for the end
  // The marker is still there, so a buffer that is too small is left untouched, not filled with a
  // cut path.
  EXPECT_EQ(small[0], u'#');
  std::vector<char16_t> buffer(kMaxPathChars);
  EXPECT_EQ(GetCurrentDirectoryW(kMaxPathChars, buffer.data()), length);
  EXPECT_EQ(std::u16string(buffer.data()), expected);
}

// The environment belongs to the whole process, so TMPDIR is saved before each test and put back
// after it. The optional tells an unset variable from an empty one, and an unset one is removed
// again.
class TempPath : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* old = std::getenv("TMPDIR")) saved = old;
  }
  void TearDown() override {
    if (saved) {
      ::setenv("TMPDIR", saved->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // The string is built from the returned count, not up to the terminator, so a wrong count makes
  // the comparison fail.
  std::u16string Get() {
    std::vector<char16_t> buffer(kMaxPathChars);
    DWORD n = GetTempPathW(kMaxPathChars, buffer.data());
    return std::u16string(buffer.data(), n);
  }
  std::optional<std::string> saved;
};

TEST_F(TempPath, UsesTmpdirWhenItIsAFolderElseTmpAlwaysWithASlash) {
  svgtest::TempDir dir;
  ::setenv("TMPDIR", dir.path().c_str(), 1);
  EXPECT_EQ(Get(), Wide(dir.path()) + u"/");
  // This path exists but is a plain file, so checking for existence alone would not be enough to
  // pass.
  fs::path file = dir.Write("not-a-folder", "x");
  ::setenv("TMPDIR", file.c_str(), 1);
  EXPECT_EQ(Get(), u"/tmp/");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(Get(), u"/tmp/");
}

// Both failures return 0, so the last error is what tells an existing folder from a missing
// parent. It is read right after the call, before another call can replace it.
TEST(Folders, CreateDirectoryReportsExistingAndMissingParents) {
  svgtest::TempDir dir;
  std::u16string sub = Wide(dir.path() / "drawing");
  EXPECT_EQ(CreateDirectoryW(sub.c_str(), nullptr), 1);
  EXPECT_TRUE(fs::is_directory(dir.path() / "drawing"));
  EXPECT_EQ(CreateDirectoryW(sub.c_str(), nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The parent "no" does not exist either, and the call must not create it on the way.
  std::u16string orphan = Wide(dir.path() / "no" / "such");
  EXPECT_EQ(CreateDirectoryW(orphan.c_str(), nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// --- Temporary files ---

std::u16string TempName(const std::u16string& dir, const char16_t* prefix, UINT* number) {
  char16_t out[kMaxPathChars];
  *number = GetTempFileNameW(dir.c_str(), prefix, 0, out);
  return *number ? std::u16string(out) : std::u16string();
}

// Only the first three letters of the prefix are used, so "svgextra" gives "svg". The number
// follows as at least four uppercase hex digits, so 0xBEEF would give svgBEEF.tmp.
TEST(TempFiles, CreatesAnEmptyOwnerOnlyFileNamedAfterItsNumber) {
  svgtest::TempDir dir;
  UINT number = 0;
  std::u16string name = TempName(Wide(dir.path()) + u"/", u"svgextra", &number);
  ASSERT_NE(number, 0u);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", number);
  fs::path expected = dir.path() / (std::string("svg") + hex + ".tmp");
  EXPECT_EQ(name, Wide(expected));
  ASSERT_TRUE(fs::exists(expected));
  EXPECT_EQ(fs::file_size(expected), 0u);
  struct stat st;
  ASSERT_EQ(::stat(expected.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. Mode 0600 lets the owner read and
  // write and gives others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Without the added separator the file would land beside the folder, under a name that starts with
// the folder's, and parent_path would differ.
TEST(TempFiles, AddsTheSeparatorAFolderNameLacks) {
  svgtest::TempDir dir;
  UINT number = 0;
  std::u16string name = TempName(Wide(dir.path()), u"svg", &number);
  ASSERT_NE(number, 0u);
  EXPECT_EQ(fs::path(std::string(name.begin(), name.end())).parent_path(), dir.path());
}

// Every call must give a new file, also when many run at once.
TEST(TempFiles, ConcurrentCallsNeverShareAName) {
  svgtest::TempDir dir;
  const std::u16string folder = Wide(dir.path()) + u"/";
  constexpr int kThreads = 8, kEach = 40;
  // One list per thread, sized before the threads start, so each thread appends to its own list
  // and no lock is needed.
  std::vector<std::vector<std::u16string>> names(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference and stays alive until the joins below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        UINT number;
        names[t].push_back(TempName(folder, u"svg", &number));
      }
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::u16string> distinct;
  for (const auto& list : names)
    for (const auto& n : list) {
      EXPECT_FALSE(n.empty());
      distinct.insert(n);
    }
  // All 8 * 40 = 320 names must differ; a single name given out twice makes the set smaller.
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
}

// The number starts at 1, so the 0 checked below has to come from the failed call.
TEST(TempFiles, FailsWithoutAFolderOrRoomForTheName) {
  svgtest::TempDir dir;
  UINT number = 1;
  EXPECT_TRUE(TempName(Wide(dir.path() / "missing") + u"/", u"svg", &number).empty());
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // The folder name alone is over the limit. The folder does not exist either, but the length is
  // the error to report.
  std::u16string longFolder = Wide(dir.path()) + u"/" + std::u16string(kMaxPathChars, u'a');
  EXPECT_TRUE(TempName(longFolder, u"svg", &number).empty());
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);

  char16_t out[kMaxPathChars];
  EXPECT_EQ(GetTempFileNameW(nullptr, u"svg", 0, out), 0u);
}

// A number other than 0 is returned as given and goes into the name, and no file is created, so
// the caller gets no promise that the name is free.
TEST(TempFiles, AGivenNumberOnlyFormsTheName) {
  svgtest::TempDir dir;
  char16_t out[kMaxPathChars];
  EXPECT_EQ(GetTempFileNameW(Wide(dir.path()).c_str(), u"svg", 0xBEEF, out), 0xBEEFu);
  EXPECT_EQ(std::u16string(out), Wide(dir.path() / "svgBEEF.tmp"));
  EXPECT_FALSE(fs::exists(dir.path() / "svgBEEF.tmp"));
}

// --- Text conversion ---

struct NarrowCase {
  UINT codePage;
  std::u16string text;
  std::string bytes;
  bool usedDefault;
};
void PrintTo(const NarrowCase& c, std::ostream* os) {
  *os << "code page " << c.codePage << ", " << c.text.size() << " units to " << c.bytes.size()
      << " bytes";
}

class ToMultiByte : public ::testing::TestWithParam<NarrowCase> {};

// The first call, with no buffer, measures; the second converts, and both must agree with the
// expected bytes. The buffer has 4 spare places filled with '#', so the returned count decides
// what is compared.
TEST_P(ToMultiByte, ConvertsEachCharacterOrReplacesIt) {
  const NarrowCase& c = GetParam();
  const int srcLen = static_cast<int>(c.text.size());
  int size =
      WideCharToMultiByte(c.codePage, 0, c.text.data(), srcLen, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(size, static_cast<int>(c.bytes.size()));
  std::string out(c.bytes.size() + 4, '#');
  // Starting at 7 shows that the call writes the flag in both cases, since 7 matches neither 0 nor
  // 1.
  BOOL used = 7;
  int n = WideCharToMultiByte(c.codePage, 0, c.text.data(), srcLen, out.data(),
                              static_cast<int>(out.size()), nullptr, &used);
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(n)), c.bytes);
  EXPECT_EQ(used, c.usedDefault ? 1 : 0);
}

// CP_ACP acts as ISO-8859-1 here, so U+00E9 becomes the one byte E9, and a character above U+00FF
// becomes '?' and sets the flag. In UTF-8, U+20AC takes three bytes, E2 82 AC. A lone surrogate
// there becomes EF BF BD, the encoding of U+FFFD, and the flag stays clear.
INSTANTIATE_TEST_SUITE_P(
    Latin1AndUtf8, ToMultiByte,
    ::testing::Values(NarrowCase{CP_ACP, u"abc", "abc", false},
                      NarrowCase{CP_ACP, u"caf\u00E9 \u00FF", "caf\xE9 \xFF", false},
                      NarrowCase{CP_ACP, u"5\u20AC", "5?", true},
                      NarrowCase{CP_ACP, u"a\U0001F600b", "a?b", true},  // one pair, one '?'
                      NarrowCase{CP_ACP, u"\xDC00x", "?x", true},        // unpaired surrogate
                      NarrowCase{CP_UTF8, u"caf\u00E9", "caf\xC3\xA9", false},
                      NarrowCase{CP_UTF8, u"\u20AC", "\xE2\x82\xAC", false},
                      NarrowCase{CP_UTF8, u"\U0001F600", "\xF0\x9F\x98\x80", false},
                      NarrowCase{CP_UTF8, u"\xD800", "\xEF\xBF\xBD", false}));

TEST(ToMultiByteRules, TerminatedInputDefaultCharAndSmallBuffers) {
  // A length of -1 means the input ends at its terminator, which is converted and counted too: 2
  // letters + 1 = 3.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, nullptr, 0, nullptr, nullptr), 3);
  char out[4] = "###";
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab", -1, out, 4, nullptr, nullptr), 3);
  EXPECT_STREQ(out, "ab");

  BOOL used = 0;
  // The caller's own replacement character is used instead of '?', and the flag is set just the
  // same.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u4E2D", 1, out, 4, "*", &used), 1);
  EXPECT_EQ(out[0], '*');
  EXPECT_EQ(used, 1);

  char tiny[2] = {'#', '#'};
  // Three bytes do not fit in two, so the call returns 0 and writes nothing instead of cutting the
  // text.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 3, tiny, 2, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(tiny[0], '#');  // nothing half-written

  // A null source, a length of 0 and code page 1252 are each refused with 0. The error is checked
  // after the last one.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, nullptr, 3, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"abc", 0, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, out, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

struct WideCase {
  UINT codePage;
  std::string bytes;
  std::u16string text;
};
void PrintTo(const WideCase& c, std::ostream* os) {
  *os << "code page " << c.codePage << ", " << c.bytes.size() << " bytes to " << c.text.size()
      << " units";
}

class ToWideChar : public ::testing::TestWithParam<WideCase> {};

TEST_P(ToWideChar, DecodesOrKeepsInvalidBytesAsLatin1) {
  const WideCase& c = GetParam();
  const int srcLen = static_cast<int>(c.bytes.size());
  EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.bytes.data(), srcLen, nullptr, 0),
            static_cast<int>(c.text.size()));
  // The buffer has exactly the measured size, so a call that also needed room for a terminator
  // would fail here.
  std::u16string out(c.text.size(), u'#');
  int n = MultiByteToWideChar(c.codePage, 0, c.bytes.data(), srcLen, out.data(),
                              static_cast<int>(out.size()));
  EXPECT_EQ(out.substr(0, static_cast<std::size_t>(n)), c.text);
}

// Bytes that do not form valid UTF-8 are kept one by one as the characters with the same values,
// so decoding never fails on them. In "caf\xE9!" the byte E9 would start a three-byte form, but
// '!' cannot continue it, so E9 becomes U+00E9 and '!' is read as usual. The four-byte form F0 9F
// 98 80 gives two units, a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Utf8AndLatin1, ToWideChar,
    ::testing::Values(WideCase{CP_UTF8, "caf\xC3\xA9", u"caf\u00E9"},
                      WideCase{CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},
                      WideCase{CP_UTF8, "caf\xE9!", u"caf\u00E9!"},    // an ISO-8859-1 byte
                      WideCase{CP_UTF8, "\xC0\xAF", u"\u00C0\u00AF"},  // overlong form
                      WideCase{CP_UTF8, "\xED\xA0\x80", u"\u00ED\u00A0\u0080"},  // a surrogate
                      WideCase{CP_UTF8, "\xE2\x82", u"\u00E2\u0082"},            // cut short
                      WideCase{CP_ACP, "\xE9\xFF", u"\u00E9\u00FF"}));

// Text written as ISO-8859-1 and read back as UTF-8 (the reading side's rule) keeps its letters.
TEST(TextRoundTrip, Latin1TextSurvivesAReadAsUtf8) {
  // No accented letter here is followed by a byte from 80 to BF, so none can pass for the start of
  // a UTF-8 sequence. The pair C3 A9, valid in both encodings, would come back as one letter
  // instead of two.
  std::u16string text = u"\u00C5ngstr\u00F6m \u00E9t\u00E9";
  std::string bytes(text.size(), '\0');
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                                static_cast<int>(bytes.size()), nullptr, nullptr),
            static_cast<int>(text.size()));
  std::u16string back(text.size(), u'#');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                                back.data(), static_cast<int>(back.size())),
            static_cast<int>(text.size()));
  EXPECT_EQ(back, text);
}

// The new thread must see no error although this thread has just set one, and its run must leave
// this thread's value alone.
TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ACCESS_DENIED);
  DWORD seen = 1;
  // Joining in the same statement means the thread has finished writing before seen is read.
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, ERROR_SUCCESS_WIN);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
