// Files opened beneath an allowed folder: links and ".." that stay inside work, anything that
// leads out is refused, and a folder swapped for an outward link while files are being opened
// never shows the outside file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "BeneathFolder.h"
#include "ImageServices.h"
#include "TestFiles.h"

namespace {
namespace fs = std::filesystem;
using HostServices::BeneathWalk;
using HostServices::FileDescriptor;

// The whole content of an opened regular file; nothing when it was not opened or is no file.
std::optional<std::string> ContentOf(const FileDescriptor& file) {
  // A refused open arrives here as an invalid descriptor, so a refusal and a missing file both
  // compare equal to nullopt in the tests.
  if (!file.Valid()) return std::nullopt;
  std::string content;
  char buffer[256];
  ssize_t n = 0;
  // A read may return fewer bytes than asked, so reading goes on until 0 marks the end of the
  // file.
  while ((n = ::read(file.Get(), buffer, sizeof buffer)) > 0)
    content.append(buffer, static_cast<std::size_t>(n));
  // A descriptor that opened but can't be read as a file, such as a folder, ends with -1 and
  // counts as nothing instead of as an empty string.
  if (n < 0) return std::nullopt;
  return content;
}

struct BeneathCase {
  const char* relative;
  std::optional<std::string> content;  // nothing: refused
};

// Runs under both walks through the test parameter. Inside the tests this class name hides the
// function of the same name, which is why the calls spell out HostServices::.
class OpenBeneath : public ::testing::TestWithParam<BeneathWalk> {
 protected:
  void SetUp() override {
    dir_.Write("tree/a.txt", "a");
    dir_.Write("tree/sub/b.txt", "b");
    dir_.Write("outside.txt", "outside");
    const fs::path tree = dir_.path() / "tree";
    // A relative link target is resolved from the folder that holds the link, not from the opened
    // folder: sub/up-link goes from tree/sub to tree/a.txt.
    fs::create_symlink("sub/b.txt", tree / "in-link");
    fs::create_symlink("../a.txt", tree / "sub/up-link");
    fs::create_symlink("sub", tree / "folder-link");
    // Passes through two further links: folder-link leads to sub, then up-link there leads to
    // ../a.txt, ending at tree/a.txt.
    fs::create_symlink("folder-link/up-link", tree / "chained-link");
    fs::create_symlink("../outside.txt", tree / "out-link");
    fs::create_symlink(dir_.path() / "outside.txt", tree / "absolute-out-link");
    fs::create_symlink("..", tree / "out-folder-link");
    // Enters sub, returns to tree, then climbs one level above it. Counting ".." against the depth
    // reached is what reveals the escape.
    fs::create_symlink("sub/../../outside.txt", tree / "climbing-link");
    // Points at itself, so following it never reaches a file and the walk has to give up.
    fs::create_symlink("loop", tree / "loop");
    folder_ = HostServices::OpenFolder(tree);
    ASSERT_TRUE(folder_.Valid());
  }
  svgtest::TempDir dir_;
  FileDescriptor folder_;
};

TEST_P(OpenBeneath, FollowsOnlyWhatStaysInsideTheFolder) {
  const BeneathCase cases[] = {
      {"a.txt", "a"},
      {"sub/b.txt", "b"},
      {"sub/../a.txt", "a"},
      {"in-link", "b"},
      {"sub/up-link", "a"},
      {"folder-link/b.txt", "b"},
      {"chained-link", "a"},
      {"../outside.txt", std::nullopt},
      {"sub/../../outside.txt", std::nullopt},
      {"out-link", std::nullopt},
      {"absolute-out-link", std::nullopt},
      {"out-folder-link/outside.txt", std::nullopt},
      {"climbing-link", std::nullopt},
      {"loop", std::nullopt},
      {"missing.txt", std::nullopt},
  };
  // The trace names the failing path, since the whole table shares one expectation.
  for (const BeneathCase& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(ContentOf(HostServices::OpenBeneath(folder_.Get(), c.relative, GetParam())),
              c.content);
  }
  // An absolute path is refused even when it names a file inside.
  EXPECT_FALSE(
      HostServices::OpenBeneath(folder_.Get(), dir_.path() / "tree/a.txt", GetParam()).Valid());
}

INSTANTIATE_TEST_SUITE_P(Walks, OpenBeneath,
                         ::testing::Values(BeneathWalk::kKernel, BeneathWalk::kByComponents),
                         [](const auto& walk) {
                           // The suffix becomes part of the test name, where gtest accepts
                           // letters, digits and underscores.
                           return walk.param == BeneathWalk::kKernel ? "Kernel" : "ByComponents";
                         });

// --- A folder swapped for an outward link while files are opened ---

constexpr int kRaceTries = 20000;
// Whichever limit is reached first ends a race: the number of tries or this time.
constexpr auto kRaceTime = std::chrono::milliseconds(1000);

// Swaps `folder` for a link to `outwardTarget` and back, over and over, until stopped.
class FolderSwapper {
 public:
  FolderSwapper(const fs::path& folder, const fs::path& outwardTarget)
      : folder_(folder), parked_(folder.string() + ".parked"), link_(folder.string() + ".link") {
    // The link must exist before the thread starts, because the second rename moves it into place.
    // Creation throws if the name is taken, so a folder can be given to one swapper per temporary
    // tree.
    fs::create_symlink(outwardTarget, link_);
    thread_ = std::thread([this] {
      // Park the folder, put the link in its place, take the link back, restore the folder.
      // Between renames the name is briefly absent, so a load may find nothing. The flag is tested
      // between full rounds, so a stop leaves the real folder in place. Renaming a link moves the
      // link itself, not its target.
      while (!stop_.load()) {
        ::rename(folder_.c_str(), parked_.c_str());
        ::rename(link_.c_str(), folder_.c_str());
        ::rename(folder_.c_str(), link_.c_str());
        ::rename(parked_.c_str(), folder_.c_str());
      }
    });
  }
  ~FolderSwapper() {
    // Set before joining, or the loop would never end and join would block.
    stop_.store(true);
    thread_.join();
  }
  FolderSwapper(const FolderSwapper&) = delete;
  FolderSwapper& operator=(const FolderSwapper&) = delete;

 private:
  fs::path folder_, parked_, link_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Refused loads add to neither number, so the two need not sum to the number of tries.
struct RaceCount {
  int inside = 0;
  int outside = 0;
};

// Runs `load` (the content it read, or nothing when refused) while the folder is swapped.
RaceCount CountWhileSwapping(const fs::path& folder, const fs::path& outwardTarget,
                             const std::function<std::optional<std::string>()>& load) {
  RaceCount count;
  // Its destructor joins the thread on return, so the caller gets the folder back unswapped.
  FolderSwapper swapper(folder, outwardTarget);
  const auto end = std::chrono::steady_clock::now() + kRaceTime;
  for (int i = 0; i < kRaceTries && std::chrono::steady_clock::now() < end; ++i) {
    const std::optional<std::string> content = load();
    // An empty optional is unequal to any string, so a refusal falls through both tests.
    if (content == "inside") ++count.inside;
    if (content == "OUTSIDE") ++count.outside;
  }
  return count;
}

// The bytes the image service reads for `reference`, or nothing when it refuses.
std::optional<std::string> ServiceRead(const char16_t* reference) {
  ImagingKernel::MemoryHandle bytes = nullptr;
  std::int32_t count = 0;
  if (HostServices::ReadImageFile(reference, &bytes, &count) != SUCCESS) return std::nullopt;
  std::string content(static_cast<std::size_t>(count), '\0');
  // The bytes are copied while the handle is locked; it is then unlocked and freed here, since the
  // content is returned as a string.
  std::memcpy(content.data(), ImagingKernel::LockMemoryHandle(bytes), content.size());
  ImagingKernel::UnlockMemoryHandle(bytes);
  ImagingKernel::FreeMemoryHandle(bytes, __LINE__, u"test");
  return content;
}

// The base folder and image root are set through free functions and outlive a test object, so
// TearDown clears them for the tests that follow.
class SwappedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("doc/race/secret.png", "inside");
    dir_.Write("shared/race/secret.png", "inside");
    // Same file name as inside but different content: once race is a link to this folder,
    // race/secret.png names this file and the text tells which one was read.
    elsewhere_.Write("secret.png", "OUTSIDE");
  }
  void TearDown() override {
    HostServices::SetImageBaseFolder({});
    HostServices::SetImageRoot({});
  }
  svgtest::TempDir dir_;
  svgtest::TempDir elsewhere_;
};

TEST_F(SwappedFolder, TheServicesNeverReadTheOutsideFile) {
  struct Case {
    const char* name;
    const char16_t* reference;
    const char* racedFolder;
    bool withImageRoot;
  };
  // The second reference climbs out of doc, so it needs the image root set to the common parent of
  // doc and shared.
  const Case cases[] = {
      {"base folder", u"race/secret.png", "doc/race", false},
      {"image root", u"../shared/race/secret.png", "shared/race", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostServices::SetImageBaseFolder(dir_.path() / "doc");
    HostServices::SetImageRoot(c.withImageRoot ? dir_.path() : fs::path());
    // Proves that the reference resolves before the race; otherwise a count of zero could simply
    // mean that nothing was ever read.
    ASSERT_EQ(ServiceRead(c.reference), "inside");
    const RaceCount count = CountWhileSwapping(dir_.path() / c.racedFolder, elsewhere_.path(),
                                               [&] { return ServiceRead(c.reference); });
    EXPECT_EQ(count.outside, 0) << count.inside << " read inside";
  }
}

TEST_F(SwappedFolder, TheComponentWalkNeverOpensTheOutsideFile) {
  // Opened once before the race: the descriptor stays on doc while its child race is swapped
  // underneath.
  const FileDescriptor folder = HostServices::OpenFolder(dir_.path() / "doc");
  ASSERT_TRUE(folder.Valid());
  const RaceCount count = CountWhileSwapping(dir_.path() / "doc/race", elsewhere_.path(), [&] {
    return ContentOf(
        HostServices::OpenBeneath(folder.Get(), "race/secret.png", BeneathWalk::kByComponents));
  });
  EXPECT_EQ(count.outside, 0) << count.inside << " read inside";
}

}  // namespace
