#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes to the non-blocking `pipe` until it is full; returns the bytes written.
std::size_t fill(int pipe) {
  const std::string page(4096, '.');
  std::size_t filled = 0;
  for (ssize_t n; (n = ::write(pipe, page.data(), page.size())) > 0;)
    filled += static_cast<std::size_t>(n);
  EXPECT_EQ(errno, EAGAIN);
  return filled;
}

/// Reads `pipe` to its end, a page at a time with pauses, after a first pause
/// in which a writer finds it full.
std::string drain(int pipe) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string drained;
  char page[4096];
  for (;;) {
    ssize_t n = ::read(pipe, page, sizeof page);
    if (n == -1 && errno == EAGAIN) {
      pollfd in = {pipe, POLLIN, 0};
      ::poll(&in, 1, -1);
      continue;
    }
    if (n <= 0)
      return drained;
    drained.append(page, static_cast<std::size_t>(n));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

/// The processor time, user and system, that process `pid` has used, in clock
/// ticks, or -1 when it cannot be had.
long long processorTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t end = text.rfind(')');
  if (end == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(end + 1)); // from field 3 on, as proc(5) numbers them
  std::string field;
  for (int i = 3; i < 14; ++i)
    fields >> field;
  long long user = -1, system = -1;
  fields >> user >> system; // fields 14 and 15
  return fields ? user + system : -1;
}

} // namespace

ChildWatch::ChildWatch(pid_t pid) : pid_(pid) {
  watchdog_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    long long ticks = processorTicks(pid_);
    auto idleSince = std::chrono::steady_clock::now();
    while (!ended_.wait_for(lock, std::chrono::seconds(1), [this] { return waited_; })) {
      // Where the time cannot be read, nothing is known to be idle.
      const long long now = processorTicks(pid_);
      if (now == -1 || now != ticks) {
        ticks = now;
        idleSince = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - idleSince >= idleLimit) {
        // One that has ended is left to `wait`; one that has not cannot have
        // been reaped, so the process id is still the child's.
        siginfo_t info = {};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (info.si_pid == pid_)
          return;
        ::kill(pid_, SIGKILL);
        killed_ = true;
        return;
      }
    }
  });
}

ChildWatch::~ChildWatch() {
  if (!waited_)
    wait();
}

int ChildWatch::wait(rusage *usage) {
  // Waits for the end without reaping the child, so that the watchdog never
  // signals a process that has taken over its id.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == -1 &&
         errno == EINTR) {
  }
  {
    std::lock_guard lock(mutex_);
    waited_ = true;
  }
  ended_.notify_one();
  watchdog_.join();
  int status = 0;
  rusage ignored;
  ::wait4(pid_, &status, 0, usage ? usage : &ignored);
  if (killed_)
    ADD_FAILURE() << "the program waited " << idleLimit.count()
                  << " s without using the processor and was killed: it waits for something "
                     "that never comes";
  return status;
}

std::string describe(SystemFailure failure) {
  switch (failure) {
  case SystemFailure::notFound:
  case SystemFailure::emptyPath:
    return std::strerror(ENOENT);
  case SystemFailure::notDirectory:
    return std::strerror(ENOTDIR);
  case SystemFailure::isDirectory:
    return std::strerror(EISDIR);
  }
  return {};
}

const std::string &programPath() {
  static const std::string path = std::filesystem::absolute(FILELEN_PROGRAM).string();
  return path;
}

int spawnProgram(pid_t *pid, const std::string &program, const std::vector<std::string> &args,
                 const posix_spawn_file_actions_t *actions, const posix_spawnattr_t *attr,
                 std::vector<std::string> command) {
  command.insert(command.end(), emulator().begin(), emulator().end());
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : command)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  return posix_spawn(pid, argv[0], actions, attr, argv.data(), environ);
}

Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir, StdoutTo stdoutTo,
                   const std::vector<std::string> &stdinBursts, const ChildLimits &limits) {
  // The parent feeds pipes whose reader may be gone; that must not end it.
  std::signal(SIGPIPE, SIG_IGN);

  char outTemplate[] = "/tmp/filelen-out-XXXXXX";
  char errTemplate[] = "/tmp/filelen-err-XXXXXX";
  int outFd = mkstemp(outTemplate);
  int errFd = mkstemp(errTemplate);
  ::close(outFd);
  ::close(errFd);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

  int stdinPipe[2] = {-1, -1};
  if (stdinBursts.empty()) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  } else {
    EXPECT_EQ(pipe2(stdinPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_adddup2(&actions, stdinPipe[0], 0);
  }

  int stdoutPipe[2] = {-1, -1};
  std::size_t filler = 0;
  switch (stdoutTo) {
  case StdoutTo::capture:
    posix_spawn_file_actions_addopen(&actions, 1, outTemplate, O_WRONLY | O_TRUNC, 0);
    break;
  case StdoutTo::closed:
    posix_spawn_file_actions_addclose(&actions, 1);
    break;
  case StdoutTo::full:
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    break;
  case StdoutTo::brokenPipe:
    EXPECT_EQ(pipe2(stdoutPipe, O_CLOEXEC), 0);
    ::close(stdoutPipe[0]);
    stdoutPipe[0] = -1;
    posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], 1);
    break;
  case StdoutTo::fullNonBlockingPipe:
    EXPECT_EQ(pipe2(stdoutPipe, O_CLOEXEC | O_NONBLOCK), 0);
    filler = fill(stdoutPipe[1]);
    posix_spawn_file_actions_adddup2(&actions, stdoutPipe[1], 1);
    break;
  case StdoutTo::pipe:
  case StdoutTo::nul:
  case StdoutTo::invalidHandle:
  case StdoutTo::console:
    ADD_FAILURE() << "standard output kind " << static_cast<int>(stdoutTo) << " is Windows only";
    break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, errTemplate, O_WRONLY | O_TRUNC, 0);

  // The child starts with SIGPIPE at its default, as it would from a shell.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);

  // Limits are set by a shell that then becomes the program.
  std::vector<std::string> command;
  if (limits.dataKiB || limits.addressSpaceKiB || limits.fileBlocks) {
    std::string script;
    for (auto [option, value] : {std::pair{"-d", limits.dataKiB},
                                 {"-v", limits.addressSpaceKiB},
                                 {"-f", limits.fileBlocks}})
      if (value)
        script += std::string("ulimit ") + option + " " + std::to_string(*value) + " && ";
    command = {"/bin/sh", "-c", script + "exec \"$0\" \"$@\""};
  }

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int spawned = spawnProgram(&pid, program, args, &actions, &attr, command);
  std::optional<ChildWatch> watch;
  if (spawned == 0)
    watch.emplace(pid);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (stdoutPipe[1] != -1)
    ::close(stdoutPipe[1]);
  if (stdinPipe[0] != -1) {
    ::close(stdinPipe[0]);
    for (const std::string &burst : stdinBursts) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::write(stdinPipe[1], burst.data(), burst.size()) < 0)
        break;
    }
    ::close(stdinPipe[1]);
  }

  Outcome outcome;
  if (stdoutPipe[0] != -1) {
    std::string drained = drain(stdoutPipe[0]);
    ::close(stdoutPipe[0]);
    EXPECT_GE(drained.size(), filler);
    if (drained.size() >= filler)
      outcome.out = drained.substr(filler);
  }
  EXPECT_EQ(spawned, 0) << "cannot start " << program;
  if (spawned == 0) {
    rusage usage = {};
    int status = watch->wait(&usage);
    outcome.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  if (stdoutTo != StdoutTo::fullNonBlockingPipe)
    outcome.out = slurp(outTemplate);
  outcome.err = slurp(errTemplate);
  ::unlink(outTemplate);
  ::unlink(errTemplate);
  return outcome;
}

std::thread feedFifo(const std::string &path, std::vector<std::string> bursts,
                     std::chrono::milliseconds pause) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
  // A writer that stops early fails its writes, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  return std::thread([path, bursts = std::move(bursts), pause] {
    // Without a reader, a non-blocking open fails at once (ENXIO) instead of
    // waiting: it is tried again until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = -1;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) == -1 && errno == ENXIO &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (fd == -1) {
      ADD_FAILURE() << "nothing opened the FIFO " << path << " for reading within 10 seconds ("
                    << std::strerror(errno) << ")";
      return;
    }
    ::fcntl(fd, F_SETFL, 0); // each burst is written whole
    for (const std::string &burst : bursts) {
      std::this_thread::sleep_for(pause);
      EXPECT_EQ(::write(fd, burst.data(), burst.size()), static_cast<ssize_t>(burst.size()));
    }
    ::close(fd);
  });
}
