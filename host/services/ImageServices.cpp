#include "ImageServices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "Ascii.h"
#include "BeneathFolder.h"
#include "ImageServicesInternal.h"

namespace HostServices {
namespace fs = std::filesystem;

// The services must fit the host records' slots exactly.
static_assert(std::is_same_v<decltype(&LoadImageFromMemory), LoadImageFromMemoryService>);
static_assert(std::is_same_v<decltype(&LoadImageFromFile), LoadImageFromFileService>);
static_assert(std::is_same_v<decltype(&SaveImageToMemory), SaveImageToMemoryService>);
// This check has to stand above the helper of the same name further down: with both overloads
// visible, taking the address inside decltype would be ambiguous.
static_assert(std::is_same_v<decltype(&ReadImageFile), ReadImageFileService>);
static_assert(std::is_same_v<decltype(&SaveImageToFile), SaveImageToFileService>);

namespace {
constexpr const char16_t* kModuleName = u"host/services";

// A descriptor of an allowed folder, which files are opened beneath. Opened when the folder is
// set, or at first use when the folder did not exist yet, and then kept until the next setting;
// loads on several threads may ask for it at once.
class FolderDescriptor {
 public:
  FolderDescriptor() = default;
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  ~FolderDescriptor() { Close(); }

  void Reset(const fs::path& folder) {
    Close();
    fd_.store(OpenFolder(folder).Release());
  }
  int Get(const fs::path& folder) {
    int fd = fd_.load();
    if (fd >= 0) return fd;
    FileDescriptor opened = OpenFolder(folder);
    if (!opened.Valid()) return -1;
    if (fd_.compare_exchange_strong(fd, opened.Get())) return opened.Release();
    return fd;  // another thread opened it first; ours is closed
  }

 private:
  void Close() {
    const int fd = fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
  }
  std::atomic<int> fd_{-1};
};

// Each allowed folder by its real location, to judge where a reference leads, and by a descriptor.
struct ImagePolicy {
  fs::path baseFolder;
  fs::path imageRoot;
  FolderDescriptor baseFolderFd;
  FolderDescriptor imageRootFd;
  std::int64_t maxPixels = kDefaultMaxImagePixels;
};

// Built on first use, so the setters also work when called during static initialization elsewhere.
// Both folders start empty, which means that no reference resolves until a base folder is set.
ImagePolicy& Policy() {
  static ImagePolicy policy;
  return policy;
}

// The folder with symbolic links resolved, so containment is judged on real locations.
fs::path RealFolder(const fs::path& folder) {
  // weakly_canonical accepts a folder whose last parts do not exist yet. An error gives an empty
  // path, which IsInside matches with nothing, so a folder that cannot be resolved permits no
  // file.
  if (folder.empty()) return {};
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::absolute(folder, error), error);
  return error ? fs::path() : real;
}

// Compares whole path components, not characters: /a/bc is not inside /a/b, although the text
// starts the same. The folder must be used up and the path must have something left, so the folder
// itself does not count as inside.
bool IsInside(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return false;
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end() && p != path.end();
}

// A reference is a URI reference: "%20" stands for a space. A malformed escape is kept as it is.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Decodes in a single pass: "%20" gives 2 * 16 + 0 = 32, a space, while "%2520" becomes "%20"
    // and is not decoded again. The bound i + 2 leaves a "%" with fewer than two characters after
    // it as it is.
    if (text[i] == '%' && i + 2 < text.size() && ascii::HexDigitValue(text[i + 1]) >= 0 &&
        ascii::HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(ascii::HexDigitValue(text[i + 1]) * 16 +
                                      ascii::HexDigitValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The relative path a reference names, or false when its form is refused: empty, absolute, with
// a URL scheme or drive letter (a colon before the first "/"), holding a NUL, or climbing with
// ".." when no image root allows it.
bool RelativePathOf(const char16_t* reference, bool allowParent, fs::path* out) {
  // Decoding comes before the checks, so that an escaped form meets the same rules as a plain one:
  // "%2e%2e/x" is judged as "../x", and "%5C" becomes a backslash and then a "/".
  std::string utf8;
  if (!reference || !ImagingKernel::ToFileSystemPath(reference, &utf8)) return false;
  std::string text = PercentDecode(utf8);
  if (text.empty() || text.find('\0') != std::string::npos) return false;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.front() == '/') return false;
  if (text.substr(0, text.find('/')).find(':') != std::string::npos) return false;
  fs::path relative;
  std::size_t start = 0;
  // Splits at each "/" and drops empty and "." parts, so "a//./b" gives a/b. The condition is <=
  // because a text ending in "/" leaves one last empty part at start == size. A text such as "./"
  // ends up empty and is refused below.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    if (part == "..") {
      if (!allowParent) return false;
      relative /= part;
    } else if (!part.empty() && part != ".") {
      relative /= part;
    }
    start = end + 1;
  }
  if (relative.empty()) return false;
  *out = relative;
  return true;
}

// Reads an opened regular file of bounded size; refuses devices, pipes and folders, which could
// block or never end. What was opened is checked, not the name it was opened by.
std::int32_t ReadOpenedFile(const FileDescriptor& file, std::vector<unsigned char>* bytes) {
  if (!file.Valid()) return ERROR_FILE_OPEN;
  struct stat info;
  if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kMaxImageFileBytes)
    return ERROR_FILE_OPEN;
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    ssize_t n = ::read(file.Get(), bytes->data() + done, bytes->size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  if (done != bytes->size()) return ERROR_FILE_READ;
  return SUCCESS;
}

// The file a reference names, opened beneath the allowed folder it resolves into. The resolved
// name only chooses the folder and the path within it: the open itself cannot leave that folder,
// even if a folder on the way is swapped for an outward link after the name was judged.
FileDescriptor OpenImageReference(const char16_t* reference) {
  const fs::path real = ResolveImageReference(reference);
  if (real.empty()) return {};
  ImagePolicy& policy = Policy();
  if (IsInside(real, policy.baseFolder))
    return OpenBeneath(policy.baseFolderFd.Get(policy.baseFolder),
                       real.lexically_relative(policy.baseFolder));
  if (IsInside(real, policy.imageRoot))
    return OpenBeneath(policy.imageRootFd.Get(policy.imageRoot),
                       real.lexically_relative(policy.imageRoot));
  return {};
}

std::int32_t ReadImageReference(const char16_t* reference, std::vector<unsigned char>* bytes) {
  return ReadOpenedFile(OpenImageReference(reference), bytes);
}

// The caller states how large its record is; a smaller one is refused before the decoder fills it.
bool ValidTarget(const ImagingKernel::BitmapRecord* bitmap, std::int32_t recordSize) {
  return bitmap && recordSize >= ImagingKernel::kBitmapRecordSize;
}

// The services are called from inside the filter: no exception may leave them. Running out of
// memory is ERROR_NO_MEMORY; anything else the given failure.
template <class Work>
std::int32_t Guarded(std::int32_t otherFailure, Work&& work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return ERROR_NO_MEMORY;
  } catch (...) {
    return otherFailure;
  }
}
}  // namespace

void SetImageBaseFolder(const fs::path& folder) {
  ImagePolicy& policy = Policy();
  policy.baseFolder = RealFolder(folder);
  policy.baseFolderFd.Reset(policy.baseFolder);
}
void SetImageRoot(const fs::path& root) {
  ImagePolicy& policy = Policy();
  policy.imageRoot = RealFolder(root);
  policy.imageRootFd.Reset(policy.imageRoot);
}
void SetMaxImagePixels(std::int64_t pixels) {
  Policy().maxPixels = pixels > 0 ? pixels : kDefaultMaxImagePixels;
}
std::int64_t MaxImagePixels() { return Policy().maxPixels; }

fs::path ResolveImageReference(const char16_t* reference) {
  const ImagePolicy& policy = Policy();
  // An image root alone is not enough: references are relative to the base folder, so without one
  // they are all refused.
  if (policy.baseFolder.empty()) return {};
  fs::path relative;
  if (!RelativePathOf(reference, !policy.imageRoot.empty(), &relative)) return {};
  std::error_code error;
  // Resolves ".." and symbolic links before the containment test, so a link inside the base folder
  // that leads elsewhere is judged by its destination. With base /a/b and root /a, "../c.png"
  // becomes /a/c.png, which lies outside the base but inside the root and is accepted. A missing
  // file still yields a path and fails later, on opening.
  fs::path real = fs::weakly_canonical(policy.baseFolder / relative, error);
  if (error) return {};
  if (IsInside(real, policy.baseFolder) || IsInside(real, policy.imageRoot)) return real;
  return {};
}

std::int32_t FLT_CALL LoadImageFromMemory(const void* bytes, ImagingKernel::BitmapRecord* bitmap,
                                          std::int32_t recordSize, std::int32_t, std::int32_t,
                                          std::int32_t byteCount, void*, void*) {
  return Guarded(ERROR_FILE_FORMAT, [&]() -> std::int32_t {
    // The count is signed, so it must be checked before the cast below, where a negative value
    // would turn into a huge size.
    if (!bytes || byteCount <= 0 || !ValidTarget(bitmap, recordSize)) return ERROR_INV_PARAMETER;
    return DecodeImage(static_cast<const unsigned char*>(bytes),
                       static_cast<std::size_t>(byteCount), bitmap);
  });
}

std::int32_t FLT_CALL LoadImageFromFile(const char16_t* fileName,
                                        ImagingKernel::BitmapRecord* bitmap,
                                        std::int32_t recordSize, std::int32_t, std::int32_t, void*,
                                        void*) {
  return Guarded(ERROR_FILE_READ, [&]() -> std::int32_t {
    if (!fileName || !ValidTarget(bitmap, recordSize)) return ERROR_INV_PARAMETER;
    std::vector<unsigned char> data;
    std::int32_t result = ReadImageReference(fileName, &data);
    if (result != SUCCESS) return result;
    if (data.empty()) return ERROR_FILE_READ;
    return DecodeImage(data.data(), data.size(), bitmap);
  });
}

std::int32_t FLT_CALL ReadImageFile(const char16_t* fileName, ImagingKernel::MemoryHandle* bytes,
                                    std::int32_t* byteCount) {
  return Guarded(ERROR_FILE_READ, [&]() -> std::int32_t {
    if (!fileName || !bytes || !byteCount) return ERROR_INV_PARAMETER;
    *bytes = nullptr;
    *byteCount = 0;
    std::vector<unsigned char> data;
    std::int32_t result = ReadImageReference(fileName, &data);
    if (result != SUCCESS) return result;
    if (data.empty() || data.size() > static_cast<std::size_t>(INT32_MAX)) return ERROR_FILE_READ;
    ImagingKernel::MemoryHandle block =
        ImagingKernel::AllocMemoryHandle(data.size(), __LINE__, kModuleName);
    if (!block) return ERROR_NO_MEMORY;
    std::memcpy(ImagingKernel::LockMemoryHandle(block), data.data(), data.size());
    ImagingKernel::UnlockMemoryHandle(block);
    *bytes = block;
    *byteCount = static_cast<std::int32_t>(data.size());
    return SUCCESS;
  });
}

std::int32_t FLT_CALL SaveImageToMemory(ImagingKernel::MemoryHandle* handle,
                                        ImagingKernel::BitmapRecord* bitmap, std::int32_t format,
                                        std::int32_t, std::int32_t, std::int32_t* byteCount,
                                        std::int32_t) {
  return Guarded(ERROR_FILE_WRITE, [&]() -> std::int32_t {
    if (!handle || !byteCount) return ERROR_INV_PARAMETER;
    *handle = nullptr;
    *byteCount = 0;
    if (format != kFormatPng && format != kFormatJpeg) return ERROR_FILE_FORMAT;
    if (!bitmap) return ERROR_INV_PARAMETER;
    unsigned char* png = nullptr;
    std::size_t size = 0;
    std::int32_t result = EncodeImage(format, bitmap, bitmap->bitsPerPixel, &png, &size);
    if (result != SUCCESS) return result;
    if (size > static_cast<std::size_t>(INT32_MAX)) {
      std::free(png);
      return ERROR_NO_MEMORY;
    }
    ImagingKernel::MemoryHandle block =
        ImagingKernel::AllocMemoryHandle(size, __LINE__, kModuleName);
    if (!block) {
      std::free(png);
      return ERROR_NO_MEMORY;
    }
    std::memcpy(ImagingKernel::LockMemoryHandle(block), png, size);
    ImagingKernel::UnlockMemoryHandle(block);
    std::free(png);
    *handle = block;
    *byteCount = static_cast<std::int32_t>(size);
    return SUCCESS;
  });
}

std::int32_t FLT_CALL SaveImageToFile(const char16_t* fileName, ImagingKernel::BitmapRecord* bitmap,
                                      std::int32_t format, std::int32_t bitsPerPixel, std::int32_t,
                                      std::int32_t) {
  return Guarded(ERROR_FILE_WRITE, [&]() -> std::int32_t {
    if (!fileName || !bitmap) return ERROR_INV_PARAMETER;
    if (format != kFormatPng && format != kFormatJpeg) return ERROR_FILE_FORMAT;
    if (bitsPerPixel == 0) bitsPerPixel = bitmap->bitsPerPixel;
    unsigned char* png = nullptr;
    std::size_t size = 0;
    std::int32_t result = EncodeImage(format, bitmap, bitsPerPixel, &png, &size);
    if (result != SUCCESS) return result;
    // A new file renamed over the target once complete: a failed write keeps the previous image.
    ImagingKernel::FileHandle file = ImagingKernel::OpenFileReplacing(fileName);
    if (file == ImagingKernel::kInvalidFile) {
      std::free(png);
      return ERROR_FILE_OPEN;
    }
    std::int32_t written =
        size > static_cast<std::size_t>(INT32_MAX)
            ? -1
            : ImagingKernel::WriteFile(file, png, static_cast<std::int32_t>(size));
    std::free(png);
    if (written != static_cast<std::int32_t>(size)) {
      ImagingKernel::DiscardFile(file);
      return ERROR_FILE_WRITE;
    }
    return ImagingKernel::CommitFile(file) == SUCCESS ? SUCCESS : ERROR_FILE_WRITE;
  });
}

}  // namespace HostServices
