// Cases that need POSIX: special files, pipes, terminals and the process's
// descriptors.

#include "file.h"
#include "file_len.h"

#include "os.h"
#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

TEST(FileLenPosixTest, FailureTextsCarryTheSystemDescription) {
  ScratchDir dir;
  writeFile(dir / "plain", 1);
  const std::string missing = (dir / "missing").string();
  const std::string below = (dir / "plain" / "x").string();
  const std::string directory = dir.path().string();
  // The lines a run shows: the notice the count prints, then the failure's
  // text.
  struct Case {
    std::string path;
    std::string lines;
  } cases[] = {
      {missing, openFailureLines(missing, std::strerror(ENOENT))},
      {"", openFailureLines("", std::strerror(ENOENT))},
      {below, openFailureLines(below, std::strerror(ENOTDIR))},
      {directory, readFailureLine(directory, std::strerror(EISDIR))},
      {"/proc/self/mem", readFailureLine("/proc/self/mem", std::strerror(EIO))},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    auto [length, err] = fileLen(c.path.c_str());
    const std::string notice = GetCapturedStdout();
    EXPECT_EQ(notice + err.text() + "\n", c.lines);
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

TEST(FileLenPosixTest, PipeInBurstsFillsWholeBlocksAndIsCountedToItsEnd) {
  struct Case {
    const char *name;
    std::vector<std::size_t> bursts;
  } cases[] = {
      {"short bursts, then one across a block's end", {3, 3, 200, 1, 93}},
      {"single bytes, then one across a block's end", {1, 1, 1, 1, 1, 124, 2}},
      {"whole blocks", {128, 128}},
      {"one burst of many blocks", {1000, 5}},
  };
  ScratchDir dir;
  int serial = 0;
  // The bytes of bursts of `sizes`, all of them and burst by burst.
  auto burstsOf = [](const std::vector<std::size_t> &sizes) {
    std::string sent;
    std::vector<std::string> bursts;
    for (std::size_t size : sizes) {
      std::string burst;
      for (std::size_t at = sent.size(); at < sent.size() + size; ++at)
        burst.push_back(static_cast<char>(at * 7 + at / 256));
      sent += burst;
      bursts.push_back(burst);
    }
    return std::make_pair(sent, bursts);
  };
  // The count: to the pipe's end, not to the first burst shorter than a block.
  for (const Case &c : cases) {
    const auto [sent, bursts] = burstsOf(c.bursts);
    const std::string fifo = (dir / ("fifo" + std::to_string(++serial))).string();
    FedFifo writer(fifo, bursts, std::chrono::milliseconds(20));
    auto [length, err] = fileLen(fifo.c_str());
    writer.join();
    EXPECT_FALSE(err) << c.name << ": " << err.text();
    EXPECT_EQ(length, static_cast<std::int64_t>(sent.size())) << c.name;
  }
  // The blocks of 128 bytes the count reads in, with and without the
  // read-ahead.
  constexpr std::size_t block = 128;
  for (File::ReadAhead readAhead : {File::ReadAhead::chunk, File::ReadAhead::none}) {
    for (const Case &c : cases) {
      const std::string what =
          std::string(c.name) + (readAhead == File::ReadAhead::none ? ", no read-ahead" : "");
      const auto [sent, bursts] = burstsOf(c.bursts);
      const std::string fifo = (dir / ("fifo" + std::to_string(++serial))).string();
      FedFifo writer(fifo, bursts, std::chrono::milliseconds(20));
      auto [file, err] = File::open(fifo.c_str(), readAhead);
      ASSERT_FALSE(err) << err.text();
      // Exactly one block: AddressSanitizer reports a read past its end.
      auto buffer = std::make_unique<char[]>(block);
      std::string received;
      std::vector<std::size_t> counts, expected;
      for (std::size_t count = block; count == block;) {
        auto [got, readErr] = file.read(buffer.get(), block);
        ASSERT_FALSE(readErr) << what << ": " << readErr.text();
        count = got;
        counts.push_back(count);
        received.append(buffer.get(), std::min(count, block));
      }
      writer.join();
      expected.assign(sent.size() / block, block);
      expected.push_back(sent.size() % block);
      EXPECT_EQ(counts, expected) << what;
      EXPECT_TRUE(received == sent) << what << ": other bytes than were sent";
    }
  }
}

/// A new pseudo-terminal whose terminal end the test holds open (`holder`)
/// while the input waits for the count. Where none is to be had, `master` is
/// -1 and `whyNot` says why.
struct HeldTerminal : PseudoTerminal {
  int holder = -1;
};
HeldTerminal holdTerminal() {
  HeldTerminal held{openPseudoTerminal()};
  if (held.master == -1)
    return held;
  held.holder = ::open(held.terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (held.holder == -1) {
    held.whyNot = held.terminal + ": " + std::strerror(errno);
    ::close(std::exchange(held.master, -1));
  }
  return held;
}

/// `fileLen(path)` on a thread of its own, for a terminal that may keep it
/// waiting. A failure refers to `path`, which must outlive it.
std::future<Expected<std::int64_t>> countOnItsOwnThread(const std::string &path) {
  return std::async(std::launch::async, [&path] { return fileLen(path.c_str()); });
}

TEST(FileLenPosixTest, TerminalIsCountedToItsEndOfInput) {
  // A terminal gives each typed line as it comes, and the end of input
  // (Ctrl-D, here after the lines) as one empty read; it stays open after it,
  // so a count that waits for more is stopped only by closing the terminal.
  struct Case {
    const char *name;
    std::string typed;
    std::int64_t length;
  } cases[] = {
      {"a short line", "abc\n", 4},
      {"nothing", "", 0},
      {"lines that fill less than a block", "ab\ncd\n", 6},
      {"a line of one whole block", std::string(127, 'x') + "\n", 128},
      {"a line of more than a block", std::string(200, 'x') + "\n", 201},
  };
  for (const Case &c : cases) {
    const HeldTerminal held = holdTerminal();
    if (held.master == -1)
      GTEST_SKIP() << held.whyNot;
    const std::string input = c.typed + "\x04";
    ASSERT_EQ(::write(held.master, input.data(), input.size()), static_cast<ssize_t>(input.size()));

    std::future<Expected<std::int64_t>> result = countOnItsOwnThread(held.terminal);
    // Far longer than reading a few lines ever takes: the bound, a stuck
    // child's, only turns a count that waits for ever into a failure.
    const bool ended = result.wait_for(StuckRule::limit) == std::future_status::ready;
    ::close(held.master); // the terminal's end, for a count still waiting
    result.wait();
    ::close(held.holder);
    ASSERT_TRUE(ended) << c.name << ": the count waited for more after the end of input";
    auto [length, err] = result.get();
    EXPECT_FALSE(err) << c.name << ": " << err.text();
    EXPECT_EQ(length, c.length) << c.name;
  }
}

// A read that fails after the file has delivered some bytes fails the whole
// count: the length is 0, not what came before. A terminal whose controlling
// end is closed while a read waits on it fails that read (EIO). Closed
// before the read starts, it is hung up, and the read finds its end instead.
TEST(FileLenPosixTest, ReadFailureAfterSomeBytesGivesNoLength) {
  const HeldTerminal held = holdTerminal();
  if (held.master == -1)
    GTEST_SKIP() << held.whyNot;
  // The bytes of the terminal's input not read yet; the holder keeps the
  // count waiting for more after the line, instead of meeting the closed end
  // at once.
  auto waiting = [&] {
    int bytes = -1;
    EXPECT_EQ(::ioctl(held.holder, FIONREAD, &bytes), 0) << std::strerror(errno);
    return bytes;
  };
  // A whole block and part of the next: the count has 128 bytes when the
  // read fails.
  const std::string line = std::string(199, 'x') + "\n";
  const int lineSize = static_cast<int>(line.size());
  ASSERT_EQ(::write(held.master, line.data(), line.size()), lineSize);
  // The line reaches the terminal's input through the kernel's own work,
  // and only then can its being read be seen.
  StuckRule arrived;
  while (waiting() != lineSize && !arrived.stuck(0))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(waiting(), lineSize) << "the line never reached " << held.terminal;

  std::atomic<pid_t> counter = 0;
  std::future<Expected<std::int64_t>> result = std::async(std::launch::async, [&] {
    counter = ::gettid();
    return fileLen(held.terminal.c_str());
  });
  // Once the line is read, the count can only wait for more: the terminal is
  // closed once the count's thread is asleep in its next read, without using
  // the processor, for ten looks in a row.
  StuckRule drained;
  ProcessStat last;
  int asleep = 0;
  while (asleep < 10 && !drained.stuck(0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const ProcessStat now = counter != 0 ? processStat(counter) : ProcessStat{};
    asleep = waiting() == 0 && now.state == 'S' && now.cpuTicks == last.cpuTicks ? asleep + 1 : 0;
    last = now;
  }
  ASSERT_EQ(asleep, 10) << "the count never waited for more after the line";
  ::close(held.master);
  auto [length, err] = result.get();
  ::close(held.holder);
  EXPECT_EQ(err.text() + "\n", readFailureLine(held.terminal, std::strerror(EIO)));
  EXPECT_EQ(length, 0) << "the bytes read before the failure were counted";
}

TEST(FileLenPosixTest, LeavesNoDescriptorOpen) {
  const HandleCount &descriptors = handleCount();
  if (descriptors.count == nullptr)
    GTEST_SKIP() << "no count of this process's descriptors here: " << descriptors.whyNot;
  ScratchDir dir;
  writeFile(dir / "file", 300);
  const std::size_t before = descriptors.count();
  CaptureStdout();
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(fileLen((dir / "file").string().c_str()).value, 300);
    EXPECT_TRUE(fileLen(dir.path().string().c_str()).err);
    EXPECT_TRUE(fileLen((dir / "missing").string().c_str()).err);
  }
  GetCapturedStdout();
  EXPECT_EQ(descriptors.count(), before);
}

} // namespace
