#include "os.h"

#include "quote.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

// Without it a 32-bit build cannot open files of 2 GiB or more.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace {

/// Calls `op` again for as long as a signal interrupts it.
template <class Op> auto retryInterrupted(Op op) {
  decltype(op()) result;
  do {
    result = op();
  } while (result == -1 && errno == EINTR);
  return result;
}

Error systemError(const char *operation, const std::string &path) {
  const int code = errno; // before the allocations below can change it
  return Error(std::string(operation) + " " + quotedPath(path) + ": " + std::strerror(code));
}

} // namespace

std::optional<std::string> startUp(int argc, char **argv) {
  // A closed pipe or a file over the size limit fails the write instead.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2)
    return std::nullopt;
  return argv[1];
}

// Allocates nothing, so that a line is written even under a memory limit.
void printLine(std::string_view text) {
  char lineFeed = '\n';
  iovec parts[] = {{const_cast<char *>(text.data()), text.size()}, {&lineFeed, 1}};
  iovec *next = parts;
  int count = 2;
  while (count > 0) {
    ssize_t written = retryInterrupted([&] { return ::writev(STDOUT_FILENO, next, count); });
    if (written == -1 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking output that is full: wait until it can take more.
      pollfd out = {STDOUT_FILENO, POLLOUT, 0};
      if (retryInterrupted([&] { return ::poll(&out, 1, -1); }) == -1)
        return;
      continue;
    }
    if (written <= 0)
      return;
    auto done = static_cast<std::size_t>(written);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char *>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
}

Expected<File> File::open(const std::string &path, ReadAhead readAhead) {
  int fd = retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd == -1)
    return {File(), systemError("open", path)};
  return {File(fd, path, readAhead), {}};
}

Expected<std::size_t> File::fetch(char *into, std::size_t size) {
  ssize_t got = retryInterrupted([&] { return ::read(static_cast<int>(handle_), into, size); });
  if (got == -1)
    return {0, systemError("read", path_)};
  return {static_cast<std::size_t>(got), {}};
}

void File::close() {
  if (handle_ != -1)
    ::close(static_cast<int>(std::exchange(handle_, -1)));
}
