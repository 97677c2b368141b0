#pragma once

// Helpers for the tests on every platform: scratch files, running the built
// program as a child process, and what a run should give. What exists on one
// platform only (other standard outputs, limits, standard input) is in
// test_support_posix.h or test_support_win32.h.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// Where the tests make their scratch files: the system's directory for
/// temporary files, whatever the caller's TMPDIR says.
std::filesystem::path scratchRoot();

/// Where the tests make large sparse files: a memory file system where there
/// is one to write in (/dev/shm, under Wine through its drive Z:), whose holes
/// read back from one page of zeros, several times faster and without
/// filling the page cache with gigabytes of zeros; otherwise `scratchRoot()`.
std::filesystem::path sparseScratchRoot();

/// A fresh, empty directory in `root` for one test suite's files, removed
/// with the object.
class ScratchDir {
public:
  explicit ScratchDir(const std::filesystem::path &root = scratchRoot());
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

/// The program's own lines, each with its line feed, as it prints them:
/// written here once and literally, never taken from the program's code, so
/// that a typo there fails the tests.
inline const std::string missingArgumentLine =
    "Program doesn't have any arguments. Please pass argument\n";
inline const std::string openFailureNotice = "Could not open file!\n";

/// The two lines of a file that cannot be opened: the notice, then "open",
/// the path as the program shows it (quoted where it would break the line)
/// and the system's `description` of the failure.
inline std::string openFailureLines(const std::string &shownPath, const std::string &description) {
  return openFailureNotice + "open " + shownPath + ": " + description + "\n";
}

/// The one line of a file opened that cannot be read, as `openFailureLines`
/// words it.
inline std::string readFailureLine(const std::string &shownPath, const std::string &description) {
  return "read " + shownPath + ": " + description + "\n";
}

/// A path whose open failure line is handed to standard output in `pieces`
/// pieces (8 or more), with what the line shows of it. The line is "open",
/// " ", the path as shown, ": ", the description and the line feed; the path
/// is `pieces - 7` characters U+0001, shown quoted: the opening quote, an
/// escape of its own ("\001") for each character, and the closing quote.
struct PathOfPieces {
  std::string path;
  std::string shown;
};
/// Counts of pieces for `pathOfPieces` on either side of 1024, the most one
/// write request takes on Linux (IOV_MAX), of twice that, and far more.
inline constexpr std::size_t manyPieceCounts[] = {1023, 1024, 1025, 2047, 2048, 2049, 5000};
inline PathOfPieces pathOfPieces(std::size_t pieces) {
  const std::size_t characters = pieces - 7;
  PathOfPieces result{std::string(characters, '\x01'), "\""};
  for (std::size_t i = 0; i < characters; ++i)
    result.shown += "\\001";
  result.shown += "\"";
  return result;
}

/// A count of the handles this process holds (on POSIX, its open
/// descriptors) that is seen to go up by one as a file is opened: only such a
/// count can show one left open. `count` is null where there is none here,
/// and `whyNot` then says what each way of counting gave.
struct HandleCount {
  std::size_t (*count)() = nullptr;
  std::string whyNot;
};
const HandleCount &handleCount();

/// This platform's ways of counting the handles this process holds, by name,
/// in the order `handleCount` tries them; a count is 0 where it cannot be
/// had.
std::vector<std::pair<const char *, std::size_t (*)()>> handleCounts();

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

/// The variables of the tests' own environment that the build's tools read
/// in every instrumented program (the sanitizers' and gcov's options), as
/// "NAME=value": a child's environment holds them too, and nothing else of the
/// caller's.
std::vector<std::string> instrumentationVariables();

/// What a child process showed.
struct Outcome {
  std::string out; // what the child wrote to standard output
  std::string err; // what the child wrote to standard error
  int status = -1; // exit status, or 128 + signal number when a signal ended it
};

/// The rule by which the child runners end a child that would wait for ever
/// (for input that never comes, say, or room that never frees), so that the
/// test fails saying so instead of hanging: a child whose progress (the
/// processor time it has used, or what it has written) stays the same for
/// `limit`. Any run that is still working makes progress, however slowly the
/// machine goes. A child is watched from the moment it exists, its start
/// (up to its program's first instruction) included.
class StuckRule {
public:
  static constexpr std::chrono::seconds limit{30};

  /// Takes the child's `progress` now, or nothing where it cannot be read
  /// (nothing is then known to be stuck): true once it has stayed the same
  /// for `limit`.
  bool stuck(std::optional<std::uint64_t> progress);

  /// Fails the test for a child ended by the rule: the program did what
  /// `stalled` says for `limit`, which means what `meaning` says.
  static void fail(const std::string &stalled = "waited without using the processor",
                   const std::string &meaning = "it waits for something that never comes");

private:
  std::optional<std::uint64_t> last_;
  std::chrono::steady_clock::time_point since_;
};

/// Runs `program` with `args` in the directory `dir`, through `emulator()`
/// where there is one, with an environment of the tests' own (not the
/// caller's), empty standard input, and standard output captured.
Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir);

/// What a run should give: its standard output, and unless said otherwise
/// nothing on standard error and exit status 0.
struct ExpectedOutcome {
  std::string out;
  std::string err = "";
  int status = 0;
};

/// Success when `outcome` is `expected` in all three parts; else a message
/// naming each part that differs. For EXPECT_TRUE, which adds the caller's
/// line and context.
testing::AssertionResult gives(const Outcome &outcome, const ExpectedOutcome &expected);
