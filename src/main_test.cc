// Runs the built program and checks everything it shows: standard output byte
// for byte, an empty standard error and exit status 0.

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

class MainTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new ScratchDir;
    writeFile(*dir / "empty", 0);
    writeFile(*dir / "f300", 300);
    writeFile(*dir / "big", 3 * 1024 * 1024 + 7);
    writeFile(*dir / "-n", 5);
    writeFile(*dir / "--", 7);
    writeFile(*dir / "a b", 12);
    writeFile(*dir / std::filesystem::path(u8"naïve ✓.txt"), 13);
    std::filesystem::create_directory(*dir / "dir");
  }
  static void TearDownTestSuite() { delete dir; }
  static ScratchDir *dir;
};
ScratchDir *MainTest::dir = nullptr;

TEST_F(MainTest, PrintsOneOutcomePerRun) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{}, missingArgumentLine},
      {{"empty"}, "0\n"},
      {{"f300"}, "300\n"},
      {{"big"}, "3145735\n"},
      {{"f300", "empty", "-x"}, "300\n"},
      {{"-n"}, "5\n"},
      {{"--"}, "7\n"},
      {{"a b"}, "12\n"},
      {{"naïve ✓.txt"}, "13\n"},
      {{""}, openFailureLines("", describe(SystemFailure::emptyPath))},
      {{"nope"}, openFailureLines("nope", describe(SystemFailure::notFound))},
      {{"nöpe ✓"}, openFailureLines("nöpe ✓", describe(SystemFailure::notFound))},
      {{"f300/x"}, openFailureLines("f300/x", describe(SystemFailure::notDirectory))},
      {{"dir"}, readFailureLine("dir", describe(SystemFailure::isDirectory))},
  };
  for (const Case &c : cases) {
    std::string shown = testing::PrintToString(c.args);
    EXPECT_TRUE(gives(runProgram(programPath(), c.args, dir->path().string()), {c.out})) << shown;
  }
}

// Sizes that do not fit in 31 or 32 bits: a count or a file offset held in a
// `long`, `off_t` or `size_t` of 32 bits, or a file opened without large file
// support, goes wrong there; and a length of 11 digits, more than a buffer
// for those of 32 bits holds. The files are sparse, sized in place, and each
// is read in full.
TEST(MainLargeFileTest, SizesPastThirtyTwoBits) {
  ScratchDir dir(sparseScratchRoot());
  const std::filesystem::path path = dir / "sparse";
  writeFile(path, 0);
  // The length of 11 digits first: a fault there shows at once, not after
  // every other file has been read.
  const std::uintmax_t sizes[] = {
      10'000'000'128ULL, (1ULL << 31) - 1,   1ULL << 31,         (1ULL << 32) - 1,
      1ULL << 32,        (1ULL << 32) + 300, (5ULL << 30) + 127,
  };
  for (std::uintmax_t size : sizes) {
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    if (error)
      GTEST_SKIP() << "the file system holds no file of " << size << " bytes: " << error.message();
    EXPECT_TRUE(gives(runProgram(programPath(), {"sparse"}, dir.path().string()),
                      {std::to_string(size) + "\n"}))
        << size;
  }
}

} // namespace
