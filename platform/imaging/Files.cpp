// Files on POSIX descriptors. Handles are small numbers of a kernel table, never raw
// descriptors, so a stale or foreign handle is refused instead of reaching some other file, and a
// handle is never reused within the life of the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ImagingKernel.h"
#include "Utf.h"

namespace ImagingKernel {
namespace {

constexpr std::int32_t kAccessMask = 0x3;
constexpr std::int32_t kAccessRead = 0x0;
constexpr std::int32_t kAccessWrite = 0x1;
constexpr std::int32_t kAccessReadWrite = 0x2;
constexpr std::int32_t kFlagAppend = 0x8;
constexpr std::int32_t kFlagCreate = 0x100;
constexpr std::int32_t kFlagTruncate = 0x200;
constexpr std::int32_t kFlagExclusive = 0x400;
constexpr std::int32_t kPermissionWrite = 0x80;

// A handle of OpenFileReplacing writes to `newPath`, which CommitFile renames to `targetPath`.
struct Replacement {
  std::string newPath;
  std::string targetPath;
};

struct FileTable {
  std::mutex mutex;
  std::unordered_map<FileHandle, int> descriptors;
  std::unordered_map<FileHandle, Replacement> replacements;
  FileHandle next = 0x100;  // well above small descriptor numbers, which are never handles
};

FileTable& Table() {
  static FileTable* table = new FileTable;  // never destroyed, like the memory registry
  return *table;
}

FileHandle Register(int fd) {
  FileTable& t = Table();
  std::lock_guard lock(t.mutex);
  if (t.next == INT32_MAX) return kInvalidFile;  // every handle number is spent
  FileHandle handle = t.next++;
  t.descriptors.emplace(handle, fd);
  return handle;
}

int DescriptorOf(FileHandle file) {
  FileTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.descriptors.find(file);
  return it == t.descriptors.end() ? -1 : it->second;
}

int Unregister(FileHandle file) {
  FileTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.descriptors.find(file);
  if (it == t.descriptors.end()) return -1;
  int fd = it->second;
  t.descriptors.erase(it);
  return fd;
}

// A handle of OpenFileReplacing; an empty Replacement means the target is written directly.
FileHandle RegisterReplacement(int fd, Replacement replacement) {
  FileTable& t = Table();
  std::lock_guard lock(t.mutex);
  if (t.next == INT32_MAX) return kInvalidFile;
  FileHandle handle = t.next++;
  t.descriptors.emplace(handle, fd);
  t.replacements.emplace(handle, std::move(replacement));
  return handle;
}

int OpenFlagsFor(std::int32_t flags) {
  int access = flags & kAccessMask;
  int os = access == kAccessWrite ? O_WRONLY : access == kAccessReadWrite ? O_RDWR : O_RDONLY;
  os |= O_CLOEXEC;
  if (flags & kFlagCreate) os |= O_CREAT;
  if (flags & kFlagTruncate) os |= O_TRUNC;
  if (flags & kFlagExclusive) os |= O_EXCL;
  if (flags & kFlagAppend) os |= O_APPEND;
  // Saving over a longer file must not leave its old tail behind the new text.
  if ((flags & kFlagCreate) && access != kAccessRead) os |= O_TRUNC;
  return os;
}

int OpenDescriptor(const char16_t* name, int osFlags, mode_t mode) {
  std::string path;
  if (!ToFileSystemPath(name, &path)) return -1;
  int fd;
  do {
    fd = ::open(path.c_str(), osFlags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void CloseDescriptor(int fd) { ::close(fd); }

// Reads until `count` bytes arrived or the file ended.
std::int64_t ReadFully(int fd, void* buffer, std::size_t count) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool WriteFully(int fd, const void* buffer, std::size_t count) {
  auto* p = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd, p + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// --- Replacing files ---

constexpr int kMaxLinkHops = 40;                // as the system's own limit on chains of links
constexpr std::size_t kMaxKeptNameBytes = 200;  // of the target's name in the new file's name
constexpr int kNewNameAttempts = 100;

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path that a chain of symbolic links starting at `path` ends at: its last component is no
// link (it may not exist). False for a chain that loops or cannot be read.
bool FollowLinks(std::string path, std::string* out) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = path;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
  }
  return false;
}

// A new, hidden file beside `target` (".name.XXXXXXXX.new"), created exclusively so that no
// other file is touched. The descriptor, or -1.
int CreateFileBeside(const std::string& target, std::string* newPath) {
  static std::atomic<unsigned> counter{static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 12))};
  const std::string stem = FolderOf(target) + "/." + NameOf(target).substr(0, kMaxKeptNameBytes);
  for (int attempt = 0; attempt < kNewNameAttempts; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08x.new", counter.fetch_add(0x9E3779B9u));
    std::string candidate = stem + suffix;
    int fd;
    do {
      fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      *newPath = std::move(candidate);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// A character device or a FIFO with a reader, opened for writing as it is. A FIFO is opened
// without waiting, so one that nobody reads is refused instead of blocking.
FileHandle OpenDirect(const std::string& path, const struct stat& found) {
  if (!S_ISCHR(found.st_mode) && !S_ISFIFO(found.st_mode)) return kInvalidFile;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalidFile;
  struct stat opened;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &opened) != 0 || (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode)) ||
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return kInvalidFile;
  }
  FileHandle handle = RegisterReplacement(fd, Replacement{});
  if (handle == kInvalidFile) ::close(fd);
  return handle;
}

// A new file that CommitFile renames to `target`; it takes the mode of the file it replaces.
FileHandle OpenBeside(const std::string& target, const struct stat* replaced) {
  std::string newPath;
  const int fd = CreateFileBeside(target, &newPath);
  if (fd < 0) return kInvalidFile;
  if (replaced) ::fchmod(fd, replaced->st_mode & 07777);
  FileHandle handle = RegisterReplacement(fd, Replacement{newPath, target});
  if (handle == kInvalidFile) {
    ::close(fd);
    ::unlink(newPath.c_str());
  }
  return handle;
}

// Takes a handle of OpenFileReplacing out of the table; false (the handle left as it is) for any
// other handle.
bool TakeReplacement(FileHandle file, int* fd, Replacement* replacement) {
  FileTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto r = t.replacements.find(file);
  auto d = t.descriptors.find(file);
  if (r == t.replacements.end() || d == t.descriptors.end()) return false;
  *fd = d->second;
  *replacement = std::move(r->second);
  t.replacements.erase(r);
  t.descriptors.erase(d);
  return true;
}

// Closes the descriptor of a replacing handle and removes its new file.
void Abandon(int fd, const Replacement& replacement) {
  ::close(fd);
  if (!replacement.newPath.empty()) ::unlink(replacement.newPath.c_str());
}

}  // namespace

bool ToFileSystemPath(const char16_t* name, std::string* out) {
  if (!name || !*name || !out) return false;
  out->clear();
  for (const char16_t* p = name; *p; ++p) {
    char16_t c = *p;
    if (utf::IsHighSurrogate(c) && utf::IsLowSurrogate(p[1])) {
      utf::AppendUtf8(utf::CombineSurrogates(c, p[1]), out);
      ++p;
    } else if (utf::IsHighSurrogate(c) || utf::IsLowSurrogate(c)) {
      return false;  // a name with an unpaired surrogate has no file-system spelling
    } else {
      utf::AppendUtf8(c == u'\\' ? u'/' : c, out);
    }
  }
  return true;
}

FileHandle OpenFile(const char16_t* name, std::int32_t flags, std::int32_t permission) {
  mode_t mode = (permission & kPermissionWrite) ? 0666 : 0444;
  int fd = OpenDescriptor(name, OpenFlagsFor(flags), mode);
  if (fd < 0) return kInvalidFile;
  FileHandle handle = Register(fd);
  if (handle == kInvalidFile) CloseDescriptor(fd);
  return handle;
}

std::int32_t ReadFile(FileHandle file, void* buffer, std::int32_t count) {
  int fd = DescriptorOf(file);
  if (fd < 0 || count < 0 || (!buffer && count > 0)) return -1;
  return static_cast<std::int32_t>(ReadFully(fd, buffer, static_cast<std::size_t>(count)));
}

std::int32_t WriteFile(FileHandle file, const void* buffer, std::int32_t count) {
  int fd = DescriptorOf(file);
  if (fd < 0 || count < 0 || (!buffer && count > 0)) return -1;
  return WriteFully(fd, buffer, static_cast<std::size_t>(count)) ? count : -1;
}

std::int32_t SeekFile(FileHandle file, std::int32_t offset, std::int32_t origin) {
  int fd = DescriptorOf(file);
  if (fd < 0) return -1;
  std::int64_t base;
  if (origin == 0) {
    base = 0;
  } else if (origin == 1) {
    base = ::lseek(fd, 0, SEEK_CUR);
  } else if (origin == 2) {
    struct stat st;
    base = ::fstat(fd, &st) == 0 ? st.st_size : -1;
  } else {
    return -1;
  }
  if (base < 0) return -1;
  // Positions are 32-bit signed: refuse a target before the start or past 2 GiB instead of
  // moving to a place the caller cannot be told about.
  std::int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  if (::lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return -1;
  return static_cast<std::int32_t>(target);
}

std::int32_t CloseFile(FileHandle file) {
  int fd = -1;
  Replacement replacement;
  if (TakeReplacement(file, &fd, &replacement)) {
    if (replacement.newPath.empty()) return ::close(fd) == 0 ? SUCCESS : ERROR_FILE_WRITE;
    Abandon(fd, replacement);  // only CommitFile puts a new file in place
    return ERROR_FILE_WRITE;
  }
  fd = Unregister(file);
  if (fd < 0) return ERROR_INV_PARAMETER;
  // The descriptor is gone even when close reports an error, so it must not be retried.
  return ::close(fd) == 0 ? SUCCESS : ERROR_FILE_WRITE;
}

FileHandle OpenFileReplacing(const char16_t* name) {
  std::string path;
  if (!ToFileSystemPath(name, &path)) return kInvalidFile;
  struct stat found;
  if (::stat(path.c_str(), &found) == 0) {
    if (!S_ISREG(found.st_mode)) return OpenDirect(path, found);
    std::string target;
    if (!FollowLinks(path, &target) || ::access(target.c_str(), W_OK) != 0) return kInvalidFile;
    return OpenBeside(target, &found);
  }
  if (errno != ENOENT) return kInvalidFile;
  std::string target;  // a new file, or one that a dangling link names
  if (!FollowLinks(path, &target)) return kInvalidFile;
  return OpenBeside(target, nullptr);
}

std::int32_t CommitFile(FileHandle file) {
  int fd = -1;
  Replacement replacement;
  if (!TakeReplacement(file, &fd, &replacement)) return ERROR_INV_PARAMETER;
  if (replacement.newPath.empty()) return ::close(fd) == 0 ? SUCCESS : ERROR_FILE_WRITE;
  // On the disk before the rename: after a crash the target holds the old content or the new.
  bool ok = ::fdatasync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(replacement.newPath.c_str(), replacement.targetPath.c_str()) == 0;
  if (!ok) ::unlink(replacement.newPath.c_str());
  return ok ? SUCCESS : ERROR_FILE_WRITE;
}

bool ReplacementNewPath(FileHandle file, std::string* path) {
  FileTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto r = t.replacements.find(file);
  if (r == t.replacements.end() || r->second.newPath.empty()) return false;
  *path = r->second.newPath;
  return true;
}

void DiscardFile(FileHandle file) {
  int fd = -1;
  Replacement replacement;
  if (TakeReplacement(file, &fd, &replacement)) Abandon(fd, replacement);
}

std::int32_t CopyFile(const char16_t* source, const char16_t* target, std::int32_t failIfExists) {
  int in = OpenDescriptor(source, O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return 0;
  std::string targetPath;
  struct stat from, to;
  const bool exists = ToFileSystemPath(target, &targetPath) && ::stat(targetPath.c_str(), &to) == 0;
  // Copying a file over itself would only lose it.
  const bool same =
      exists && ::fstat(in, &from) == 0 && from.st_dev == to.st_dev && from.st_ino == to.st_ino;
  FileHandle out = (failIfExists && exists) || same ? kInvalidFile : OpenFileReplacing(target);
  const int fd = DescriptorOf(out);
  bool ok = fd >= 0;
  unsigned char buffer[64 * 1024];
  while (ok) {
    std::int64_t n = ReadFully(in, buffer, sizeof buffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteFully(fd, buffer, static_cast<std::size_t>(n));
  }
  CloseDescriptor(in);
  if (fd < 0) return 0;
  if (!ok) {
    DiscardFile(out);
    return 0;
  }
  return CommitFile(out) == SUCCESS ? 1 : 0;
}

std::int32_t RenameFile(const char16_t* source, const char16_t* target) {
  std::string from, to;
  if (!ToFileSystemPath(source, &from) || !ToFileSystemPath(target, &to)) return ERROR_FILE_WRITE;
  return std::rename(from.c_str(), to.c_str()) == 0 ? SUCCESS : ERROR_FILE_WRITE;
}

std::int32_t RemoveFile(const char16_t* name) {
  std::string path;
  if (!ToFileSystemPath(name, &path)) return ERROR_FILE_OPEN;
  return ::unlink(path.c_str()) == 0 ? SUCCESS : ERROR_FILE_OPEN;
}

}  // namespace ImagingKernel
