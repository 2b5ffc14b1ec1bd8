#pragma once
// Opening files inside a folder tree so that they cannot come from outside it, whatever the tree's
// links and folders turn into while we look: a path is resolved relative to a descriptor of the
// folder (opened once), never again by name, and a link is followed only when where it leads stays
// inside. Checking a name first and opening it again later would leave a window in which a folder
// of the path can be swapped for a link that points out.
#include <filesystem>

namespace HostServices {

// An open file descriptor, closed when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { Close(); }
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.Release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release();

 private:
  void Close();
  int fd_ = -1;
};

// A descriptor that stands for `folder` when resolving beneath it; not valid when the folder
// cannot be opened (or `folder` is empty).
FileDescriptor OpenFolder(const std::filesystem::path& folder);

// How OpenBeneath walks a path. kKernel asks the kernel to resolve it beneath the folder (falling
// back to kByComponents where the kernel cannot); kByComponents opens one component at a time
// without following links, and follows a link only through its target resolved the same way.
// Both are exposed so that tests run each.
enum class BeneathWalk { kKernel, kByComponents };

// `relative` (a relative path; ".." and links may move within the tree) opened read-only and
// non-blocking beneath `folder`, a descriptor from OpenFolder. Not valid when the path is absolute,
// leads outside the folder at any step (".." above it, a link out of it or an absolute link),
// names the folder itself, or cannot be opened. The caller checks what was opened (fstat).
FileDescriptor OpenBeneath(int folder, const std::filesystem::path& relative,
                           BeneathWalk walk = BeneathWalk::kKernel);

}  // namespace HostServices
