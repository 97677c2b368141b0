#include "file_len.h"

#include "file.h"
#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
