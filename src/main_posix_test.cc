// End-to-end cases that need POSIX: special files, pipes and what standard
// output can be.

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string lengthByStream(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::to_string(std::distance(std::istreambuf_iterator<char>(in), {}));
}

TEST(MainPosixTest, SpecialFiles) {
  struct Case {
    std::string path;
    std::string out;
  } cases[] = {
      {"/dev/null", "0\n"},
      {"/proc/version", lengthByStream("/proc/version") + "\n"}, // stat says 0 bytes
      {"/proc/self/mem", std::string("read /proc/self/mem: ") + std::strerror(EIO) + "\n"},
  };
  for (const Case &c : cases) {
    Outcome outcome = runProgram(programPath(), {c.path}, "/");
    EXPECT_EQ(outcome.out, c.out) << c.path;
    EXPECT_EQ(outcome.err, "") << c.path;
    EXPECT_EQ(outcome.status, 0) << c.path;
  }
}

TEST(MainPosixTest, FifoFedInBurstsIsCountedToItsEnd) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0) << std::strerror(errno);
  std::thread writer([&] {
    int fd = ::open((dir / "fifo").c_str(), O_WRONLY);
    for (const char *burst : {"abc", "def", "ghij"}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_GT(::write(fd, burst, std::strlen(burst)), 0);
    }
    ::close(fd);
  });
  Outcome outcome = runProgram(programPath(), {"fifo"}, dir.path().string());
  writer.join();
  EXPECT_EQ(outcome.out, "10\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

TEST(MainPosixTest, StandardInputPipeIsCountedToItsEnd) {
  Outcome outcome = runProgram(programPath(), {"/dev/stdin"}, "/", StdoutTo::capture,
                               {"abc", std::string(200, 'x'), "def"});
  EXPECT_EQ(outcome.out, "206\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.status, 0);
}

/// A run's arguments and the output it should give.
struct Invocation {
  std::vector<std::string> args;
  std::string out;
  std::vector<std::string> stdinBursts = {};
};

/// Runs in a directory holding f300 (300 bytes) and f3MiB (3 MiB), with every
/// outcome, and one failure line too long for a pipe to take in one write.
std::vector<Invocation> runsOfEveryOutcome(const ScratchDir &dir) {
  writeFile(dir / "f300", 300);
  writeFile(dir / "f3MiB", 3 << 20);
  const std::string longName(6000, 'n');
  return {
      {{}, "Program doesn't have any arguments. Please pass argument\n"},
      {{"f300"}, "300\n"},
      {{"f3MiB"}, std::to_string(3 << 20) + "\n"},
      {{"missing"},
       "Could not open file!\nopen missing: " + describe(SystemFailure::notFound) + "\n"},
      {{"."}, "read .: " + describe(SystemFailure::isDirectory) + "\n"},
      {{longName},
       "Could not open file!\nopen " + longName + ": " + std::strerror(ENAMETOOLONG) + "\n"},
  };
}

TEST(MainPosixTest, OddStandardOutputs) {
  ScratchDir dir;
  const std::vector<Invocation> runs = runsOfEveryOutcome(dir);
  struct Case {
    const char *name;
    StdoutTo to;
    ChildLimits limits;
    bool delivered; // whether the lines arrive
  } cases[] = {
      {"closed", StdoutTo::closed, {}, false},
      {"/dev/full", StdoutTo::full, {}, false},
      {"pipe without reader", StdoutTo::brokenPipe, {}, false},
      {"full non-blocking pipe", StdoutTo::fullNonBlockingPipe, {}, true},
      {"file over the size limit", StdoutTo::capture, {.fileBlocks = 0}, false},
  };
  for (const Case &c : cases) {
    for (const Invocation &run : runs) {
      Outcome outcome =
          runProgram(programPath(), run.args, dir.path().string(), c.to, {}, c.limits);
      const std::string what = c.name + testing::PrintToString(run.args).substr(0, 80);
      EXPECT_EQ(outcome.out, c.delivered ? run.out : "") << what;
      EXPECT_EQ(outcome.err, "") << what;
      EXPECT_EQ(outcome.status, 0) << what;
    }
  }
}

/// The smallest limit, to 4 KiB, set through `limit` under which the program
/// still starts and prints its line when given no argument. Memory for a
/// large read-ahead is not left over there.
unsigned long smallestWorkingLimitKiB(std::optional<unsigned long> ChildLimits::*limit) {
  const std::string line = "Program doesn't have any arguments. Please pass argument\n";
  auto runs = [&](unsigned long kib) {
    ChildLimits limits;
    limits.*limit = kib;
    return runProgram(programPath(), {}, "/", StdoutTo::capture, {}, limits).out == line;
  };
  unsigned long low = 0, high = 1 << 20; // 1 GiB: always enough
  EXPECT_TRUE(runs(high));
  while (high - low > 4) {
    unsigned long middle = low + (high - low) / 2;
    (runs(middle) ? high : low) = middle;
  }
  return high;
}

TEST(MainPosixTest, ResourceLimits) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  SKIP_UNDER_EMULATOR("the limits would bind the emulator, not the program");
  ScratchDir dir;
  std::vector<Invocation> runs = runsOfEveryOutcome(dir);
  // Without a chunk, a block is filled by as many reads as it takes.
  runs.push_back({{"/dev/stdin"}, "206\n", {"abc", std::string(200, 'x'), "def"}});
  struct Case {
    const char *name;
    ChildLimits limits;
  } cases[] = {
      {"data", {.dataKiB = smallestWorkingLimitKiB(&ChildLimits::dataKiB) + 8}},
      {"address space",
       {.addressSpaceKiB = smallestWorkingLimitKiB(&ChildLimits::addressSpaceKiB) + 8}},
      {"file size", {.fileBlocks = 1}}, // 512 bytes: the long line is cut there
  };
  for (const Case &c : cases) {
    for (const Invocation &run : runs) {
      Outcome outcome = runProgram(programPath(), run.args, dir.path().string(), StdoutTo::capture,
                                   run.stdinBursts, c.limits);
      const std::string what = c.name + testing::PrintToString(run.args).substr(0, 80);
      EXPECT_EQ(outcome.out, c.limits.fileBlocks ? run.out.substr(0, 512) : run.out) << what;
      EXPECT_EQ(outcome.err, "") << what;
      EXPECT_EQ(outcome.status, 0) << what;
    }
  }
}

} // namespace
