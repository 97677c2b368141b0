#include "file_len.h"

#include "file.h"
#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

class FileLenTest : public testing::Test {
protected:
  static void SetUpTestSuite() { dir = new ScratchDir; }
  static void TearDownTestSuite() { delete dir; }
  static ScratchDir *dir;
};
ScratchDir *FileLenTest::dir = nullptr;

TEST_F(FileLenTest, CountsEveryByteWhateverTheSize) {
  constexpr std::size_t chunk = File::chunkSize;
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{127}, std::size_t{128},
                           std::size_t{129}, std::size_t{256}, std::size_t{300}, chunk - 1, chunk,
                           chunk + 1, 3 * chunk + 128, std::size_t{3} * 1024 * 1024 + 7}) {
    std::string path = (*dir / ("size" + std::to_string(size))).string();
    writeFile(path, size);
    CaptureStdout();
    auto [length, err] = fileLen(path.c_str());
    EXPECT_EQ(GetCapturedStdout(), "") << size;
    EXPECT_FALSE(err) << size << ": " << err.text();
    EXPECT_EQ(length, static_cast<std::int64_t>(size));
  }
}

// A failure's text and the notice the count prints make the lines a run
// shows: the notice for a failed open only, then the text, on one line.
TEST_F(FileLenTest, FailuresGiveTheLinesOfTheirKind) {
  writeFile(*dir / "plain", 10);
  struct Case {
    std::string path;
    std::string lines;
  } cases[] = {
      {(*dir / "missing").string(),
       openFailureLines((*dir / "missing").string(), describe(SystemFailure::notFound))},
      {"", openFailureLines("", describe(SystemFailure::emptyPath))},
      {(*dir / "plain" / "below").string(),
       openFailureLines((*dir / "plain" / "below").string(),
                        describe(SystemFailure::notDirectory))},
      {dir->path().string(),
       readFailureLine(dir->path().string(), describe(SystemFailure::isDirectory))},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    auto [length, err] = fileLen(c.path.c_str());
    const std::string notice = GetCapturedStdout();
    ASSERT_TRUE(err) << c.path;
    EXPECT_EQ(length, 0) << c.path;
    EXPECT_EQ(notice + err.text() + "\n", c.lines) << c.path;
  }
}

#ifdef FILELEN_BLOCK_LOOP_CLONES
// The block loop has a form for processors with AVX-512, one for those with
// AVX2 and one for every other, picked as the program starts. CTest runs the
// file tests on each: here, and under qemu-x86_64 with a processor that lacks
// AVX-512 (FILELEN_BLOCK_LOOP_FORM=avx2) and one that lacks AVX2 too (plain).
// This says which form ran, and fails where it is not the one the run is for.
TEST(BlockLoopFormTest, IsTheOneTheRunIsFor) {
  __builtin_cpu_init();
  const std::string_view form = __builtin_cpu_supports("avx512f") ? "avx512f"
                                : __builtin_cpu_supports("avx2")  ? "avx2"
                                                                  : "plain";
  const char *wanted = std::getenv("FILELEN_BLOCK_LOOP_FORM");
  if (wanted == nullptr) {
    if (form != "avx512f")
      GTEST_SKIP() << "this processor lacks AVX-512: the block loop's AVX-512 form is not run";
    return;
  }
  if (std::string_view(wanted).starts_with("skip: "))
    GTEST_SKIP() << wanted + 6;
  EXPECT_EQ(form, wanted);
}
#endif

} // namespace
