#include "BeneathFolder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <string>
#include <vector>

namespace HostServices {
namespace fs = std::filesystem;

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

int FileDescriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void FileDescriptor::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {
// Non-blocking and without a controlling terminal: a pipe or device must not stall the open; the
// caller refuses anything but a regular file afterwards.
constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
// A folder entered on the way, only for resolving further names; never itself a link.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;
// The kernel asks for a retry when a rename races a ".." it resolves beneath a folder.
constexpr int kKernelAttempts = 3;

// Set once the kernel turned the beneath-resolving open down as unknown, so later opens go
// straight to the component walk.
std::atomic<bool> kernelLacksOpenat2{false};

// Puts the components of `path` in front of `pending`, in order, without "." and empty ones.
// False for an absolute path, which would leave the folder.
bool PrependComponents(const std::string& path, std::deque<std::string>* pending) {
  if (path.empty() || path.front() == '/') return false;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  pending->insert(pending->begin(), parts.begin(), parts.end());
  return true;
}

bool ReadLink(int folder, const std::string& name, std::string* target) {
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
  buffer.resize(static_cast<std::size_t>(n));
  *target = std::move(buffer);
  return true;
}

// One component at a time, none followed as a link by the open itself: a folder swapped for a
// link between two steps fails the next step, and is then followed only through its target.
FileDescriptor OpenByComponents(int folder, const fs::path& relative) {
  std::deque<std::string> pending;
  if (!PrependComponents(relative.native(), &pending)) return {};
  std::vector<FileDescriptor> entered;  // the folders walked into below `folder`, innermost last
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.front());
    pending.pop_front();
    if (name == "..") {
      if (entered.empty()) return {};
      entered.pop_back();
      continue;
    }
    const int at = entered.empty() ? folder : entered.back().Get();
    const bool last = pending.empty();
    FileDescriptor opened(
        ::openat(at, name.c_str(), (last ? kFileFlags : kFolderFlags) | O_NOFOLLOW));
    if (opened.Valid()) {
      if (last) return opened;
      entered.push_back(std::move(opened));
      continue;
    }
    // Not opened: missing, not a folder, or a link, whose target is walked the same way.
    std::string target;
    if (++links > kMaxLinks || !ReadLink(at, name, &target)) return {};
    if (!PrependComponents(target, &pending)) return {};
  }
  return {};  // the path named a folder
}

// The kernel resolves the whole path beneath the folder, links included, in one call. Sets
// `unavailable` when it does not know the call (or a sandbox forbids it).
FileDescriptor OpenByKernel(int folder, const fs::path& relative, bool* unavailable) {
  open_how how{};
  how.flags = kFileFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int attempt = 0; attempt < kKernelAttempts; ++attempt) {
    const long fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
    if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
    if (errno != EAGAIN) break;
  }
  *unavailable = errno == ENOSYS || errno == EPERM;
  return {};
}
}  // namespace

FileDescriptor OpenFolder(const fs::path& folder) {
  if (folder.empty()) return {};
  return FileDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

FileDescriptor OpenBeneath(int folder, const fs::path& relative, BeneathWalk walk) {
  if (folder < 0 || relative.empty() || relative.is_absolute()) return {};
  if (walk == BeneathWalk::kKernel && !kernelLacksOpenat2.load(std::memory_order_relaxed)) {
    bool unavailable = false;
    FileDescriptor opened = OpenByKernel(folder, relative, &unavailable);
    if (!unavailable) return opened;
    kernelLacksOpenat2.store(true, std::memory_order_relaxed);
  }
  return OpenByComponents(folder, relative);
}

}  // namespace HostServices
