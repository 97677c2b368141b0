#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <link.h>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <tuple>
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

/// Reads `pipe` to its end, a page at a time with short pauses.
std::string drain(int pipe) {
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

/// Reads `output` to its end (its last writer gone; a pseudo-terminal's
/// controlling end then fails with EIO) as it is written.
std::string readToEnd(int output) {
  std::string read;
  char page[4096];
  for (ssize_t n; (n = ::read(output, page, sizeof page)) != 0;) {
    if (n == -1 && errno == EINTR)
      continue;
    if (n == -1)
      break;
    read.append(page, static_cast<std::size_t>(n));
  }
  return read;
}

/// Watches the child `pid`, whose standard output is a pipe held full, as
/// `Wait` says. It is taken to wait once it has been asleep, without using
/// the processor, for ten looks in a row: a start-up that sleeps a moment
/// (an emulator's, say) does not pass for it.
Wait watchWait(pid_t pid) {
  using Clock = std::chrono::steady_clock;
  ProcessStat first = processStat(pid);
  for (int still = 0; still < 10;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const ProcessStat now = processStat(pid);
    if (now.state == 0 || now.state == 'Z' || now.cpuSeconds() >= busyLimitSeconds)
      return {false, 0, now.cpuSeconds()};
    still = now.state == 'S' && now.cpuTicks == first.cpuTicks ? still + 1 : 0;
    first = now;
  }
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const ProcessStat last = processStat(pid);
  return {last.state == 'S', std::chrono::duration<double>(Clock::now() - start).count(),
          last.cpuSeconds() - first.cpuSeconds()};
}

/// Temporary files for the child's standard output and error, removed with
/// the object.
struct CaptureFiles {
  char out[24] = "/tmp/filelen-out-XXXXXX";
  char err[24] = "/tmp/filelen-err-XXXXXX";
  CaptureFiles() {
    ::close(mkstemp(out));
    ::close(mkstemp(err));
  }
  ~CaptureFiles() {
    ::unlink(out);
    ::unlink(err);
  }
  CaptureFiles(const CaptureFiles &) = delete;
  CaptureFiles &operator=(const CaptureFiles &) = delete;
};

/// The argument and environment vectors of a child that runs `program` with
/// `args`, through `emulator()` where there is one, in `childEnvironment()`:
/// made whole before the child starts, so that nothing is allocated between
/// fork and exec.
class ChildCommand {
public:
  ChildCommand(const std::string &program, const std::vector<std::string> &args)
      : words_(emulator()), variables_(childEnvironment()) {
    words_.push_back(program);
    words_.insert(words_.end(), args.begin(), args.end());
    for (std::string &word : words_)
      argv_.push_back(word.data());
    argv_.push_back(nullptr);
    for (std::string &variable : variables_)
      envp_.push_back(variable.data());
    envp_.push_back(nullptr);
  }
  ChildCommand(const ChildCommand &) = delete;
  ChildCommand &operator=(const ChildCommand &) = delete;

  char *const *argv() const { return argv_.data(); }
  char *const *envp() const { return envp_.data(); }

private:
  std::vector<std::string> words_, variables_;
  std::vector<char *> argv_, envp_;
};

/// One resource limit as setrlimit(2) takes it.
struct ResourceLimit {
  int resource;
  rlim_t value;
};

/// `limits` as setrlimit(2) takes them, soft and hard alike, as the shell's
/// `ulimit` sets them.
std::vector<ResourceLimit> resourceLimits(const ChildLimits &limits) {
  std::vector<ResourceLimit> converted;
  for (auto [resource, value, unit] : {std::tuple{RLIMIT_DATA, limits.dataKiB, rlim_t{1024}},
                                       {RLIMIT_AS, limits.addressSpaceKiB, rlim_t{1024}},
                                       {RLIMIT_FSIZE, limits.fileBlocks, rlim_t{512}}})
    if (value)
      converted.push_back({resource, static_cast<rlim_t>(*value) * unit});
  return converted;
}

/// What a child sends back through its report pipe, which its exec closes:
/// the signals it holds ignored and blocked as it calls exec, with which the
/// program starts (bit N - 1 for signal N, as in /proc/PID/status), and the
/// error number of the step that failed (0 for none yet).
struct ChildReport {
  int error = 0;
  std::uint64_t ignored = 0;
  std::uint64_t blocked = 0;
};

/// A child that `startChild` forked: its id, and the parent's end of its
/// report pipe, which `readReport` reads and closes.
struct ForkedChild {
  pid_t pid = -1;
  int report = -1;
};

/// The signals of this process that `holds` is true of, as a set of bits.
template <class Holds> std::uint64_t signalBits(Holds &&holds) {
  std::uint64_t bits = 0;
  for (int signal = 1; signal < NSIG && signal <= 64; ++signal)
    if (holds(signal))
      bits |= std::uint64_t{1} << (signal - 1);
  return bits;
}

/// Forks a child that runs `command` in `dir`, with `streams` as its standard
/// input, output and error (-1: left closed), every signal at its default and
/// none blocked, as from a shell that set none of them, whatever this process
/// ignores or blocks, and `limits` set: set in the child itself between fork
/// and exec, they bind the program and nothing that starts it. The child
/// makes only async-signal-safe calls, on what was made before the fork, and
/// reports through a pipe (`readReport`). Returns 0 and the child in
/// `forked`, or the error number of the pipe or the fork that failed.
int startChild(ForkedChild *forked, const ChildCommand &command, const std::string &dir,
               const std::array<int, 3> &streams, const std::vector<ResourceLimit> &limits) {
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0)
    return errno;
  const pid_t child = ::fork();
  if (child == -1) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    return error;
  }
  if (child == 0) {
    ChildReport sent;
    auto fail = [&] {
      sent.error = errno;
      [[maybe_unused]] ssize_t ignored = ::write(report[1], &sent, sizeof sent);
      ::_exit(127);
    };
    // SIGKILL, SIGSTOP and the C library's own signals refuse a disposition;
    // what is left ignored shows in the report.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
      ::sigaction(signal, &defaultAction, nullptr);
    sigset_t none;
    sigemptyset(&none);
    if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0 || ::chdir(dir.c_str()) != 0)
      fail();
    for (int fd = 0; fd < 3; ++fd) {
      const int given = streams[static_cast<std::size_t>(fd)];
      if (given == -1)
        ::close(fd);
      else if (given == fd ? ::fcntl(fd, F_SETFD, 0) == -1 : ::dup2(given, fd) == -1)
        fail(); // (one already in its place is only kept open past the exec)
    }
    for (const ResourceLimit &limit : limits) {
      const rlimit value = {limit.value, limit.value};
      if (::setrlimit(limit.resource, &value) != 0)
        fail();
    }
    sigset_t blocked;
    ::sigprocmask(SIG_SETMASK, nullptr, &blocked);
    sent.blocked = signalBits([&](int signal) { return sigismember(&blocked, signal) == 1; });
    sent.ignored = signalBits([](int signal) {
      struct sigaction now = {};
      return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
    });
    [[maybe_unused]] ssize_t ignored = ::write(report[1], &sent, sizeof sent);
    ::execve(command.argv()[0], command.argv(), command.envp());
    fail();
  }
  ::close(report[1]);
  *forked = {child, report[0]};
  return 0;
}

/// Reads the report of `child` to its end, which comes when its exec
/// succeeds or it ends, and closes the pipe: its last word, or an error
/// number of EPROTO where it sent none whole.
ChildReport readReport(const ForkedChild &child) {
  ChildReport report, received;
  report.error = EPROTO;
  ssize_t n;
  while ((n = ::read(child.report, &received, sizeof received)) != 0) {
    if (n == -1 && errno == EINTR)
      continue;
    if (n != sizeof received)
      break;
    report = received;
  }
  ::close(child.report);
  return report;
}

/// The signals of `bits` by number, for a message.
std::string signalNumbers(std::uint64_t bits) {
  std::string numbers;
  for (int signal = 1; signal <= 64; ++signal)
    if (bits >> (signal - 1) & 1)
      numbers += (numbers.empty() ? "" : ", ") + std::to_string(signal);
  return numbers;
}

/// The parent's ends of the child's standard streams, and what the child is
/// given in their place.
struct Streams {
  std::array<int, 3> child = {-1, -1, -1}; // the child's standard input, output, error
  int stdinWriter = -1;                    // the parent's end of a standard input pipe
  int stdoutReader = -1;                   // the parent's end of a full non-blocking pipe
  std::size_t filler = 0;                  // the bytes that fill it
  int outputReader = -1;                   // the parent's end of a pipe or terminal read to its end
  Streams() = default;
  ~Streams() {
    closeChildEnds();
    for (int fd : {stdinWriter, stdoutReader, outputReader})
      if (fd != -1)
        ::close(fd);
  }
  Streams(const Streams &) = delete;
  Streams &operator=(const Streams &) = delete;

  /// Closes the child's ends, once the child has them.
  void closeChildEnds() {
    for (int &fd : child)
      if (fd != -1)
        ::close(std::exchange(fd, -1));
  }
};

/// Opens the child's standard streams into `streams`: the spawning part of a
/// run. Each is closed on exec here, and in the child once in its place.
void prepareStreams(Streams &streams, StdoutTo stdoutTo, bool stdinPipe,
                    const CaptureFiles &files) {
  auto openOrFail = [](const char *path, int flags) {
    const int fd = ::open(path, flags | O_CLOEXEC);
    EXPECT_NE(fd, -1) << path << ": " << std::strerror(errno);
    return fd;
  };
  if (!stdinPipe) {
    streams.child[0] = openOrFail("/dev/null", O_RDONLY);
  } else {
    int ends[2] = {-1, -1};
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    streams.child[0] = ends[0];
    streams.stdinWriter = ends[1];
  }
  int ends[2] = {-1, -1};
  switch (stdoutTo) {
  case StdoutTo::capture:
    streams.child[1] = openOrFail(files.out, O_WRONLY | O_TRUNC);
    break;
  case StdoutTo::closed:
    break;
  case StdoutTo::full:
    streams.child[1] = openOrFail("/dev/full", O_WRONLY);
    break;
  case StdoutTo::brokenPipe:
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    ::close(ends[0]);
    streams.child[1] = ends[1];
    break;
  case StdoutTo::fullNonBlockingPipe:
    EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    streams.filler = fill(ends[1]);
    streams.child[1] = ends[1];
    streams.stdoutReader = ends[0];
    break;
  case StdoutTo::pipe:
    EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    streams.child[1] = ends[1];
    streams.outputReader = ends[0];
    break;
  case StdoutTo::terminal: {
    const PseudoTerminal pseudoTerminal = openPseudoTerminal();
    EXPECT_NE(pseudoTerminal.master, -1) << pseudoTerminal.whyNot;
    const int terminal = ::open(pseudoTerminal.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    EXPECT_NE(terminal, -1) << pseudoTerminal.terminal << ": " << std::strerror(errno);
    // Byte for byte: no carriage return put before a line feed.
    termios modes = {};
    EXPECT_EQ(::tcgetattr(terminal, &modes), 0);
    ::cfmakeraw(&modes);
    EXPECT_EQ(::tcsetattr(terminal, TCSANOW, &modes), 0);
    streams.child[1] = terminal;
    streams.outputReader = pseudoTerminal.master;
    break;
  }
  }
  streams.child[2] = openOrFail(files.err, O_WRONLY | O_TRUNC);
}

/// Writes each of `bursts` to `pipe` after a short pause: the feeding part.
void feed(int pipe, const std::vector<std::string> &bursts) {
  for (const std::string &burst : bursts) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (::write(pipe, burst.data(), burst.size()) < 0)
      break;
  }
}

/// Waits for the child that `watch` watches to end: its status, or 128 + the
/// signal that ended it.
int collectStatus(ChildWatch &watch) {
  const int status = watch.wait();
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

ChildWatch::ChildWatch(pid_t pid) : pid_(pid) {
  watchdog_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    StuckRule rule;
    // The processor time used, or nothing where it cannot be read.
    auto progress = [this]() -> std::optional<std::uint64_t> {
      const ProcessStat stat = processStat(pid_);
      return stat.state == 0 ? std::nullopt : std::optional(stat.cpuTicks);
    };
    rule.stuck(progress());
    while (!ended_.wait_for(lock, std::chrono::seconds(1), [this] { return waited_; })) {
      if (rule.stuck(progress())) {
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

int ChildWatch::wait() {
  // Waits for the end without reaping the child, so that the watchdog never
  // signals a process that has taken over its id.
  siginfo_t info;
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == -1 &&
         errno == EINTR) {
  }
  // Until it is reaped, an ended child's signal mask stays in /proc.
  std::ifstream procStatus("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(procStatus, line);)
    if (line.starts_with("SigBlk:"))
      blockedAtEnd_ = std::stoull(line.substr(7), nullptr, 16);
  {
    std::lock_guard lock(mutex_);
    waited_ = true;
  }
  ended_.notify_one();
  watchdog_.join();
  int status = 0;
  ::waitpid(pid_, &status, 0);
  if (killed_)
    StuckRule::fail();
  return status;
}

double ProcessStat::cpuSeconds() const {
  return static_cast<double>(cpuTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ProcessStat processStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The command's name, field 2, is in parentheses and may hold any of them.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos)
    return {};
  // From field 3 (state) on: session is field 6, tty_nr 7, utime and stime
  // 14 and 15.
  std::istringstream fields(text.substr(close + 1));
  ProcessStat stat;
  std::string skipped;
  std::uint64_t userTicks = 0, systemTicks = 0;
  fields >> stat.state >> skipped >> skipped >> stat.session >> stat.controllingTerminal;
  for (int field = 8; field < 14; ++field)
    fields >> skipped;
  fields >> userTicks >> systemTicks;
  if (!fields)
    return {}; // unreadable: nothing is known of it
  stat.cpuTicks = userTicks + systemTicks;
  return stat;
}

std::string describe(SystemFailure failure) {
  switch (failure) {
  case SystemFailure::notFound:
  case SystemFailure::emptyPath:
    return programDescription(ENOENT);
  case SystemFailure::notDirectory:
    return programDescription(ENOTDIR);
  case SystemFailure::isDirectory:
    return programDescription(EISDIR);
  }
  return {};
}

namespace {
// A path the build compiled in, unless the test's environment (set by the
// test's properties, as for end_to_end_tests_musl) names another.
std::string builtOrGiven(const char *variable, const char *built) {
  const char *given = std::getenv(variable);
  return std::filesystem::absolute(given != nullptr && *given != '\0' ? given : built).string();
}
} // namespace

const std::string &programPath() {
  static const std::string path = builtOrGiven("FILELEN_PROGRAM", FILELEN_PROGRAM);
  return path;
}

std::string programDescription(int code) {
  static std::map<int, std::string> known;
  static const std::string errorTexts = builtOrGiven("FILELEN_ERROR_TEXTS", FILELEN_ERROR_TEXTS);
  auto found = known.find(code);
  if (found != known.end())
    return found->second;
  Outcome outcome = runProgram(errorTexts, {std::to_string(code)}, "/");
  std::string text = outcome.out;
  if (outcome.status != 0 || !outcome.err.empty() || text.size() < 2 || text.back() != '\n') {
    ADD_FAILURE() << errorTexts << " " << code << " gave status " << outcome.status << ", \""
                  << outcome.out << "\" and \"" << outcome.err << "\"";
    return {};
  }
  text.pop_back();
  return known.emplace(code, text).first->second;
}

const std::string &staticProgramPath() {
#ifdef FILELEN_STATIC_PROGRAM
  static const std::string path = FILELEN_STATIC_PROGRAM;
#else
  static const std::string path;
#endif
  return path;
}

bool programIsStaticallyLinked() {
  std::ifstream in(programPath(), std::ios::binary);
  ElfW(Ehdr) header = {};
  in.read(reinterpret_cast<char *>(&header), sizeof header);
  for (std::size_t i = 0; in && i < header.e_phnum; ++i) {
    ElfW(Phdr) segment = {};
    in.seekg(static_cast<std::streamoff>(header.e_phoff + i * header.e_phentsize));
    in.read(reinterpret_cast<char *>(&segment), sizeof segment);
    if (in && segment.p_type == PT_INTERP)
      return false;
  }
  return static_cast<bool>(in);
}

std::filesystem::path scratchRoot() { return "/tmp"; }

std::filesystem::path sparseScratchRoot() {
  return ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : scratchRoot();
}

std::vector<std::pair<const char *, std::size_t (*)()>> handleCounts() {
  // The descriptors listed in /proc/self/fd, the listing's own among them.
  auto openDescriptors = []() -> std::size_t {
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end;
         !error && entry != end; entry.increment(error))
      ++count;
    return error ? 0 : count;
  };
  return {{"/proc/self/fd", openDescriptors}};
}

const std::vector<std::string> &childEnvironment() {
  static const std::vector<std::string> environment = [] {
    std::vector<std::string> variables = {std::string("PATH=") + childSearchPath, "LC_ALL=C"};
    for (std::string &variable : instrumentationVariables())
      variables.push_back(std::move(variable));
    return variables;
  }();
  return environment;
}

unsigned long smallestWorkingLimitKiB(std::optional<unsigned long> ChildLimits::*limit) {
  const std::string line = missingArgumentLine;
  return smallestLimitKiB([&](unsigned long kib) {
    return runLimited(programPath(), {}, "/", limit, kib).out == line;
  });
}

int spawnProgram(pid_t *pid, const std::string &program, const std::vector<std::string> &args,
                 const posix_spawn_file_actions_t *actions, short flags) {
  const ChildCommand command(program, args);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(
      &attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  const int spawned =
      posix_spawn(pid, command.argv()[0], actions, &attr, command.argv(), command.envp());
  posix_spawnattr_destroy(&attr);
  return spawned;
}

Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir) {
  return runProgram(program, args, dir, StdoutTo::capture);
}

PosixOutcome runProgram(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir, StdoutTo stdoutTo,
                        const std::vector<std::string> &stdinBursts, const ChildLimits &limits) {
  // The parent feeds pipes whose reader may be gone; that must not end it.
  std::signal(SIGPIPE, SIG_IGN);

  // Spawning.
  CaptureFiles files;
  Streams streams;
  prepareStreams(streams, stdoutTo, !stdinBursts.empty(), files);
  const ChildCommand command(program, args);
  ForkedChild child;
  const int forked = startChild(&child, command, dir, streams.child, resourceLimits(limits));
  PosixOutcome outcome;
  EXPECT_EQ(forked, 0) << "cannot start " << program << ": " << std::strerror(forked);
  if (forked != 0)
    return outcome;
  // A child that waits for ever is killed, and the test fails saying so:
  // watched from the fork, so that a start that never ends is ended too.
  ChildWatch watch(child.pid);
  streams.closeChildEnds();
  const ChildReport report = readReport(child);
  EXPECT_EQ(report.error, 0) << "cannot start " << program << ": " << std::strerror(report.error);
  if (report.error != 0)
    return outcome;
  // The program itself must keep a signal from ending it, as it must from a
  // shell: a pipe without reader must not pass for the runner's doing.
  EXPECT_EQ(report.ignored, 0u) << program << " started with signals ignored: "
                                << signalNumbers(report.ignored);
  EXPECT_EQ(report.blocked, 0u) << program << " started with signals blocked: "
                                << signalNumbers(report.blocked);
  const pid_t pid = child.pid;

  // Read as it comes, so that the child never waits for room.
  std::string output;
  std::thread outputThread;
  if (streams.outputReader != -1)
    outputThread = std::thread([&] { output = readToEnd(streams.outputReader); });

  // Feeding.
  if (streams.stdinWriter != -1) {
    feed(streams.stdinWriter, stdinBursts);
    ::close(std::exchange(streams.stdinWriter, -1));
  }

  // Collecting.
  if (streams.stdoutReader != -1) {
    outcome.wait = watchWait(pid);
    std::string drained = drain(streams.stdoutReader);
    EXPECT_GE(drained.size(), streams.filler);
    if (drained.size() >= streams.filler)
      outcome.out = drained.substr(streams.filler);
  }
  outcome.status = collectStatus(watch);
  outcome.blockedAtEnd = watch.blockedAtEnd();
  if (outputThread.joinable()) {
    outputThread.join();
    outcome.out = output;
  } else if (stdoutTo != StdoutTo::fullNonBlockingPipe) {
    outcome.out = slurp(files.out);
  }
  outcome.err = slurp(files.err);
  return outcome;
}

PosixOutcome runLimited(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir, std::optional<unsigned long> ChildLimits::*limit,
                        unsigned long kib) {
  ChildLimits limits;
  limits.*limit = kib;
  return runProgram(program, args, dir, StdoutTo::capture, {}, limits);
}

unsigned long smallestLimitKiB(const std::function<bool(unsigned long)> &holds) {
  unsigned long low = 0, high = 1 << 20; // 1 GiB: always enough
  EXPECT_TRUE(holds(high));
  while (high - low > 4) {
    unsigned long middle = low + (high - low) / 2;
    (holds(middle) ? high : low) = middle;
  }
  return high;
}

FedFifo::FedFifo(const std::string &path, std::vector<std::string> bursts,
                 std::chrono::milliseconds pause)
    : path_(path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path << ": " << std::strerror(errno);
  // A writer that stops early fails its writes, not the process.
  std::signal(SIGPIPE, SIG_IGN);
  thread_ = std::thread([this, bursts = std::move(bursts), pause] {
    // Waits for a reader: the one under test, or the one `join` opens to let
    // it go.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd == -1) {
      ADD_FAILURE() << "cannot open the FIFO " << path_ << ": " << std::strerror(errno);
      return;
    }
    opened_ = true;
    for (const std::string &burst : bursts) {
      std::this_thread::sleep_for(pause);
      if (::write(fd, burst.data(), burst.size()) != static_cast<ssize_t>(burst.size()))
        break;
    }
    ::close(fd);
  });
}

FedFifo::~FedFifo() { join(); }

void FedFifo::join() {
  if (!thread_.joinable())
    return;
  // The reader is done: when it never opened the FIFO, nothing else will, and
  // the writer still waits in its open.
  if (!opened_) {
    int releaser = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    thread_.join();
    ::close(releaser);
    ADD_FAILURE() << "nothing opened the FIFO " << path_ << " for reading";
    return;
  }
  thread_.join();
}

PseudoTerminal openPseudoTerminal() {
  PseudoTerminal result;
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master == -1 || grantpt(master) != 0 || unlockpt(master) != 0) {
    result.whyNot = std::string("no pseudo-terminal to be had: ") + std::strerror(errno);
    if (master != -1)
      ::close(master);
    return result;
  }
  result.terminal = ptsname(master);
  int probe = ::open(result.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (probe == -1) {
    result.whyNot =
        "cannot open the pseudo-terminal " + result.terminal + ": " + std::strerror(errno);
    ::close(master);
    return result;
  }
  ::close(probe);
  result.master = master;
  return result;
}
