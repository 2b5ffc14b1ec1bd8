/*
 * Moves bytes between the standard streams and files on disk. TempFile owns a uniquely named file
 * and enters it in the signal handler's list; CopyInputToFile fills a file from a descriptor, with
 * ReadWithin bounding each wait and WriteAll finishing partial writes; CopyFileToStream sends a
 * file out.
 */
#include "StandardStreams.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "SignalCleanup.h"

TempFile::~TempFile() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  // Freed only after the unlink: a signal between the two steps finds the name already gone, while
  // the other order could leave the file behind.
  ForgetTemporaryOnSignal(signalSlot_);
}

bool TempFile::Create(const char* suffix, std::string* error) {
  const char* folder = std::getenv("TMPDIR");
  std::string name =
      std::string(folder && *folder ? folder : "/tmp") + "/svgfilter-XXXXXX" + suffix;
  // The file and its place in the signal handler's list come together, or neither.
  const StoppingSignalsBlocked blocked;
  const int fd = ::mkstemps(name.data(), static_cast<int>(std::strlen(suffix)));
  if (fd < 0) {
    *error = "cannot make a temporary file: " + std::string(std::strerror(errno));
    return false;
  }
  ::close(fd);
  // Set only on success, so the destructor has nothing to do after a failed Create. Without a free
  // slot signalSlot_ is -1, and the destructor alone removes the file.
  path_ = name;
  signalSlot_ = RemoveTemporaryOnSignal(path_);
  return true;
}

namespace {

// The milliseconds to wait for input: -1 (no end) without a deadline, 0 once it has passed.
int WaitMilliseconds(const ImagingKernel::Deadline& deadline) {
  if (!deadline.IsSet()) return -1;
  const std::int64_t left = deadline.steadyNanoseconds - ImagingKernel::Deadline::Now();
  // Rounded up, so that 0.4 ms left waits 1 ms instead of calling poll with 0 over and over. The
  // cap keeps the value inside an int; a longer wait is simply begun again by the caller's loop.
  return left <= 0 ? 0 : static_cast<int>(std::min<std::int64_t>(left / 1000000 + 1, 1 << 30));
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// One read of what `in` gives within the deadline: the bytes read, 0 at the end, -1 on a failure
// and -2 once the deadline has passed.
ssize_t ReadWithin(int in, char* buffer, std::size_t size,
                   const ImagingKernel::Deadline& deadline) {
  for (;;) {
    if (deadline.Passed()) return -2;
    pollfd waiting{in, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, WaitMilliseconds(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return -1;
    if (ready == 0) continue;  // the deadline is read again above
    // Read only after poll reports the descriptor ready, because a blocking read on a silent input
    // would outlast the deadline.
    const ssize_t got = ::read(in, buffer, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return got;
  }
}

}  // namespace

bool CopyInputToFile(int fd, const std::string& path, std::uint64_t limit,
                     const ImagingKernel::Deadline& deadline, std::string* error) {
  // There is no O_CREAT: the file must exist already, as TempFile::Create leaves it.
  const int out = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    *error = "cannot copy standard input to " + path;
    return false;
  }
  char buffer[1 << 16];
  std::uint64_t copied = 0;
  bool done = false;
  while (!done) {
    const ssize_t got = ReadWithin(fd, buffer, sizeof buffer, deadline);
    if (got == -2) {
      *error = "standard input: the deadline passed while it was read (the time budget)";
      break;
    }
    if (got < 0 || (got > 0 && !WriteAll(out, buffer, static_cast<std::size_t>(got)))) {
      *error = "cannot copy standard input to " + path;
      break;
    }
    copied += static_cast<std::uint64_t>(got);
    // Exactly `limit` bytes pass. The check follows the write, so on this failure the file already
    // holds the block that crossed the limit.
    if (copied > limit) {
      *error = "standard input: more than " + std::to_string(limit) + " bytes (the input limit)";
      break;
    }
    done = got == 0;
  }
  // A write error may show only at close, so a complete copy can still fail here. After an earlier
  // failure `done` is false and the first message stays.
  if (::close(out) != 0 && done) {
    *error = "cannot copy standard input to " + path;
    done = false;
  }
  return done;
}

bool CopyFileToStream(const std::string& path, std::ostream& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out << file.rdbuf();
  out.flush();
  return static_cast<bool>(out);
}
