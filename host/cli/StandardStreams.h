#pragma once
// Standard input and output as files: the module reads and writes files, so the host reads
// standard input from a copy and gives standard output a copy of the finished file.
#include <cstdint>
#include <ostream>
#include <string>

#include "Deadline.h"

// A temporary file of the host's, removed when it goes, and by a stopping signal before that
// (SignalCleanup.h).
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  // Creates an empty file with `suffix` in $TMPDIR (or /tmp), owner-only; false with a message.
  bool Create(const char* suffix, std::string* error);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int signalSlot_ = -1;
};

// Copies what file descriptor `fd` gives until its end into `path`: at most `limit` bytes, and
// only until `deadline` passes (waiting for more input included). False with a message naming
// the bound reached, or the failure.
bool CopyInputToFile(int fd, const std::string& path, std::uint64_t limit,
                     const ImagingKernel::Deadline& deadline, std::string* error);
bool CopyFileToStream(const std::string& path, std::ostream& out);
