#include "file.h"
#include "os.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t chunk = File::chunkSize;

std::string contents(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Reads `file` to its end in reads of `sizes`, taken in turn; checks that
/// each delivers all it asked for until the end, and returns the bytes.
std::string readAll(File &file, const std::vector<std::size_t> &sizes, const std::string &what) {
  std::string read;
  for (std::size_t turn = 0;; ++turn) {
    const std::size_t size = sizes[turn % sizes.size()];
    std::string block(size, '\0');
    auto [got, err] = file.read(block.data(), size);
    EXPECT_FALSE(err) << what << ": " << err.text();
    if (err)
      return read;
    read.append(block, 0, got);
    if (got < size)
      return read;
  }
}

// The read-ahead hands out the file's bytes in order, whatever the sizes of
// the reads and where they fall against the chunks: inside one, across the
// end of one, longer than one. Without it, the same bytes.
TEST(FileTest, ReadsDeliverTheFileInOrderWhereverTheyFallAgainstTheChunks) {
  struct Case {
    const char *name;
    std::size_t fileSize;
    std::vector<std::size_t> reads;
  } cases[] = {
      {"empty file", 0, {128}},
      {"blocks, file ends inside a block", 300, {128}},
      {"blocks, file one byte short of a chunk", chunk - 1, {128}},
      {"blocks, file a whole chunk", chunk, {128}},
      {"blocks, file a chunk and a byte", chunk + 1, {128}},
      {"odd sizes across chunk ends", 3 * chunk + 77, {1, 127, 1000, 4093}},
      {"reads of a chunk less a byte", 2 * chunk + 5, {chunk - 1}},
      {"reads longer than a chunk", 5 * chunk + 3, {chunk + 1, 2 * chunk + 9}},
      {"reads of one byte", 1000, {1}},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    const auto path = dir / ("file" + std::to_string(c.fileSize));
    writeFile(path, c.fileSize);
    const std::string expected = contents(path);
    for (File::ReadAhead readAhead : {File::ReadAhead::chunk, File::ReadAhead::none}) {
      const std::string what =
          std::string(c.name) + (readAhead == File::ReadAhead::none ? ", no read-ahead" : "");
      const std::string name = path.string();
      auto [file, err] = File::open(name.c_str(), readAhead);
      ASSERT_FALSE(err) << what << ": " << err.text();
      const std::string read = readAll(file, c.reads, what);
      EXPECT_EQ(read.size(), expected.size()) << what;
      EXPECT_TRUE(read == expected) << what << ": other bytes than the file holds";
      // At its end, a file stays at its end.
      char block[128];
      auto [got, endErr] = file.read(block, sizeof block);
      EXPECT_FALSE(endErr) << what;
      EXPECT_EQ(got, 0u) << what << ": a read past the end";
    }
  }
}

// A file moved part-way through goes on where it was, with what it had
// fetched ahead: moved by construction, by assignment onto a file open
// elsewhere and onto itself, and read after the objects it came from are
// gone, it gives the bytes once each, in order.
TEST(FileTest, MovedFileGoesOnWhereItWas) {
  ScratchDir dir;
  const auto path = dir / "file";
  writeFile(path, 2 * chunk + 300);
  writeFile(dir / "other", 10);
  const std::string expected = contents(path);
  for (File::ReadAhead readAhead : {File::ReadAhead::chunk, File::ReadAhead::none}) {
    const char *what = readAhead == File::ReadAhead::none ? "no read-ahead" : "read-ahead";
    std::string read;
    auto readSome = [&](File &file) {
      std::string block(1000, '\0');
      auto [got, err] = file.read(block.data(), block.size());
      EXPECT_FALSE(err) << what << ": " << err.text();
      read.append(block, 0, got);
    };
    const std::string name = path.string(), otherName = (dir / "other").string();
    File kept;
    {
      auto [first, err] = File::open(name.c_str(), readAhead);
      ASSERT_FALSE(err) << err.text();
      readSome(first);
      File second(std::move(first));
      readSome(second);
      auto [third, otherErr] = File::open(otherName.c_str(), readAhead);
      ASSERT_FALSE(otherErr) << otherErr.text();
      third = std::move(second);
      readSome(third);
      File &same = third;
      third = std::move(same);
      readSome(third);
      kept = std::move(third);
    }
    read += readAll(kept, {128}, what);
    EXPECT_EQ(read.size(), expected.size()) << what;
    EXPECT_TRUE(read == expected) << what << ": other bytes than the file holds";
  }
}

// A file moved onto an open one closes the one it replaces, and the one moved
// closes once, with the object it went to.
TEST(FileTest, MovingAFileOntoAnOpenOneClosesIt) {
  const HandleCount &handles = handleCount();
  if (handles.count == nullptr)
    GTEST_SKIP() << "no count of this process's handles here: " << handles.whyNot;
  ScratchDir dir;
  writeFile(dir / "first", 10);
  writeFile(dir / "second", 20);
  const std::string first = (dir / "first").string(), second = (dir / "second").string();
  const std::size_t before = handles.count();
  {
    auto [target, err] = File::open(first.c_str());
    ASSERT_FALSE(err) << err.text();
    auto [source, sourceErr] = File::open(second.c_str());
    ASSERT_FALSE(sourceErr) << sourceErr.text();
    EXPECT_EQ(handles.count(), before + 2);
    target = std::move(source);
    EXPECT_EQ(handles.count(), before + 1) << "the file moved onto is still open";
  }
  EXPECT_EQ(handles.count(), before);
}

// The memory for a chunk starts at a page boundary, where the system copies
// fastest, and every byte of it can be written and read back.
TEST(FileTest, ChunkMemoryStartsAtAPageBoundary) {
  char *memory = reserveMemory(chunk);
  ASSERT_NE(memory, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % 4096, 0u);
  std::memset(memory, 0x5a, chunk);
  EXPECT_EQ(memory[0] + memory[chunk - 1], 2 * 0x5a);
  releaseMemory(memory, chunk);
}

// A copy delivers exactly the bytes asked for and writes nothing beside them:
// for every size of a block and of what is left after its 16-byte pieces,
// with both ends on a 16-byte boundary or either off it.
TEST(CopyBytesTest, CopiesExactlyTheBytesAskedFor) {
  alignas(64) char from[512];
  alignas(64) char to[512];
  for (std::size_t i = 0; i < sizeof from; ++i)
    from[i] = static_cast<char>(i * 7 + 1);
  int wrong = 0;
  for (std::size_t size = 0; size <= 300; ++size)
    for (std::size_t toOffset : {0u, 1u, 8u, 16u, 48u})
      for (std::size_t fromOffset : {0u, 4u, 16u, 32u}) {
        std::memset(to, 0x5a, sizeof to);
        copyBytes(to + toOffset, from + fromOffset, size);
        std::string expected(sizeof to, '\x5a');
        expected.replace(toOffset, size, from + fromOffset, size);
        if (std::string(to, sizeof to) != expected && ++wrong <= 5)
          ADD_FAILURE() << size << " bytes from offset " << fromOffset << " to offset " << toOffset;
      }
  EXPECT_EQ(wrong, 0);
}

} // namespace
