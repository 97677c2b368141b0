// A File handed from one object to another: the reading goes on where it was,
// from the same read-ahead, and the file stays open as long as its new owner.

#include "os.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace {

/// The next `size` bytes that `file` delivers, which are fewer at its end.
std::string readBytes(File &file, std::size_t size) {
  std::string bytes(size, '\0');
  auto [got, err] = file.read(bytes.data(), size);
  EXPECT_FALSE(err) << err.text();
  bytes.resize(got);
  return bytes;
}

TEST(FileTest, MovedFileReadsOnWhereItWas) {
  ScratchDir dir;
  writeFile(dir / "f", 1000);
  writeFile(dir / "other", 10);
  std::ifstream in(dir / "f", std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_EQ(content.size(), 1000u);
  for (File::ReadAhead readAhead : {File::ReadAhead::chunk, File::ReadAhead::none}) {
    const char *what = readAhead == File::ReadAhead::chunk ? "read-ahead" : "no read-ahead";
    File kept;
    {
      auto [first, err] = File::open((dir / "f").string(), readAhead);
      ASSERT_FALSE(err) << err.text();
      EXPECT_EQ(readBytes(first, 100), content.substr(0, 100)) << what;
      // Constructed from it, then assigned onto a file open elsewhere (which
      // is closed), then onto itself.
      File second(std::move(first));
      EXPECT_EQ(readBytes(second, 100), content.substr(100, 100)) << what;
      auto [third, otherErr] = File::open((dir / "other").string(), readAhead);
      ASSERT_FALSE(otherErr) << otherErr.text();
      third = std::move(second);
      EXPECT_EQ(readBytes(third, 100), content.substr(200, 100)) << what;
      File &same = third;
      third = std::move(same);
      EXPECT_EQ(readBytes(third, 100), content.substr(300, 100)) << what;
      kept = std::move(third);
    } // the objects it was moved from are gone
    EXPECT_EQ(readBytes(kept, 1000), content.substr(400)) << what;
    EXPECT_EQ(readBytes(kept, 128), "") << what;
  }
}

} // namespace
