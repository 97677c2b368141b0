#include "os.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
  return Error(std::string(operation) + " " + path + ": " + std::strerror(errno));
}

} // namespace

std::vector<std::string> startUp(int argc, char **argv) {
  std::signal(SIGPIPE, SIG_IGN);
  return std::vector<std::string>(argv, argv + argc);
}

void printLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  const char *next = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = retryInterrupted([&] { return ::write(STDOUT_FILENO, next, left); });
    if (written <= 0)
      return;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
}

Expected<File> File::open(const std::string &path) {
  int fd = retryInterrupted([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY); });
  if (fd == -1)
    return {File(), systemError("open", path)};
  return {File(fd, path), {}};
}

Expected<std::size_t> File::fetch() {
  ssize_t got =
      retryInterrupted([&] { return ::read(static_cast<int>(handle_), chunk_.get(), chunkSize); });
  if (got == -1)
    return {0, systemError("read", path_)};
  return {static_cast<std::size_t>(got), {}};
}

void File::close() {
  if (handle_ != -1)
    ::close(static_cast<int>(std::exchange(handle_, -1)));
}
