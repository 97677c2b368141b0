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

TEST_F(FileLenTest, FailedOpenPrintsNoticeAndReturnsOpenFailure) {
  writeFile(*dir / "plain", 10);
  for (std::string path :
       {(*dir / "missing").string(), std::string(), (*dir / "plain" / "below").string()}) {
    CaptureStdout();
    auto [length, err] = fileLen(path.c_str());
    EXPECT_EQ(GetCapturedStdout(), openFailureNotice) << path;
    ASSERT_TRUE(err) << path;
    EXPECT_EQ(length, 0);
    std::string prefix = "open " + path + ": ";
    EXPECT_EQ(err.text().substr(0, prefix.size()), prefix);
    EXPECT_GT(err.text().size(), prefix.size()) << "no description of the failure";
    EXPECT_EQ(err.text().find('\n'), std::string::npos) << err.text();
  }
}

TEST_F(FileLenTest, DirectoryOpensThenFailsToRead) {
  std::string path = dir->path().string();
  CaptureStdout();
  auto [length, err] = fileLen(path.c_str());
  EXPECT_EQ(GetCapturedStdout(), "") << "a read failure prints no notice";
  ASSERT_TRUE(err);
  EXPECT_EQ(length, 0);
  std::string prefix = "read " + path + ": ";
  EXPECT_EQ(err.text().substr(0, prefix.size()), prefix);
  EXPECT_GT(err.text().size(), prefix.size());
}

} // namespace
