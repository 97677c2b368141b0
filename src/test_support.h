#pragma once

// Helpers for the tests: scratch files, and running the built program as a
// child process.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// A fresh, empty directory for one test suite's files, removed with the object.
class ScratchDir {
public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;

  /// `name` inside the directory.
  std::filesystem::path operator/(const std::filesystem::path &name) const { return path_ / name; }
  const std::filesystem::path &path() const { return path_; }

private:
  std::filesystem::path path_;
};

/// Writes a file of `size` bytes of varied content at `path`.
void writeFile(const std::filesystem::path &path, std::size_t size);

/// Failures whose description comes from the operating system.
enum class SystemFailure {
  notFound,     // a path naming nothing
  emptyPath,    // the empty path
  notDirectory, // a path that goes on below a regular file
  isDirectory,  // reading a directory
};

/// The system's own description of `failure`, as the program prints it.
std::string describe(SystemFailure failure);

/// The program under test: the filelen binary built beside the tests.
const std::string &programPath();

/// The command that runs programs built for another machine (qemu-user in a
/// cross build), one word per element; empty where they run natively.
const std::vector<std::string> &emulator();

/// Skips the test with `reason` printed when the program runs under an
/// emulator, whose own process is then what limits, tracing and the like see.
#define SKIP_UNDER_EMULATOR(reason)                                                                \
  if (emulator().empty()) {                                                                        \
  } else                                                                                           \
    GTEST_SKIP() << "runs under " << emulator().front() << ": " << reason

/// Where the child's standard output goes.
enum class StdoutTo {
  capture,    // a file whose contents come back in `Outcome::out`
  closed,     // no standard output at all
  full,       // a device that refuses every write (/dev/full)
  brokenPipe, // a pipe whose reader is already gone
  // A non-blocking pipe, full when the child starts, drained after a pause
  // (on Windows, once the child has written to it or ended); what the child
  // wrote comes back in `Outcome::out`.
  fullNonBlockingPipe,
  // Windows only:
  pipe,          // a pipe read to its end, whose contents come back in `Outcome::out`
  nul,           // the NUL device
  invalidHandle, // INVALID_HANDLE_VALUE in place of a handle
  console,       // a console opened for writing only; the text on its screen comes
                 // back in `Outcome::out`, one line feed per row
};

struct Outcome {
  std::string out; // what the child wrote to standard output
  std::string err; // what the child wrote to standard error
  int status = -1; // exit status, or 128 + signal number when a signal ended it
  // POSIX only: the child's processor time, user and system, and the wall
  // time from its start to its end, in seconds.
  double cpuSeconds = 0;
  double wallSeconds = 0;
};

/// Resource limits set on the child before it starts, in the units of the
/// shell's `ulimit`; those left empty are inherited.
struct ChildLimits {
  std::optional<unsigned long> dataKiB = {};         // data segment and private mappings
  std::optional<unsigned long> addressSpaceKiB = {}; // all of the address space
  std::optional<unsigned long> fileBlocks = {};      // largest file written, in 512-byte blocks
};

/// Runs `program` with `args` in the directory `dir`, through `emulator()`
/// where there is one. Standard input is empty, or when `stdinBursts` is
/// given, a pipe that receives each burst after a short pause and is then
/// closed.
Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir, StdoutTo stdoutTo = StdoutTo::capture,
                   const std::vector<std::string> &stdinBursts = {},
                   const ChildLimits &limits = {});
