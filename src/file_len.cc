#include "file_len.h"

#include "block_loop_form.h"
#include "file.h"
#include "os.h"

#include <utility>

namespace {

/// How far a count has come.
struct Progress {
  std::int64_t count = 0; ///< the bytes counted so far
  bool ended = false;     ///< whether the file has ended
};

/// The block loop: reads `file` on a block at a time, adding what each read
/// delivers to `progress`, until the file ends or, with `firstChunk`, as soon
/// as the file has gone on past its first chunk. Inlined into each form of
/// the loop, whose moves copy the blocks.
template <bool firstChunk>
[[gnu::always_inline]] inline Expected<Progress> readBlocks(File &file, Progress progress) {
  // On a cache line's start, so that no wide store of a block's copy is split
  // across two lines, which slows a cached file's count (bench/README.md).
  alignas(64) char dataBlock[blockSize];
  for (;;) {
    auto [count, err] = file.read(dataBlock, sizeof dataBlock);
    if (err)
      return {{}, std::move(err)};
    progress.count += static_cast<std::int64_t>(count);
    if (count < sizeof dataBlock)
      return {{progress.count, true}, {}};
    if (firstChunk && progress.count > static_cast<std::int64_t>(File::chunkSize))
      return {progress, {}};
  }
}

#ifdef FILELEN_BLOCK_LOOP_FORMS
/// Whether the form of the block loop is picked for what follows the first
/// chunk: where the processor may have more forms than one.
constexpr bool formPastFirstChunk = true;

[[gnu::target("avx512f")]] Expected<Progress> readBlocksAvx512f(File &file, Progress progress) {
  return readBlocks<false>(file, progress);
}

[[gnu::target("avx2")]] Expected<Progress> readBlocksAvx2(File &file, Progress progress) {
  return readBlocks<false>(file, progress);
}

/// The rest of the file after its first chunk, in the widest form of the
/// block loop that the processor runs.
Expected<Progress> readRest(File &file, Progress progress) {
  switch (blockLoopForm()) {
  case BlockLoopForm::avx512f:
    return readBlocksAvx512f(file, progress);
  case BlockLoopForm::avx2:
    return readBlocksAvx2(file, progress);
  case BlockLoopForm::plain:
    break;
  }
  return readBlocks<false>(file, progress);
}
#else
constexpr bool formPastFirstChunk = false;

/// The rest of a file that the block loop has not read to its end: none,
/// where there is only one form, which reads every file to its end.
Expected<Progress> readRest(File &, Progress progress) { return {progress, {}}; }
#endif

} // namespace

Expected<std::int64_t> fileLen(const char *filename) {
  auto [file, err] = File::open(filename);
  if (err) {
    printLine("Could not open file!");
    return {0, std::move(err)};
  }
  // The first chunk in the form that every processor runs, so that a file
  // that one chunk holds is counted without asking the processor which it
  // is; the rest in the widest form that it runs.
  Expected<Progress> counted = readBlocks<formPastFirstChunk>(file, {});
  if (formPastFirstChunk && !counted.err && !counted.value.ended)
    counted = readRest(file, counted.value);
  if (counted.err)
    return {0, std::move(counted.err)};
  return {counted.value.count, {}};
}
