#pragma once
// An output written as a new file beside its target and put in place only once complete, through
// the imaging kernel's replacing write; a stopping signal removes the unfinished new file.
#include <cstddef>
#include <string>

#include "ImagingKernel.h"

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile();  // an uncommitted file is dropped, the target left as it was
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False with a message.
  bool Open(const std::string& fileName, std::string* error);
  // False when the file cannot take the bytes.
  bool Write(const void* data, std::size_t count);
  // Puts the file in place. False with a message; the target is then left as it was.
  bool Commit(std::string* error);
  // Removes an uncommitted new file, the target left as it was.
  void Drop();

 private:
  ImagingKernel::FileHandle file_ = ImagingKernel::kInvalidFile;
  std::string fileName_;
};
