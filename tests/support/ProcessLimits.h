#pragma once
// Running a piece of a test under conditions that would harm the test process itself: a file
// size limit (a full disk), an address-space limit, or without the rights of root.
#include <sys/resource.h>

#include <functional>

namespace svgtest {

// A file size limit makes writes come up short, as a full disk would. SIGXFSZ is ignored while
// the limit holds, so the write fails instead of killing the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

// Runs `body` in a child process and returns its exit status (the value `body` returned, at most
// 255), or 128 plus the signal that ended it. The child leaves with _exit: nothing of the test
// process's own state is torn down there.
int RunInChild(const std::function<int()>& body);

// For use inside RunInChild: when the process runs as root, it continues as the unprivileged
// user "nobody", so that file permissions apply to it. False when that fails.
bool DropRootRights();

// True when the build runs under AddressSanitizer, whose shadow memory cannot live under an
// address-space limit.
bool UnderAddressSanitizer();

}  // namespace svgtest
