// End-to-end cases that need POSIX: special files, pipes and what standard
// output can be.

#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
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
      {"/proc/self/mem", readFailureLine("/proc/self/mem", programDescription(EIO))},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(gives(runProgram(programPath(), {c.path}, "/"), {c.out})) << c.path;
  }
}

// A name may hold any byte but "/" and NUL. In the failure lines, one that
// would break the line, act on a terminal, reorder the line or not be UTF-8 is shown quoted; the
// file itself is still opened by its name as given.
TEST(MainPosixTest, NamesThatWouldBreakTheLineAreQuoted) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "d\n42\n");
  writeFile(dir / "f\n", 5);
  writeFile(dir / "\x1B[1m", 6);
  writeFile(dir / "caf\xE9", 7);
  writeFile(dir / "\"q\"", 8);
  writeFile(dir / "\xE2\x81\xA7rtl", 9);
  const std::string notFound = describe(SystemFailure::notFound);
  struct Case {
    std::string path;
    std::string out;
  } cases[] = {
      {"d\n42\n", readFailureLine(R"("d\n42\n")", describe(SystemFailure::isDirectory))},
      {"\x1B[31mred", openFailureLines(R"("\033[31mred")", notFound)},
      {"\x1B]0;title\a", openFailureLines(R"("\033]0;title\a")", notFound)},
      {"a\rb", openFailureLines(R"("a\rb")", notFound)},
      {"nel\xC2\x85", openFailureLines(R"("nel\302\205")", notFound)},
      {"csi\x9B"
       "1m",
       openFailureLines(R"("csi\2331m")", notFound)},
      {"nope\xE9", openFailureLines(R"("nope\351")", notFound)},
      // A right-to-left override would turn the rest of the line around; a
      // line separator would break it.
      {"rlo\xE2\x80\xAEtxt.exe", openFailureLines(R"("rlo\342\200\256txt.exe")", notFound)},
      {"ls\xE2\x80\xA8x", openFailureLines(R"("ls\342\200\250x")", notFound)},
      {"\"q", openFailureLines(R"("\"q")", notFound)},
      {"dir\t/x\\y", openFailureLines(R"("dir\t/x\\y")", notFound)},
      // Opened by the name as given, whatever it holds.
      {"f\n", "5\n"},
      {"\x1B[1m", "6\n"},
      {"caf\xE9", "7\n"},
      {"\"q\"", "8\n"},
      {"\xE2\x81\xA7rtl", "9\n"},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(gives(runProgram(programPath(), {c.path}, dir.path().string()), {c.out}))
        << testing::PrintToString(c.path);
  }
}

TEST(MainPosixTest, FifoFedInBurstsIsCountedToItsEnd) {
  ScratchDir dir;
  FedFifo writer((dir / "fifo").string(), {"abc", "def", "ghij"});
  Outcome outcome = runProgram(programPath(), {"fifo"}, dir.path().string());
  writer.join();
  EXPECT_TRUE(gives(outcome, {"10\n"}));
}

/// True when the child `pid` has ended, and is a zombie until it is waited for.
bool hasEnded(pid_t pid) {
  const char state = processStat(pid).state;
  return state == 0 || state == 'Z';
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
  // Under an emulator its process is the program's: the same session and terminal.
  pid_t pid = -1;
  int spawned = spawnProgram(&pid, programPath(), {terminal}, &actions, POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0) << std::strerror(spawned);
  // A program that waits for more after the end of input is killed, and fails.
  ChildWatch watch(pid);

  // Once the program holds the terminal open, its open has done all it does.
  // It then waits for input from the terminal: until then, it either opens
  // it or ends (a zombie, still in /proc, until it is waited for).
  bool opened = false;
  while (!(opened = holdsOpen(pid, terminal)) && !hasEnded(pid))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const ProcessStat stat = processStat(pid);
  // A line, then the end of input.
  EXPECT_EQ(::write(master, "abc\n\x04", 5), 5);
  const int status = watch.wait();
  ::close(master);

  EXPECT_TRUE(opened) << "the program never opened " << terminal;
  EXPECT_EQ(stat.session, pid) << "the program did not start a session of its own";
  EXPECT_EQ(stat.controllingTerminal, 0) << terminal << " became the controlling terminal";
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
      {{"missing"}, openFailureLines("missing", describe(SystemFailure::notFound))},
      {{"."}, readFailureLine(".", describe(SystemFailure::isDirectory))},
      {{longName}, openFailureLines(longName, programDescription(ENAMETOOLONG))},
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

// A line is handed to the system in requests of at most 1024 pieces (the
// most one takes): a line of more goes in several, each taken whole, with
// none of its pieces lost or sent twice, to every kind of output.
TEST(MainPosixTest, FailureLinesOfManyPiecesArriveWhole) {
  ScratchDir dir;
  const struct {
    const char *name;
    StdoutTo to;
  } outputs[] = {
      {"file", StdoutTo::capture}, {"pipe", StdoutTo::pipe}, {"terminal", StdoutTo::terminal}};
  for (const auto &output : outputs) {
    if (output.to == StdoutTo::terminal) {
      const PseudoTerminal probe = openPseudoTerminal();
      if (probe.master == -1)
        GTEST_SKIP() << "the file and the pipe passed; no terminal: " << probe.whyNot;
      ::close(probe.master);
    }
    for (std::size_t pieces : manyPieceCounts) {
      const PathOfPieces path = pathOfPieces(pieces);
      PosixOutcome outcome = runProgram(programPath(), {path.path}, dir.path().string(), output.to);
      EXPECT_TRUE(gives(outcome, {openFailureLines(path.shown, programDescription(ENAMETOOLONG))}))
          << output.name << ", " << pieces << " pieces";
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
  const std::string full = openFailureLines(name, programDescription(ENAMETOOLONG));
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
