/*
 * Carries one output from creation to its end: Open makes the new file, Write appends to it,
 * Commit or Drop finishes it. They share file_, which is kInvalidFile while nothing is pending.
 * Both endings also clear the path noted for signal removal.
 */
#include "ReplacingFile.h"

#include <filesystem>
#include <limits>

#include "SignalCleanup.h"

ReplacingFile::~ReplacingFile() { Drop(); }

void ReplacingFile::Drop() {
  if (file_ == ImagingKernel::kInvalidFile) return;
  ImagingKernel::DiscardFile(file_);
  file_ = ImagingKernel::kInvalidFile;
  // Comes after the discard, so a stopping signal in between still finds the path to remove.
  ForgetOnSignal();
}

bool ReplacingFile::Open(const std::string& fileName, std::string* error) {
  Drop();
  fileName_ = fileName;
  const std::u16string name = std::filesystem::path(fileName).u16string();
  {
    // A stopping signal removes the new file, from the moment it exists.
    StoppingSignalsBlocked blocked;
    file_ = ImagingKernel::OpenFileReplacing(name.c_str());
    std::string newPath;
    if (ImagingKernel::ReplacementNewPath(file_, &newPath)) RemoveOnSignal(newPath);
  }
  if (file_ != ImagingKernel::kInvalidFile) return true;
  *error = "cannot create " + fileName;
  return false;
}

// A count of 0 succeeds even with no file open.
bool ReplacingFile::Write(const void* data, std::size_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    // WriteFile takes a signed 32-bit count, so 3221225472 bytes go as 2147483647, then
    // 1073741825.
    const std::size_t piece =
        std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max());
    const auto n = static_cast<std::int32_t>(piece);
    if (file_ == ImagingKernel::kInvalidFile || ImagingKernel::WriteFile(file_, bytes, n) != n)
      return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

bool ReplacingFile::Commit(std::string* error) {
  const std::int32_t committed =
      file_ == ImagingKernel::kInvalidFile ? ERROR_FILE_WRITE : ImagingKernel::CommitFile(file_);
  // Cleared even when the commit failed, so the destructor's Drop does not discard the handle
  // again.
  file_ = ImagingKernel::kInvalidFile;
  ForgetOnSignal();  // renamed into place, or removed
  if (committed == SUCCESS) return true;
  *error = "cannot write " + fileName_;
  return false;
}
