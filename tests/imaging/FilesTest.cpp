// Files through the imaging kernel, on real files in a temporary folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ImagingKernel.h"
#include "ProcessLimits.h"
#include "TestFiles.h"

namespace ik = ImagingKernel;
namespace fs = std::filesystem;

namespace {

class KernelFiles : public ::testing::Test {
 protected:
  std::u16string Wide(const fs::path& p) const { return svgtest::WidePath(p); }
  ik::FileHandle OpenRead(const fs::path& p) const {
    return ik::OpenFile(Wide(p).c_str(), ik::kOpenReadFlags, ik::kOpenReadPermission);
  }
  ik::FileHandle OpenWrite(const fs::path& p) const {
    return ik::OpenFile(Wide(p).c_str(), ik::kOpenWriteCreateFlags, ik::kOpenWriteCreatePermission);
  }
  svgtest::TempDir dir;
};

TEST_F(KernelFiles, WriteCreateMakesANewFileThatReadsBack) {
  fs::path p = dir.path() / "new.svg";
  ik::FileHandle f = OpenWrite(p);
  ASSERT_NE(f, ik::kInvalidFile);
  EXPECT_EQ(ik::WriteFile(f, "<svg/>", 6), 6);
  EXPECT_EQ(ik::CloseFile(f), SUCCESS);
  EXPECT_EQ(svgtest::ReadWholeFile(p), "<svg/>");
  // Permission 0x180 asks for read and write: the owner can write the file again.
  EXPECT_NE(fs::status(p).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Saving a short document over a longer one must not leave the old tail behind.
TEST_F(KernelFiles, WriteCreateTruncatesALongerExistingFile) {
  fs::path p = dir.Write("old.svg", std::string(500, 'x'));
  ik::FileHandle f = OpenWrite(p);
  ASSERT_NE(f, ik::kInvalidFile);
  EXPECT_EQ(ik::WriteFile(f, "short", 5), 5);
  EXPECT_EQ(ik::CloseFile(f), SUCCESS);
  EXPECT_EQ(svgtest::ReadWholeFile(p), "short");
}

TEST_F(KernelFiles, ReadOpenLeavesTheFileAsItIs) {
  fs::path p = dir.Write("keep.svg", "keep me");
  ik::FileHandle f = OpenRead(p);
  ASSERT_NE(f, ik::kInvalidFile);
  EXPECT_EQ(ik::WriteFile(f, "x", 1), -1);  // opened for reading only
  EXPECT_EQ(ik::CloseFile(f), SUCCESS);
  EXPECT_EQ(svgtest::ReadWholeFile(p), "keep me");
}

TEST_F(KernelFiles, OpenRefusesMissingFilesAndBadNames) {
  EXPECT_EQ(OpenRead(dir.path() / "missing.svg"), ik::kInvalidFile);
  EXPECT_EQ(ik::OpenFile(nullptr, ik::kOpenReadFlags, ik::kOpenReadPermission), ik::kInvalidFile);
  EXPECT_EQ(ik::OpenFile(u"", ik::kOpenReadFlags, ik::kOpenReadPermission), ik::kInvalidFile);
  std::u16string lone = Wide(dir.path()) + u"/a\xD800.svg";  // an unpaired surrogate
  EXPECT_EQ(ik::OpenFile(lone.c_str(), ik::kOpenWriteCreateFlags, ik::kOpenWriteCreatePermission),
            ik::kInvalidFile);
}

TEST_F(KernelFiles, NamesReachTheFileSystemAsUtf8WithBackslashesAsSlashes) {
  fs::create_directory(dir.path() / "sub");
  std::u16string name = Wide(dir.path()) + u"\\sub\\caf\u00E9-\U0001F600.svg";
  ik::FileHandle f =
      ik::OpenFile(name.c_str(), ik::kOpenWriteCreateFlags, ik::kOpenWriteCreatePermission);
  ASSERT_NE(f, ik::kInvalidFile);
  EXPECT_EQ(ik::CloseFile(f), SUCCESS);
  EXPECT_TRUE(fs::exists(dir.path() / "sub" / fs::path(u8"caf\u00E9-\U0001F600.svg")));
}

struct SeekCase {
  std::int32_t offset;
  std::int32_t origin;
  std::int32_t expected;  // new position, or -1
  char next;              // the byte read next, 0 for end of file
};
void PrintTo(const SeekCase& c, std::ostream* os) {
  *os << "offset " << c.offset << " origin " << c.origin;
}

class KernelSeek : public KernelFiles, public ::testing::WithParamInterface<SeekCase> {};

// The file holds "0123456789" and every seek starts from position 4.
TEST_P(KernelSeek, MovesFromTheOriginOrRefusesAndStaysPut) {
  const SeekCase& c = GetParam();
  ik::FileHandle f = OpenRead(dir.Write("digits", "0123456789"));
  ASSERT_NE(f, ik::kInvalidFile);
  ASSERT_EQ(ik::SeekFile(f, 4, 0), 4);
  EXPECT_EQ(ik::SeekFile(f, c.offset, c.origin), c.expected);
  char byte = 0;
  std::int32_t n = ik::ReadFile(f, &byte, 1);
  if (c.next == 0) {
    EXPECT_EQ(n, 0);
  } else {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(byte, c.next);
  }
  IgnoreCleanupResult(ik::CloseFile(f));
}

INSTANTIATE_TEST_SUITE_P(
    Origins, KernelSeek,
    ::testing::Values(SeekCase{2, 0, 2, '2'}, SeekCase{0, 1, 4, '4'}, SeekCase{3, 1, 7, '7'},
                      SeekCase{-4, 1, 0, '0'}, SeekCase{-1, 2, 9, '9'}, SeekCase{0, 2, 10, 0},
                      SeekCase{5, 2, 15, 0},
                      // refused: before the start, or an unknown origin; the position stays 4
                      SeekCase{-1, 0, -1, '4'}, SeekCase{-5, 1, -1, '4'}, SeekCase{-11, 2, -1, '4'},
                      SeekCase{0, 3, -1, '4'}));

TEST_F(KernelFiles, ShortReadReturnsWhatIsThereThenZero) {
  ik::FileHandle f = OpenRead(dir.Write("ten", "0123456789"));
  ASSERT_NE(f, ik::kInvalidFile);
  char buffer[20];
  EXPECT_EQ(ik::ReadFile(f, buffer, 20), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  EXPECT_EQ(ik::ReadFile(f, buffer, 20), 0);
  EXPECT_EQ(ik::ReadFile(f, buffer, -1), -1);
  EXPECT_EQ(ik::ReadFile(f, nullptr, 1), -1);
  IgnoreCleanupResult(ik::CloseFile(f));
}

// Handles are the kernel's own numbers: foreign, closed or never-issued handles reach no file,
// not even the process's standard streams.
TEST_F(KernelFiles, BadHandlesAreRefusedByEveryOperation) {
  ik::FileHandle closed = OpenRead(dir.Write("c", "abc"));
  ASSERT_EQ(ik::CloseFile(closed), SUCCESS);
  for (ik::FileHandle bad : {ik::kInvalidFile, 0, 1, 2, 999999, closed}) {
    char byte;
    EXPECT_EQ(ik::ReadFile(bad, &byte, 1), -1) << bad;
    EXPECT_EQ(ik::WriteFile(bad, "x", 1), -1) << bad;
    EXPECT_EQ(ik::SeekFile(bad, 0, 0), -1) << bad;
    EXPECT_EQ(ik::CloseFile(bad), ERROR_INV_PARAMETER) << bad;
  }
}

TEST_F(KernelFiles, LargeWriteArrivesWhole) {
  fs::path p = dir.path() / "large";
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  ik::FileHandle f = OpenWrite(p);
  ASSERT_NE(f, ik::kInvalidFile);
  EXPECT_EQ(ik::WriteFile(f, data.data(), static_cast<std::int32_t>(data.size())),
            static_cast<std::int32_t>(data.size()));
  IgnoreCleanupResult(ik::CloseFile(f));
  EXPECT_EQ(svgtest::ReadWholeFile(p), data);
}

// --- CopyFile, RenameFile, RemoveFile ---

TEST_F(KernelFiles, CopyOverwritesALongerTargetCompletely) {
  fs::path src = dir.Write("src.png", "new image");
  fs::path dst = dir.Write("dst.png", std::string(100, 'o'));
  EXPECT_EQ(ik::CopyFile(Wide(src).c_str(), Wide(dst).c_str(), 0), 1);
  EXPECT_EQ(svgtest::ReadWholeFile(dst), "new image");
  EXPECT_EQ(svgtest::ReadWholeFile(src), "new image");
}

TEST_F(KernelFiles, CopyFailuresLeaveFilesUntouched) {
  fs::path src = dir.Write("a.png", "aaa");
  fs::path dst = dir.Write("b.png", "bbb");
  // failIfExists with an existing target
  EXPECT_EQ(ik::CopyFile(Wide(src).c_str(), Wide(dst).c_str(), 1), 0);
  EXPECT_EQ(svgtest::ReadWholeFile(dst), "bbb");
  // a file copied over itself keeps its contents
  EXPECT_EQ(ik::CopyFile(Wide(src).c_str(), Wide(src).c_str(), 0), 0);
  EXPECT_EQ(svgtest::ReadWholeFile(src), "aaa");
  // a missing source creates no target
  EXPECT_EQ(ik::CopyFile(Wide(dir.path() / "none").c_str(), Wide(dir.path() / "c").c_str(), 0), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "c"));
  // a target in a folder that does not exist
  EXPECT_EQ(ik::CopyFile(Wide(src).c_str(), Wide(dir.path() / "no" / "c").c_str(), 0), 0);
}

TEST_F(KernelFiles, RenameReplacesAndRemoveDeletes) {
  fs::path a = dir.Write("a", "first");
  fs::path b = dir.Write("b", "second");
  EXPECT_EQ(ik::RenameFile(Wide(a).c_str(), Wide(b).c_str()), SUCCESS);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(svgtest::ReadWholeFile(b), "first");
  EXPECT_EQ(ik::RenameFile(Wide(a).c_str(), Wide(b).c_str()), ERROR_FILE_WRITE);
  EXPECT_EQ(ik::RemoveFile(Wide(b).c_str()), SUCCESS);
  EXPECT_FALSE(fs::exists(b));
  EXPECT_EQ(ik::RemoveFile(Wide(b).c_str()), ERROR_FILE_OPEN);
}

// --- OpenFileReplacing, CommitFile, DiscardFile ---

class KernelReplace : public KernelFiles {
 protected:
  // Writes `text` through a replacing handle and commits it.
  std::int32_t Replace(const fs::path& target, const std::string& text) const {
    ik::FileHandle f = ik::OpenFileReplacing(Wide(target).c_str());
    if (f == ik::kInvalidFile) return ERROR_FILE_OPEN;
    if (ik::WriteFile(f, text.data(), static_cast<std::int32_t>(text.size())) !=
        static_cast<std::int32_t>(text.size())) {
      ik::DiscardFile(f);
      return ERROR_FILE_WRITE;
    }
    return ik::CommitFile(f);
  }
  // The names in a folder, sorted: a new file left behind would show here.
  static std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(KernelReplace, NewAndExistingFilesAreReplacedWhole) {
  const fs::path p = dir.path() / "a.png";
  ASSERT_EQ(Replace(p, "first"), SUCCESS);
  EXPECT_EQ(svgtest::ReadWholeFile(p), "first");
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_EQ(Replace(p, "second, longer"), SUCCESS);
  EXPECT_EQ(svgtest::ReadWholeFile(p), "second, longer");
  // The new file takes the mode of the one it replaced.
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.png"});
}

// Until the commit, the target keeps its old content; a discarded or merely closed handle leaves
// it so and takes its new file away.
TEST_F(KernelReplace, UncommittedWritesNeverReachTheTarget) {
  const fs::path p = dir.Write("a.svg", "old");
  for (bool discard : {true, false}) {
    ik::FileHandle f = ik::OpenFileReplacing(Wide(p).c_str());
    ASSERT_NE(f, ik::kInvalidFile);
    EXPECT_EQ(ik::WriteFile(f, "new", 3), 3);
    EXPECT_EQ(svgtest::ReadWholeFile(p), "old");
    if (discard)
      ik::DiscardFile(f);
    else
      EXPECT_EQ(ik::CloseFile(f), ERROR_FILE_WRITE);
    EXPECT_EQ(svgtest::ReadWholeFile(p), "old");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.svg"});
    EXPECT_EQ(ik::CommitFile(f), ERROR_INV_PARAMETER);  // the handle is gone
  }
  // A plain handle is no replacing one.
  ik::FileHandle plain = OpenRead(p);
  EXPECT_EQ(ik::CommitFile(plain), ERROR_INV_PARAMETER);
  EXPECT_EQ(ik::CloseFile(plain), SUCCESS);
}

// A link is followed to the file it names, which is replaced in its own folder; the link stays.
// A dangling link gets the file it names.
TEST_F(KernelReplace, LinksStayAndTheirFilesAreReplaced) {
  fs::create_directory(dir.path() / "real");
  const fs::path file = dir.Write("real/drawing.png", "old");
  fs::create_symlink("real/drawing.png", dir.path() / "link.png");
  fs::create_symlink("link.png", dir.path() / "chain.png");
  ASSERT_EQ(Replace(dir.path() / "chain.png", "new"), SUCCESS);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.png"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "chain.png"));
  EXPECT_EQ(svgtest::ReadWholeFile(file), "new");
  EXPECT_EQ(Names(dir.path() / "real"), std::vector<std::string>{"drawing.png"});

  fs::create_symlink("real/missing.png", dir.path() / "dangling.png");
  ASSERT_EQ(Replace(dir.path() / "dangling.png", "made"), SUCCESS);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.png"));
  EXPECT_EQ(svgtest::ReadWholeFile(dir.path() / "real" / "missing.png"), "made");

  fs::create_symlink("loop-b", dir.path() / "loop-a");
  fs::create_symlink("loop-a", dir.path() / "loop-b");
  EXPECT_EQ(Replace(dir.path() / "loop-a", "x"), ERROR_FILE_OPEN);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "loop-a"));
}

// A FIFO is written as it is when someone reads it, refused at once when nobody does, and stays a
// FIFO either way. A folder is refused.
TEST_F(KernelReplace, FifosAreWrittenDirectlyOrRefusedNeverReplaced) {
  const fs::path fifo = dir.path() / "out.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Replace(fifo, "nobody reads"), ERROR_FILE_OPEN);
  EXPECT_TRUE(fs::is_fifo(fifo));
  // Opened for reading and writing, the test's own end is a reader that never blocks.
  const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(Replace(fifo, "through the pipe"), SUCCESS);
  char buffer[64] = {};
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 16);
  EXPECT_EQ(std::string(buffer), "through the pipe");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.png"});
  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(Replace(dir.path() / "folder", "x"), ERROR_FILE_OPEN);
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
}

// A write that fails halfway (a full disk) leaves the target as it was and no new file behind.
TEST_F(KernelReplace, AFullDiskKeepsThePreviousFile) {
  const fs::path p = dir.Write("a.png", "previous");
  {
    svgtest::FileSizeLimit limit(4096);
    EXPECT_EQ(Replace(p, std::string(10000, 'x')), ERROR_FILE_WRITE);
  }
  EXPECT_EQ(svgtest::ReadWholeFile(p), "previous");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.png"});
}

// In a folder where no file can be made, nothing is written and the target stays.
TEST_F(KernelReplace, AReadOnlyFolderKeepsThePreviousFile) {
  fs::create_directory(dir.path() / "ro");
  const fs::path p = dir.Write("ro/a.png", "previous");
  fs::permissions(p, fs::perms::all);
  fs::permissions(dir.path(), fs::perms::all);
  fs::permissions(dir.path() / "ro", fs::perms::owner_all | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
  const int status = svgtest::RunInChild([&] {
    if (!svgtest::DropRootRights()) return 2;
    return Replace(p, "new") == ERROR_FILE_OPEN ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(svgtest::ReadWholeFile(p), "previous");
  EXPECT_EQ(Names(dir.path() / "ro"), std::vector<std::string>{"a.png"});
}

TEST_F(KernelReplace, CopyGoesThroughANewFile) {
  const fs::path source = dir.Write("src.png", "image");
  fs::create_directory(dir.path() / "real");
  fs::create_symlink("real/copy.png", dir.path() / "copy.png");
  EXPECT_EQ(ik::CopyFile(Wide(source).c_str(), Wide(dir.path() / "copy.png").c_str(), 0), 1);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "copy.png"));
  EXPECT_EQ(svgtest::ReadWholeFile(dir.path() / "real" / "copy.png"), "image");
  const fs::path big = dir.Write("big.png", std::string(5000, 'b'));
  {
    svgtest::FileSizeLimit limit(2);
    EXPECT_EQ(ik::CopyFile(Wide(big).c_str(), Wide(dir.path() / "copy.png").c_str(), 0), 0);
  }
  EXPECT_EQ(svgtest::ReadWholeFile(dir.path() / "real" / "copy.png"), "image");
  EXPECT_EQ(Names(dir.path() / "real"), std::vector<std::string>{"copy.png"});
}

}  // namespace
