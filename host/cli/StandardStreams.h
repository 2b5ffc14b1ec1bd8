#pragma once
// Standard input and output as files: the module reads and writes files, so the host reads
// standard input from a copy and gives standard output a copy of the finished file.
#include <istream>
#include <ostream>
#include <string>

// A temporary file of the host's, removed when it goes.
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
};

// False with a message.
bool CopyStreamToFile(std::istream& in, const std::string& path, std::string* error);
bool CopyFileToStream(const std::string& path, std::ostream& out);
