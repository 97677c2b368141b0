#include "file_len.h"

#include "file.h"
#include "os.h"

#ifdef FILELEN_BLOCK_LOOP_CLONES
[[gnu::target_clones("avx512f", "avx2", "default")]]
#endif
Expected<std::int64_t>
fileLen(const char *filename) {
  auto [file, err] = File::open(filename);
  if (err) {
    printLine("Could not open file!");
    return {0, std::move(err)};
  }
  // On a cache line's start, so that no wide store of a block's copy is split
  // across two lines, which slows a cached file's count (bench/README.md).
  alignas(64) char dataBlock[blockSize];
  std::int64_t totalCount = 0;
  for (;;) {
    auto [count, readErr] = file.read(dataBlock, sizeof dataBlock);
    if (readErr)
      return {0, std::move(readErr)};
    totalCount += static_cast<std::int64_t>(count);
    if (count < sizeof dataBlock)
      return {totalCount, {}};
  }
}
