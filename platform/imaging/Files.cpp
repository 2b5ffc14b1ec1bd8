// Files on POSIX descriptors. Handles are small numbers of a kernel table, never raw
// descriptors, so a stale or foreign handle is refused instead of reaching some other file, and a
// handle is never reused within the life of the process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>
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

struct FileTable {
  std::mutex mutex;
  std::unordered_map<FileHandle, int> descriptors;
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

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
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
  int fd = Unregister(file);
  if (fd < 0) return ERROR_INV_PARAMETER;
  // The descriptor is gone even when close reports an error, so it must not be retried.
  return ::close(fd) == 0 ? SUCCESS : ERROR_FILE_WRITE;
}

std::int32_t CopyFile(const char16_t* source, const char16_t* target, std::int32_t failIfExists) {
  int in = OpenDescriptor(source, O_RDONLY | O_CLOEXEC, 0);
  if (in < 0) return 0;
  // Opened without truncation first: copying a file over itself must not empty it.
  int outFlags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
  int out = OpenDescriptor(target, outFlags, 0666);
  if (out < 0 || SameFile(in, out)) {
    if (out >= 0) CloseDescriptor(out);
    CloseDescriptor(in);
    return 0;
  }
  bool ok = ::ftruncate(out, 0) == 0;
  unsigned char buffer[64 * 1024];
  while (ok) {
    std::int64_t n = ReadFully(in, buffer, sizeof buffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteFully(out, buffer, static_cast<std::size_t>(n));
  }
  CloseDescriptor(in);
  ok = ::close(out) == 0 && ok;
  if (!ok) {
    std::string path;
    if (ToFileSystemPath(target, &path)) ::unlink(path.c_str());  // no half-written copy
  }
  return ok ? 1 : 0;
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
