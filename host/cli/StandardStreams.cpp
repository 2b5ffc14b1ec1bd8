#include "StandardStreams.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool TempFile::Create(const char* suffix, std::string* error) {
  const char* folder = std::getenv("TMPDIR");
  std::string name =
      std::string(folder && *folder ? folder : "/tmp") + "/svgfilter-XXXXXX" + suffix;
  const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) {
    *error = "cannot make a temporary file: " + std::string(std::strerror(errno));
    return false;
  }
  ::close(fd);
  path_ = name;
  return true;
}

bool CopyStreamToFile(std::istream& in, const std::string& path, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << in.rdbuf();
  file.flush();
  if (!file) {
    *error = "cannot copy standard input to " + path;
    return false;
  }
  return true;
}

bool CopyFileToStream(const std::string& path, std::ostream& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out << file.rdbuf();
  out.flush();
  return static_cast<bool>(out);
}
