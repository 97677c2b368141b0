// Cases that need POSIX: special files, pipes and the process's descriptors.

#include "file_len.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] auto &entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

TEST(FileLenPosixTest, FailureTextsCarryTheSystemDescription) {
  ScratchDir dir;
  writeFile(dir / "plain", 1);
  const std::string missing = (dir / "missing").string();
  const std::string below = (dir / "plain" / "x").string();
  const std::string directory = dir.path().string();
  struct Case {
    std::string path;
    std::string text;
  } cases[] = {
      {missing, "open " + missing + ": " + std::strerror(ENOENT)},
      {"", std::string("open : ") + std::strerror(ENOENT)},
      {below, "open " + below + ": " + std::strerror(ENOTDIR)},
      {directory, "read " + directory + ": " + std::strerror(EISDIR)},
      {"/proc/self/mem", std::string("read /proc/self/mem: ") + std::strerror(EIO)},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    auto [length, err] = fileLen(c.path);
    GetCapturedStdout();
    EXPECT_EQ(err.text(), c.text);
    EXPECT_EQ(length, 0);
  }
}

TEST(FileLenPosixTest, SpecialFilesAreCountedByReading) {
  EXPECT_EQ(fileLen("/dev/null").value, 0);
  // /proc files report a size of 0 but have content.
  auto [length, err] = fileLen("/proc/self/status");
  EXPECT_FALSE(err);
  EXPECT_GT(length, 128);
}

TEST(FileLenPosixTest, PipeDeliveringInBurstsIsCountedToItsEnd) {
  ScratchDir dir;
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
  std::signal(SIGPIPE, SIG_IGN); // a reader that stops early fails the writes, not the process
  // Bursts shorter than a block, and one that crosses a block boundary.
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY);
    for (int burst : {3, 3, 200, 1, 93}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::string bytes(static_cast<std::size_t>(burst), 'x');
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(burst));
    }
    ::close(fd);
  });
  auto [length, err] = fileLen(fifo);
  writer.join();
  EXPECT_FALSE(err) << err.text();
  EXPECT_EQ(length, 300);
}

TEST(FileLenPosixTest, LeavesNoDescriptorOpen) {
  ScratchDir dir;
  writeFile(dir / "file", 300);
  const std::size_t before = openDescriptors();
  CaptureStdout();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(fileLen((dir / "file").string()).value, 300);
    EXPECT_TRUE(fileLen(dir.path().string()).err);
    EXPECT_TRUE(fileLen((dir / "missing").string()).err);
  }
  GetCapturedStdout();
  EXPECT_EQ(openDescriptors(), before);
}

} // namespace
