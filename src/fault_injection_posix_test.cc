// Faults that files and outputs seldom give on demand, injected into the
// program's system calls by strace: failed and interrupted calls, and writes
// that take one byte at a time. Skipped where strace is not installed.

#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

/// Where strace is, or empty when it is not on the children's PATH.
std::string stracePath() {
  std::string_view dirs = childSearchPath;
  while (!dirs.empty()) {
    std::string_view dir = dirs.substr(0, dirs.find(':'));
    dirs.remove_prefix(std::min(dirs.size(), dir.size() + 1));
    std::string candidate = std::string(dir) + "/strace";
    if (::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

/// One system call as strace logged it.
struct Call {
  std::string name;
  std::string fd;     // the first argument: a descriptor, or AT_FDCWD for openat
  std::string bytes;  // the first string argument, decoded
  std::string last;   // the last argument: a read's size, say
  std::string result; // what it returned, with strace's notes
};

/// Decodes the first string in `text`, which strace writes as "\x..\x..".
std::string firstString(std::string_view text) {
  std::string bytes;
  std::size_t at = text.find('"');
  if (at == std::string_view::npos)
    return bytes;
  for (at += 1; at + 3 < text.size() && text.substr(at, 2) == "\\x"; at += 4)
    bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(at + 2, 2)), nullptr, 16)));
  return bytes;
}

std::vector<Call> readLog(const std::string &path) {
  std::vector<Call> calls;
  std::ifstream log(path);
  for (std::string line; std::getline(log, line);) {
    // name(arguments)   = result; strings are all in hex, so " = " is only there.
    std::size_t open = line.find('(');
    std::size_t equals = line.rfind(" = ");
    if (open == std::string::npos || equals == std::string::npos || line[0] == '-')
      continue;
    std::size_t close = line.rfind(')', equals);
    std::string args = line.substr(open + 1, close - open - 1);
    const std::size_t lastComma = args.rfind(", ");
    calls.push_back({line.substr(0, open), args.substr(0, args.find(',')), firstString(args),
                     lastComma == std::string::npos ? args : args.substr(lastComma + 2),
                     line.substr(equals + 3)});
  }
  return calls;
}

struct Traced {
  Outcome outcome;
  std::vector<Call> calls;
};

/// Runs the program on `args` in `dir` under strace, with each of the strace
/// options `injects`, and with the data limit `dataKiB` where one is given
/// (set by a shell that then becomes the program, so that it binds the
/// program and not strace).
Traced runTraced(const std::string &dir, const std::vector<std::string> &args,
                 const std::vector<std::string> &injects = {},
                 std::optional<unsigned long> dataKiB = std::nullopt) {
  const std::string log = dir + "/strace.log";
  std::vector<std::string> command = {
      "-o", log, "-xx", "-s", "65536", "-e", "trace=open,openat,read,writev,poll,close"};
  for (const std::string &inject : injects)
    command.insert(command.end(), {"-e", "inject=" + inject});
  if (dataKiB)
    command.insert(
        command.end(),
        {"/bin/sh", "-c", "ulimit -d " + std::to_string(*dataKiB) + " && exec \"$0\" \"$@\""});
  command.push_back(programPath());
  command.insert(command.end(), args.begin(), args.end());
  Traced traced{runProgram(stracePath(), command, dir), readLog(log)};
  ::unlink(log.c_str());
  return traced;
}

/// A call's name, but "open" for either system call that the C library's
/// open(2) makes: openat (glibc) or, where the processor has it, open (musl).
std::string callName(const Call &call) { return call.name == "openat" ? "open" : call.name; }

/// The calls on the file opened at `path` (its open, its reads, its close),
/// the writes to standard output and the waits for it.
std::vector<const Call *> programCalls(const std::vector<Call> &calls, const std::string &path) {
  std::vector<const Call *> selected;
  std::string fd;
  for (const Call &call : calls) {
    if (callName(call) == "open" && call.bytes == path) {
      selected.push_back(&call);
      fd = call.result.substr(0, call.result.find(' '));
    } else if ((call.name == "read" || call.name == "close") && !fd.empty() && call.fd == fd) {
      selected.push_back(&call);
      if (call.name == "close")
        fd.clear();
    } else if ((call.name == "writev" && call.fd == "1") ||
               (call.name == "poll" && call.fd == "[{fd=1")) {
      selected.push_back(&call);
    }
  }
  return selected;
}

/// The names of `calls`, in order, for comparing whole sequences.
std::vector<std::string> names(const std::vector<const Call *> &calls) {
  std::vector<std::string> result;
  for (const Call *call : calls)
    result.push_back(callName(*call));
  return result;
}

/// The strace option (without its "inject=") that makes the `nth` call of
/// the program's named `name` (as `callName` names it) do what `what` says
/// ("error=EIO", say): that call's own system call, and its place among all
/// calls of it in the process, as strace's `when=` counts them.
std::string injectAt(const std::vector<Call> &calls, const std::string &path,
                     const std::string &name, int nth, const std::string &what) {
  std::vector<const Call *> own = programCalls(calls, path);
  int seen = 0;
  const Call *wanted = nullptr;
  for (const Call *call : own)
    if (callName(*call) == name && ++seen == nth) {
      wanted = call;
      break;
    }
  if (wanted == nullptr) {
    ADD_FAILURE() << "no " << name << " number " << nth;
    return name + ":" + what + ":when=0";
  }
  int place = 0;
  for (const Call &call : calls)
    if (call.name == wanted->name && (++place, &call == wanted))
      break;
  return wanted->name + ":" + what + ":when=" + std::to_string(place);
}

class FaultInjectionTest : public testing::Test {
protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the leak check cannot run in a process that strace traces";
#endif
    if (stracePath().empty())
      GTEST_SKIP() << "strace is not installed";
    SKIP_UNDER_EMULATOR("strace would see the emulator's system calls, not the program's");
    writeFile(dir / "f300", 300);
    writeFile(dir / "f3MiB", 3 << 20);
  }

  ScratchDir dir;
};

TEST_F(FaultInjectionTest, FailedReadEndsTheRunAndClosesTheFile) {
  const std::string eio = programDescription(EIO);
  struct Case {
    std::string path;
    int failing; // which of the file's reads fails
    std::vector<std::string> calls;
  } cases[] = {
      {"f300", 1, {"open", "read", "close", "writev"}},
      {"f3MiB", 3, {"open", "read", "read", "read", "close", "writev"}},
  };
  for (const Case &c : cases) {
    Traced plain = runTraced(dir.path().string(), {c.path});
    Traced traced = runTraced(dir.path().string(), {c.path},
                              {injectAt(plain.calls, c.path, "read", c.failing, "error=EIO")});
    EXPECT_TRUE(gives(traced.outcome, {readFailureLine(c.path, eio)})) << c.path;
    EXPECT_EQ(names(programCalls(traced.calls, c.path)), c.calls) << c.path;
  }
}

TEST_F(FaultInjectionTest, InterruptedCallsAreMadeAgain) {
  struct Case {
    std::string name;
    // Whether standard output refuses the first write for now (EAGAIN, as a
    // full non-blocking pipe does), which makes the program wait in poll.
    bool outputFull;
  } cases[] = {
      {"open", false},
      {"read", false},
      {"writev", false},
      {"poll", true},
  };
  const std::string path = dir.path().string();
  for (const Case &c : cases) {
    std::vector<std::string> injects;
    if (c.outputFull) {
      Traced first = runTraced(path, {"f300"});
      injects.push_back(injectAt(first.calls, "f300", "writev", 1, "error=EAGAIN"));
    }
    Traced plain = runTraced(path, {"f300"}, injects);
    injects.push_back(injectAt(plain.calls, "f300", c.name, 1, "error=EINTR"));
    Traced traced = runTraced(path, {"f300"}, injects);
    EXPECT_TRUE(gives(traced.outcome, {"300\n"})) << c.name;
    // The same calls, with the interrupted one made once more.
    std::vector<std::string> calls = names(programCalls(plain.calls, "f300"));
    calls.insert(std::find(calls.begin(), calls.end(), c.name), c.name);
    EXPECT_EQ(names(programCalls(traced.calls, "f300")), calls) << c.name;
  }
}

TEST_F(FaultInjectionTest, WritesOfOneByteAtATimeMakeWholeLines) {
  struct Case {
    std::string path;
    std::string out;
  } cases[] = {
      {"f300", "300\n"},
      {"missing", openFailureLines("missing", programDescription(ENOENT))},
  };
  for (const Case &c : cases) {
    Traced plain = runTraced(dir.path().string(), {c.path});
    // Every write from the first on reports one byte written, and writes
    // nothing: the first byte of each shows what the program handed over.
    Traced traced = runTraced(dir.path().string(), {c.path},
                              {injectAt(plain.calls, c.path, "writev", 1, "retval=1") + "+"});
    std::string handedOver;
    for (const Call *call : programCalls(traced.calls, c.path))
      if (call->name == "writev")
        handedOver += call->bytes.substr(0, 1);
    EXPECT_EQ(handedOver, c.out) << c.path;
    // Written in full, as the program was told, though nothing arrived.
    EXPECT_TRUE(gives(traced.outcome, {""})) << c.path;
  }
}

// The program reads ahead: a file is fetched from the system in 128 KiB
// reads, not in one read per 128-byte block.
TEST_F(FaultInjectionTest, FileIsFetchedInChunks) {
  writeFile(dir / "f1MiB", 1 << 20);
  Traced traced = runTraced(dir.path().string(), {"f1MiB"});
  EXPECT_TRUE(gives(traced.outcome, {std::to_string(1 << 20) + "\n"}));
  // Eight full chunks, then the read at the end.
  const std::vector<std::string> calls = {"open", "read", "read", "read", "read",  "read",
                                          "read", "read", "read", "read", "close", "writev"};
  EXPECT_EQ(names(programCalls(traced.calls, "f1MiB")), calls);
}

// Where memory for the read-ahead cannot be had (here under a data limit
// that leaves none for it), the file is read straight from the system in the
// count's own blocks of 128 bytes: a read of a block each, and the last,
// short one, filled to its end by one more read that finds the file's end.
TEST_F(FaultInjectionTest, WithoutTheReadAheadEachReadIsOneBlockOf128Bytes) {
  SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS();
  writeFile(dir / "f1000", 1000);
  const unsigned long limit = smallestWorkingLimitKiB(&ChildLimits::dataKiB) + 8;
  Traced traced = runTraced(dir.path().string(), {"f1000"}, {}, limit);
  EXPECT_TRUE(gives(traced.outcome, {"1000\n"})) << limit << " KiB";
  std::vector<std::string> reads;
  for (const Call *call : programCalls(traced.calls, "f1000"))
    if (call->name == "read")
      reads.push_back(call->last + " = " + call->result);
  // 7 * 128 + 104 = 1000.
  const std::vector<std::string> expected = {
      "128 = 128", "128 = 128", "128 = 128", "128 = 128", "128 = 128",
      "128 = 128", "128 = 128", "128 = 104", "24 = 0",
  };
  EXPECT_EQ(reads, expected) << limit << " KiB";
}

TEST_F(FaultInjectionTest, FailedCloseChangesNothing) {
  struct Case {
    std::string path;
    std::string out;
  } cases[] = {
      {"f300", "300\n"},
      {"f3MiB", std::to_string(3 << 20) + "\n"},
      {".", readFailureLine(".", programDescription(EISDIR))},
  };
  for (const Case &c : cases) {
    Traced plain = runTraced(dir.path().string(), {c.path});
    Traced traced = runTraced(dir.path().string(), {c.path},
                              {injectAt(plain.calls, c.path, "close", 1, "error=EIO")});
    EXPECT_TRUE(gives(traced.outcome, {c.out})) << c.path;
    EXPECT_EQ(names(programCalls(traced.calls, c.path)), names(programCalls(plain.calls, c.path)))
        << c.path;
  }
}

} // namespace
