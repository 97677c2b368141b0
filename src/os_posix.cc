#include "os.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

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

/// Writes the `count` parts at `parts` to standard output, as `printLine`
/// says: in as few write requests as it takes, waiting while a non-blocking
/// output is full. The parts are used up as they go.
void writeParts(iovec *parts, int count) {
  while (count > 0) {
    ssize_t written = retryInterrupted([&] { return ::writev(STDOUT_FILENO, parts, count); });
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
    while (count > 0 && done >= parts->iov_len) {
      done -= parts->iov_len;
      ++parts;
      --count;
    }
    if (count > 0) {
      parts->iov_base = static_cast<char *>(parts->iov_base) + done;
      parts->iov_len -= done;
    }
  }
}

/// A line gathered from its pieces, in place: each piece stays where it
/// lies. The pieces are handed over in one write request, or, for a line of
/// more pieces than one request takes (a name with hundreds of bytes shown
/// escaped), in as few as they fit in.
class Line {
public:
  void add(std::string_view piece) {
    if (piece.empty())
      return;
    if (count_ == maxParts)
      write();
    parts_[count_++] = {const_cast<char *>(piece.data()), piece.size()};
  }

  /// Ends the line with its line feed, and writes what is left of it.
  void end() {
    add("\n");
    write();
  }

private:
  // Linux's IOV_MAX: a request of more parts fails.
  static constexpr int maxParts = 1024;

  /// Writes the parts gathered so far.
  void write();

  iovec parts_[maxParts];
  int count_ = 0;
};

void Line::write() { writeParts(parts_, std::exchange(count_, 0)); }

} // namespace

const char *startUp(int argc, char **argv) {
  // A closed pipe or a file over the size limit fails the write instead of
  // ending the process: the two signals are held back, never delivered. One
  // call, where ignoring them would take two.
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGPIPE);
  sigaddset(&held, SIGXFSZ);
  sigprocmask(SIG_BLOCK, &held, nullptr);
  return argc < 2 ? nullptr : argv[1];
}

void printLine(std::string_view text) {
  iovec parts[] = {{const_cast<char *>(text.data()), text.size()}, {const_cast<char *>("\n"), 1}};
  writeParts(parts, 2);
}

void printLine(const Error &err) {
  Line line;
  err.pieces([&](std::string_view piece) { line.add(piece); });
  line.end();
}

std::string_view describeSystemFailure(std::uint32_t code, std::span<char, systemDescriptionRoom>) {
  // The C library's own text, for the codes the calls here give; the C
  // locale's, as the program never sets another.
  return std::strerror(static_cast<int>(code));
}

Expected<FileHandle> openForReading(const char *path) {
  int fd = retryInterrupted([&] { return ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd == -1)
    return {noFile, Error("open", path, static_cast<std::uint32_t>(errno))};
  return {fd, {}};
}

Expected<std::size_t> readSome(FileHandle handle, char *into, std::size_t size, const char *path) {
  ssize_t got = retryInterrupted([&] { return ::read(static_cast<int>(handle), into, size); });
  if (got == -1)
    return {0, Error("read", path, static_cast<std::uint32_t>(errno))};
  return {static_cast<std::size_t>(got), {}};
}

void closeFile(FileHandle handle) { ::close(static_cast<int>(handle)); }

char *reserveMemory(std::size_t size) {
  void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : static_cast<char *>(memory);
}

void releaseMemory(char *memory, std::size_t size) { ::munmap(memory, size); }
