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
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

TEST(MainPosixTest, UnwritableStandardOutputStillExitsZero) {
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  for (StdoutTo to : {StdoutTo::closed, StdoutTo::full, StdoutTo::brokenPipe}) {
    for (std::vector<std::string> args :
         {std::vector<std::string>{}, {"f300"}, {"missing"}, {"."}}) {
      Outcome outcome = runProgram(programPath(), args, dir.path().string(), to);
      EXPECT_EQ(outcome.err, "") << static_cast<int>(to);
      EXPECT_EQ(outcome.status, 0) << static_cast<int>(to) << testing::PrintToString(args);
    }
  }
}

} // namespace
