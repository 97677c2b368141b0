#pragma once

// Helpers for the POSIX tests: the standard outputs, standard inputs and
// limits a child can have here, starting the program, and FIFOs fed by a
// thread.

#include "test_support.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

/// The directories where children look for programs: the system's own.
inline constexpr const char *childSearchPath = "/usr/bin:/bin";

/// The environment every child starts with, whatever the tests' own: PATH
/// `childSearchPath`, the C locale, and `instrumentationVariables()`.
const std::vector<std::string> &childEnvironment();

/// The program linked static and position-independent, as the release links
/// it (against musl, where the machine has it for the architecture; else
/// with the build's own C library), built beside the tests; empty where the
/// build cannot link it so (with the sanitizers, say) or tests another
/// program.
const std::string &staticProgramPath();

/// The description of the error number `code` in the words of the C library
/// of the program under test, which may not be the tests' own (musl's words
/// differ from glibc's): what error_texts, built as that program is, prints
/// for it, run as the program is (through `emulator()`). Tests that run the
/// program take a failure's description from here; tests that call the code
/// in this process take their own C library's.
std::string programDescription(int code);

/// A new pseudo-terminal whose terminal end this process can open: the
/// descriptor of its controlling end (-1 when there is none) and the
/// terminal's name, or why none is to be had: no pseudo-terminals, or a
/// terminals' file system that gives new ones to another user (a build
/// root's, mounted with uid=5, where only root may open them).
struct PseudoTerminal {
  int master = -1;
  std::string terminal;
  std::string whyNot;
};
PseudoTerminal openPseudoTerminal();

/// Whether the program under test, built for this machine, is linked
/// statically: it names no program interpreter (dynamic loader).
bool programIsStaticallyLinked();

/// What /proc/PID/stat says of a process (proc(5)): all the tests read of
/// it. Gone or unreadable, it holds the defaults.
struct ProcessStat {
  char state = 0;                // R, S, D, Z...; 0 once the process is gone
  std::uint64_t cpuTicks = 0;    // the processor time used, user and system, in clock ticks
  long session = -1;             // the session's id
  long controllingTerminal = -1; // the controlling terminal's device, 0 for none

  /// `cpuTicks` in seconds.
  double cpuSeconds() const;
};
ProcessStat processStat(pid_t pid);

/// Where the child's standard output goes.
enum class StdoutTo {
  capture,    // a file whose contents come back in `Outcome::out`
  closed,     // no standard output at all
  full,       // a device that refuses every write (/dev/full)
  brokenPipe, // a pipe whose reader is already gone
  // A non-blocking pipe, full when the child starts, and held full until the
  // child waits on it (see `Wait`); then drained a page at a time. What the
  // child wrote comes back in `Outcome::out`.
  fullNonBlockingPipe,
  pipe,     // a pipe read to its end as the child writes; what came back in `Outcome::out`
  terminal, // a pseudo-terminal in raw mode (a line feed stays one byte), read to its end
            // as the child writes; what came back in `Outcome::out`. Where none is to be
            // had (`openPseudoTerminal().whyNot`) the run fails.
};

/// Resource limits set in the child between fork and exec, so that they bind
/// the program itself and nothing that starts it; in the units of the
/// shell's `ulimit`. Those left empty are inherited.
struct ChildLimits {
  std::optional<unsigned long> dataKiB = {};         // data segment and private mappings
  std::optional<unsigned long> addressSpaceKiB = {}; // all of the address space
  std::optional<unsigned long> fileBlocks = {};      // largest file written, in 512-byte blocks
};

/// How a child used the processor with its standard output full
/// (`StdoutTo::fullNonBlockingPipe`), watched in /proc/PID/stat. Once it is
/// asleep there, and stays asleep, with nothing read from the pipe, it can
/// only be waiting for room: its processor time is sampled then, and again
/// `seconds` (a second or more) later. Start-up comes before and is not
/// counted.
struct Wait {
  bool asleep = false;   // whether it went to sleep, and was still asleep at the end
  double seconds = 0;    // the wall time between the samples
  double cpuSeconds = 0; // the processor time, user and system, used in between; or,
                         // when it never went to sleep, all it used until the runner
                         // gave up watching (`busyLimitSeconds` or more, or its end)
};

/// The processor time after which a child that has not gone to sleep on its
/// full standard output is taken to be busy: far more than its start-up
/// takes, even instrumented or emulated, at any load.
inline constexpr double busyLimitSeconds = 2;

/// An outcome, and on a full non-blocking pipe how the child waited on it.
struct PosixOutcome : Outcome {
  std::optional<Wait> wait;
  // The signals the child blocked when it ended (SigBlk in /proc/PID/status,
  // bit N - 1 for signal N): it starts with none blocked.
  std::uint64_t blockedAtEnd = 0;
};

/// Runs `program` as `runProgram(program, args, dir)` does, with standard
/// output as `stdoutTo` says, standard input a pipe that receives each of
/// `stdinBursts` after a short pause and is then closed (empty when none are
/// given), and `limits`.
PosixOutcome runProgram(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir, StdoutTo stdoutTo,
                        const std::vector<std::string> &stdinBursts = {},
                        const ChildLimits &limits = {});

/// Skips the test where a memory limit set on the program would bind more
/// than the program: AddressSanitizer's shadow memory, gcov's writing of its
/// counts as the program ends, an emulator.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS()                                                     \
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave"
#elif defined(FILELEN_COVERAGE)
#define SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS()                                                     \
  GTEST_SKIP() << "gcov writes its counts as the program ends, with memory the limits leave out"
#else
#define SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS()                                                     \
  SKIP_UNDER_EMULATOR("the limits would bind the emulator, not the program")
#endif

/// `program` run with `args` in `dir`, standard output captured, with the
/// memory limit `limit` set to `kib`.
PosixOutcome runLimited(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir, std::optional<unsigned long> ChildLimits::*limit,
                        unsigned long kib);

/// The smallest limit, to 4 KiB, at which `holds` is true of the limit,
/// taking it to be true at every limit above one where it is, and true at
/// 1 GiB.
unsigned long smallestLimitKiB(const std::function<bool(unsigned long)> &holds);

/// The smallest limit, to 4 KiB, set through `limit` under which the program
/// under test still starts and prints its line when given no argument.
/// Memory for a large read-ahead is not left over there.
unsigned long smallestWorkingLimitKiB(std::optional<unsigned long> ChildLimits::*limit);

/// Starts `program` with `args` as posix_spawn(3) does with `actions` and the
/// attributes `flags` (POSIX_SPAWN_SETSID, say), through `emulator()` where
/// there is one, in `childEnvironment()`, with every signal at its default and
/// none blocked whatever this process holds, and returns its result.
int spawnProgram(pid_t *pid, const std::string &program, const std::vector<std::string> &args,
                 const posix_spawn_file_actions_t *actions, short flags);

/// A FIFO fed by a thread: made at `path`, opened for writing once a reader
/// opens it, each of `bursts` written after `pause`, then closed.
class FedFifo {
public:
  FedFifo(const std::string &path, std::vector<std::string> bursts,
          std::chrono::milliseconds pause = std::chrono::milliseconds(100));
  /// Calls `join` if it has not been called.
  ~FedFifo();
  FedFifo(const FedFifo &) = delete;
  FedFifo &operator=(const FedFifo &) = delete;

  /// Waits for the writer, once whatever was to read the FIFO is done with
  /// it. A writer that no reader ever came for is let go, and the test fails
  /// with a message saying so.
  void join();

private:
  std::string path_;
  std::atomic<bool> opened_ = false; // whether the writer has its reader
  std::thread thread_;
};

/// Watches a child (one that `spawnProgram` started, say) from the object's
/// making until `wait`, by `StuckRule`: a child that uses no processor time
/// at all for its limit is killed, and the test fails saying so.
class ChildWatch {
public:
  explicit ChildWatch(pid_t pid);
  ~ChildWatch();
  ChildWatch(const ChildWatch &) = delete;
  ChildWatch &operator=(const ChildWatch &) = delete;

  /// Waits for the child to end and returns its status as waitpid(2) gives
  /// it.
  int wait();

  /// After `wait`: the signals the child blocked when it ended, as
  /// `PosixOutcome::blockedAtEnd` says.
  std::uint64_t blockedAtEnd() const { return blockedAtEnd_; }

private:
  pid_t pid_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool waited_ = false;
  bool killed_ = false;
  std::uint64_t blockedAtEnd_ = 0;
  std::thread watchdog_;
};
