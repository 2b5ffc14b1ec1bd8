// Folders and temporary files for the save side.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include "Utf.h"
#include "WinInternal.h"

namespace {

constexpr int kPrefixChars = 3;
constexpr unsigned kUniqueRange = 0x10000;  // four hex digits

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool IsDirectory(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string TempFileName(const char16_t* path, const char16_t* prefix, unsigned unique) {
  std::u16string name(path);
  if (!name.empty() && !IsSeparator(name.back())) name.push_back(u'/');
  for (int i = 0; prefix && prefix[i] && i < kPrefixChars; ++i) name.push_back(prefix[i]);
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(unique >> shift) & 0xF]);
  name += u".tmp";
  return name;
}

// Where the search for a free number starts: different for every call and every process, so that
// concurrent savers rarely try the same name twice.
unsigned NextCandidate() {
  static std::atomic<unsigned> counter{static_cast<unsigned>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (::getpid() << 8))};
  return counter.fetch_add(1) % kUniqueRange;
}

// Creates the file only when no file of that name exists, readable and writable by its owner
// alone: another user cannot read what is written there or swap in a file of their own.
bool CreateExclusive(const std::u16string& name, int* error) {
  std::string path;
  if (!ImagingKernel::ToFileSystemPath(name.c_str(), &path)) {
    *error = EINVAL;
    return false;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

bool FitsOut(const std::u16string& name) {
  return name.size() < static_cast<std::size_t>(kMaxPathChars);
}

void Store(const std::u16string& name, char16_t* out) {
  name.copy(out, name.size());
  out[name.size()] = u'\0';
}

}  // namespace

DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer) {
  std::string cwd(256, '\0');
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      winlayer::SetLastErrorFromErrno(errno);
      return 0;
    }
    cwd.resize(cwd.size() * 2);
  }
  cwd.resize(cwd.find('\0'));
  return winlayer::CopyOut(utf::Utf8ToUtf16(cwd), size, buffer);
}

DWORD GetTempPathW(DWORD size, char16_t* buffer) {
  const char* env = std::getenv("TMPDIR");
  std::string path = env && *env && IsDirectory(env) ? env : "/tmp";
  if (path.back() != '/') path.push_back('/');
  return winlayer::CopyOut(utf::Utf8ToUtf16(path), size, buffer);
}

UINT GetTempFileNameW(const char16_t* path, const char16_t* prefix, UINT unique, char16_t* out) {
  if (!path || !*path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (unique != 0) {  // the caller chose the number: only the name is formed
    std::u16string name = TempFileName(path, prefix, unique % kUniqueRange);
    if (!FitsOut(name)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    Store(name, out);
    return unique % kUniqueRange;
  }
  for (unsigned attempt = 0; attempt < kUniqueRange; ++attempt) {
    unsigned number = NextCandidate();
    if (number == 0) continue;  // 0 means "choose for me"; it is never a file's number
    std::u16string name = TempFileName(path, prefix, number);
    if (!FitsOut(name)) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    int error = 0;
    if (CreateExclusive(name, &error)) {
      Store(name, out);
      return number;
    }
    if (error != EEXIST) {  // a missing or closed folder: trying other names cannot help
      winlayer::SetLastErrorFromErrno(error);
      return 0;
    }
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return 0;
}

BOOL CreateDirectoryW(const char16_t* path, void*) {
  std::string fsPath;
  if (!ImagingKernel::ToFileSystemPath(path, &fsPath)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  if (::mkdir(fsPath.c_str(), 0777) != 0) {
    winlayer::SetLastErrorFromErrno(errno);
    return 0;
  }
  return 1;
}
