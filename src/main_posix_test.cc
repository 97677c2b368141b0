// End-to-end cases that need POSIX: special files, pipes and what standard
// output can be.

#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string lengthByStream(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::to_string(std::distance(std::istreambuf_iterator<char>(in), {}));
}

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
    EXPECT_TRUE(gives(runProgram(programPath(), {c.path}, "/"), {c.out})) << c.path;
  }
}

// A name may hold any byte but "/" and NUL. In the failure lines, one that
// would break the line, act on a terminal or not be UTF-8 is shown quoted; the
// file itself is still opened by its name as given.
TEST(MainPosixTest, NamesThatWouldBreakTheLineAreQuoted) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "d\n42\n");
  writeFile(dir / "f\n", 5);
  writeFile(dir / "\x1B[1m", 6);
  writeFile(dir / "caf\xE9", 7);
  writeFile(dir / "\"q\"", 8);
  const std::string notFound = ": " + describe(SystemFailure::notFound) + "\n";
  struct Case {
    std::string path;
    std::string out;
  } cases[] = {
      {"d\n42\n", R"(read "d\n42\n": )" + describe(SystemFailure::isDirectory) + "\n"},
      {"\x1B[31mred", openFailureNotice + R"(open "\033[31mred")" + notFound},
      {"\x1B]0;title\a", openFailureNotice + R"(open "\033]0;title\a")" + notFound},
      {"a\rb", openFailureNotice + R"(open "a\rb")" + notFound},
      {"nel\xC2\x85", openFailureNotice + R"(open "nel\302\205")" + notFound},
      {"csi\x9B"
       "1m",
       openFailureNotice + R"(open "csi\2331m")" + notFound},
      {"nope\xE9", openFailureNotice + R"(open "nope\351")" + notFound},
      {"\"q", openFailureNotice + R"(open "\"q")" + notFound},
      {"dir\t/x\\y", openFailureNotice + R"(open "dir\t/x\\y")" + notFound},
      // Opened by the name as given, whatever it holds.
      {"f\n", "5\n"},
      {"\x1B[1m", "6\n"},
      {"caf\xE9", "7\n"},
      {"\"q\"", "8\n"},
  };
  for (const Case &c : cases) {
    Outcome outcome = runProgram(programPath(), {c.path}, dir.path().string());
    EXPECT_EQ(outcome.out, c.out) << testing::PrintToString(c.path);
    EXPECT_EQ(outcome.err, "") << testing::PrintToString(c.path);
    EXPECT_EQ(outcome.status, 0) << testing::PrintToString(c.path);
  }
}

TEST(MainPosixTest, FifoFedInBurstsIsCountedToItsEnd) {
  ScratchDir dir;
  FedFifo writer((dir / "fifo").string(), {"abc", "def", "ghij"});
  Outcome outcome = runProgram(programPath(), {"fifo"}, dir.path().string());
  writer.join();
  EXPECT_TRUE(gives(outcome, {"10\n"}));
}

/// Field `index` of /proc/PID/stat, numbered from 1 as proc(5) does.
long statField(pid_t pid, int index) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::istringstream fields(text.substr(text.rfind(')') + 1)); // from field 3 on
  std::string field = "-1";
  for (int i = 3; i <= index; ++i)
    fields >> field;
  return std::stol(field);
}

/// True when the child `pid` has ended, and is a zombie until it is waited for.
bool hasEnded(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return text.size() < text.rfind(')') + 3 || text[text.rfind(')') + 2] == 'Z';
}

/// True when process `pid` has `path` open.
bool holdsOpen(pid_t pid, const std::string &path) {
  std::error_code ignored;
  for (const auto &entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored))
    if (std::filesystem::read_symlink(entry.path(), ignored) == path)
      return true;
  return false;
}

TEST(MainPosixTest, TerminalOpenedInANewSessionDoesNotBecomeItsControllingTerminal) {
  const PseudoTerminal pseudoTerminal = openPseudoTerminal();
  if (pseudoTerminal.master == -1)
    GTEST_SKIP() << pseudoTerminal.whyNot;
  const int master = pseudoTerminal.master;
  const std::string &terminal = pseudoTerminal.terminal;
  ScratchDir dir;
  const std::string out = (dir / "out").string(), err = (dir / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT, 0600);
  // A session leader without a controlling terminal gets the first terminal
  // it opens, unless the open says otherwise.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // Under an emulator its process is the program's: the same session and terminal.
  pid_t pid = -1;
  int spawned = spawnProgram(&pid, programPath(), {terminal}, &actions, &attr);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ASSERT_EQ(spawned, 0) << std::strerror(spawned);
  // A program that waits for more after the end of input is killed, and fails.
  ChildWatch watch(pid);

  // Once the program holds the terminal open, its open has done all it does.
  // It then waits for input from the terminal: until then, it either opens
  // it or ends (a zombie, still in /proc, until it is waited for).
  bool opened = false;
  while (!(opened = holdsOpen(pid, terminal)) && !hasEnded(pid))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const long session = statField(pid, 6), controllingTerminal = statField(pid, 7);
  // A line, then the end of input.
  EXPECT_EQ(::write(master, "abc\n\x04", 5), 5);
  const int status = watch.wait();
  ::close(master);

  EXPECT_TRUE(opened) << "the program never opened " << terminal;
  EXPECT_EQ(session, pid) << "the program did not start a session of its own";
  EXPECT_EQ(controllingTerminal, 0) << terminal << " became the controlling terminal";
  std::ifstream outFile(out), errFile(err);
  Outcome outcome;
  outcome.out.assign(std::istreambuf_iterator<char>(outFile), {});
  outcome.err.assign(std::istreambuf_iterator<char>(errFile), {});
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  EXPECT_TRUE(gives(outcome, {"4\n"}));
}

TEST(MainPosixTest, StandardInputPipeIsCountedToItsEnd) {
  EXPECT_TRUE(gives(runProgram(programPath(), {"/dev/stdin"}, "/", StdoutTo::capture,
                               {"abc", std::string(200, 'x'), "def"}),
                    {"206\n"}));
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
      {{}, missingArgumentLine},
      {{"f300"}, "300\n"},
      {{"f3MiB"}, std::to_string(3 << 20) + "\n"},
      {{"missing"},
       openFailureNotice + "open missing: " + describe(SystemFailure::notFound) + "\n"},
      {{"."}, "read .: " + describe(SystemFailure::isDirectory) + "\n"},
      {{longName},
       openFailureNotice + "open " + longName + ": " + std::strerror(ENAMETOOLONG) + "\n"},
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
      PosixOutcome outcome =
          runProgram(programPath(), run.args, dir.path().string(), c.to, {}, c.limits);
      const std::string what = c.name + testing::PrintToString(run.args).substr(0, 80);
      EXPECT_TRUE(gives(outcome, {c.delivered ? run.out : ""})) << what;
      // With its output full, the program waits asleep without using the
      // processor; a loop that tries again and again never sleeps, or uses
      // the processor all along.
      if (outcome.wait && !outcome.wait->asleep) {
        ADD_FAILURE() << what << ": never waited asleep, used " << outcome.wait->cpuSeconds
                      << " s of processor time with its output full";
      } else if (outcome.wait) {
        EXPECT_LT(outcome.wait->cpuSeconds, 0.1)
            << what << ": busy for " << outcome.wait->cpuSeconds << " s of the "
            << outcome.wait->seconds << " s it waited asleep";
      }
    }
  }
}

/// The smallest limit, to 4 KiB, set through `limit` at which `holds` is
/// true of the limit, taking it to be true at every limit above one where it
/// is, and true at 1 GiB.
unsigned long smallestLimitKiB(const std::function<bool(unsigned long)> &holds) {
  unsigned long low = 0, high = 1 << 20; // 1 GiB: always enough
  EXPECT_TRUE(holds(high));
  while (high - low > 4) {
    unsigned long middle = low + (high - low) / 2;
    (holds(middle) ? high : low) = middle;
  }
  return high;
}

/// `program` run with `args` in `dir` with `limit` set to `kib`.
PosixOutcome runLimited(const std::string &program, const std::vector<std::string> &args,
                        const std::string &dir, std::optional<unsigned long> ChildLimits::*limit,
                        unsigned long kib) {
  ChildLimits limits;
  limits.*limit = kib;
  return runProgram(program, args, dir, StdoutTo::capture, {}, limits);
}

/// The smallest limit, to 4 KiB, set through `limit` under which the program
/// still starts and prints its line when given no argument. Memory for a
/// large read-ahead is not left over there.
unsigned long smallestWorkingLimitKiB(std::optional<unsigned long> ChildLimits::*limit) {
  const std::string line = missingArgumentLine;
  return smallestLimitKiB([&](unsigned long kib) {
    return runLimited(programPath(), {}, "/", limit, kib).out == line;
  });
}

/// Whether a run reached `main`, whose first act is to ignore SIGPIPE (see
/// `startUp`): the child starts with it at its default. A run that ended
/// without it ended in the loader's or the C library's start-up, before any
/// code of the program's own ran.
bool reachedMain(const PosixOutcome &outcome) {
  return (outcome.ignoredAtEnd >> (SIGPIPE - 1) & 1) != 0;
}

// Under any data or address-space limit under which the program starts, each
// outcome ends with status 0, nothing on standard error and the lines it
// prints whole: as the distributions build it (dynamically linked) and as the
// release does (static-pie). The limits tried are every 4 KiB from below the
// least under which the program starts to a chunk of read-ahead above the
// least under which every run prints all of its lines: all that the program
// needs memory for lies between (its start-up, its read-ahead and, in a
// faulty build, its failure texts); above, nothing it does changes.
TEST(MainPosixTest, EveryRunThatStartsUnderAMemoryLimitEndsWell) {
  SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS();
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } runs[] = {
      {{}, missingArgumentLine},
      {{"f300"}, "300\n"},
      {{"missing"},
       openFailureNotice + "open missing: " + describe(SystemFailure::notFound) + "\n"},
      {{"."}, "read .: " + describe(SystemFailure::isDirectory) + "\n"},
  };
  std::vector<std::pair<const char *, std::string>> programs = {{"as built", programPath()}};
  if (!staticProgramPath().empty())
    programs.push_back({"static-pie", staticProgramPath()});
  else
    std::cout << "the build cannot link the program static-pie: only the program as built\n";
  const std::pair<const char *, std::optional<unsigned long> ChildLimits::*> kinds[] = {
      {"data", &ChildLimits::dataKiB}, {"address space", &ChildLimits::addressSpaceKiB}};
  for (const auto &programEntry : programs) {
    for (const auto &kindEntry : kinds) {
      // Named, not bound: clang 14 captures no structured binding in a lambda.
      const std::string &program = programEntry.second;
      const auto kind = kindEntry.second;
      const std::string what = std::string(programEntry.first) + ", " + kindEntry.first;
      auto run = [&](unsigned long kib, std::size_t which) {
        return runLimited(program, runs[which].args, dir.path().string(), kind, kib);
      };
      const unsigned long starts =
          smallestLimitKiB([&](unsigned long kib) { return reachedMain(run(kib, 0)); });
      const unsigned long allWell = smallestLimitKiB([&](unsigned long kib) {
        for (std::size_t which = 0; which < std::size(runs); ++which)
          if (!gives(run(kib, which), {runs[which].out}))
            return false;
        return true;
      });
      const unsigned long from = starts > 32 ? starts - 32 : 4;
      // Past the read-ahead's chunk of 128 KiB and the memory it is set aside in.
      const unsigned long to = std::max(starts, allWell) + 128 + 32;
      int started = 0, notStarted = 0, failed = 0;
      for (unsigned long kib = from; kib <= to; kib += 4) {
        for (std::size_t which = 0; which < std::size(runs); ++which) {
          const PosixOutcome outcome = run(kib, which);
          if (!reachedMain(outcome)) {
            ++notStarted;
            EXPECT_EQ(outcome.out, "") << what << ", " << kib << " KiB: output from before main";
            continue;
          }
          ++started;
          const std::string &full = runs[which].out;
          const std::string whole = outcome.out.substr(0, outcome.out.rfind('\n') + 1);
          if (gives(outcome, {full.substr(0, whole.size())}) && whole == outcome.out)
            continue;
          // The first few in full; the rest counted.
          if (++failed <= 5)
            ADD_FAILURE() << what << ", " << kib << " KiB, "
                          << testing::PrintToString(runs[which].args) << ": status "
                          << outcome.status << ", standard error "
                          << testing::PrintToString(outcome.err) << ", standard output "
                          << testing::PrintToString(outcome.out);
        }
      }
      // Where all is well, every run is seen to reach main.
      for (std::size_t which = 0; which < std::size(runs); ++which)
        EXPECT_TRUE(reachedMain(run(to, which)))
            << what << ": a run that ends well is not seen to reach main";
      EXPECT_EQ(failed, 0) << what << ": runs that reached main and did not end well";
      std::cout << what << ": " << from << " to " << to << " KiB in 4 KiB steps, " << started
                << " runs reached main (" << failed << " of them failed), " << notStarted
                << " ended before it; all ends well from " << allWell << " KiB\n";
    }
  }
}

TEST(MainPosixTest, ResourceLimits) {
  SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS();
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
      EXPECT_TRUE(gives(outcome, {c.limits.fileBlocks ? run.out.substr(0, 512) : run.out})) << what;
    }
  }
}

/// Why the tests that give the program barely the address space a run
/// without arguments needs, plus room for long arguments, cannot run on a
/// statically linked program: the kernel cannot start it within that, which
/// says nothing of the program's own handling.
constexpr const char *staticProgramUnderLimit =
    "the program is linked statically: given barely the address space that a run without "
    "arguments needs, the kernel cannot start it with long arguments (the exec fails, or it "
    "faults before main)";

/// The KiB that `args` take on the program's stack, with their pointers.
unsigned long argumentsKiB(const std::vector<std::string> &args) {
  std::size_t bytes = 0;
  for (const std::string &arg : args)
    bytes += arg.size() + 1 + sizeof(char *);
  return static_cast<unsigned long>(bytes / 1024 + 1);
}

TEST(MainPosixTest, IgnoredArgumentsCostNoMemory) {
  SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS();
  if (programIsStaticallyLinked())
    GTEST_SKIP() << staticProgramUnderLimit;
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  // As `filelen f300 $(seq 60000)`, given no more address space than a run
  // without arguments needs, and room for the arguments themselves.
  std::vector<std::string> args = {"f300"};
  for (int i = 1; i <= 60000; ++i)
    args.push_back(std::to_string(i));
  const unsigned long limit =
      smallestWorkingLimitKiB(&ChildLimits::addressSpaceKiB) + argumentsKiB(args) + 64;
  Outcome outcome = runProgram(programPath(), args, dir.path().string(), StdoutTo::capture, {},
                               {.addressSpaceKiB = limit});
  EXPECT_TRUE(gives(outcome, {"300\n"})) << limit << " KiB";
}

TEST(MainPosixTest, NoMemoryLimitEndsARunWithAFailure) {
  SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS();
  if (programIsStaticallyLinked())
    GTEST_SKIP() << staticProgramUnderLimit;
  // A name that needs memory: copied, and made into the failure line. From
  // the least address space in which the program starts with it on, up,
  // each run prints as much of its lines as it can and ends quietly.
  ScratchDir dir;
  const std::string name(100000, 'n');
  const std::string full =
      openFailureNotice + "open " + name + ": " + std::strerror(ENAMETOOLONG) + "\n";
  const unsigned long least =
      smallestWorkingLimitKiB(&ChildLimits::addressSpaceKiB) + argumentsKiB({name});
  int whole = 0;
  for (unsigned long limit = least; limit < least + 1024; limit += 32) {
    Outcome outcome = runProgram(programPath(), {name}, dir.path().string(), StdoutTo::capture, {},
                                 {.addressSpaceKiB = limit});
    // As much of the lines as fitted.
    EXPECT_TRUE(gives(outcome, {full.substr(0, outcome.out.size())})) << limit << " KiB";
    whole += outcome.out == full;
  }
  EXPECT_GT(whole, 0) << "no limit tried left room for the whole line";
}

} // namespace
