// Throughput of fileLen on a large file that the system holds in its cache,
// beside the naive form of the same count, a loop of 128-byte read calls
// straight to the system, and beside a loop of read calls as large as the
// chunks that File fetches: the most that any count made of read calls can
// reach, whatever it does with the bytes.
//
// Usage: filelen_bench [benchmark options] [FILE]
// Without FILE it measures a 256 MiB scratch file that it writes and removes.

#include "file.h"
#include "file_len.h"
#include "os.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

/// Reads the whole of `path` in reads of `readSize` bytes and returns how many bytes
/// they delivered, or -1 when it cannot be opened or read.
std::int64_t readLoopLength(const char *path, std::size_t readSize) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd == -1)
    return -1;
  std::vector<char> block(readSize);
  std::int64_t total = 0;
  for (;;) {
    ssize_t got = ::read(fd, block.data(), block.size());
    if (got == -1 && errno == EINTR)
      continue;
    if (got <= 0) {
      ::close(fd);
      return got == 0 ? total : -1;
    }
    total += got;
  }
}

/// Writes a file of `size` bytes of varied content; false on failure.
bool writeScratchFile(const std::string &path, std::size_t size) {
  std::FILE *out = std::fopen(path.c_str(), "wb");
  if (!out)
    return false;
  std::vector<char> bytes(1 << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 256);
  bool ok = true;
  for (std::size_t left = size; ok && left > 0;) {
    std::size_t n = left < bytes.size() ? left : bytes.size();
    ok = std::fwrite(bytes.data(), 1, n, out) == n;
    left -= n;
  }
  return std::fclose(out) == 0 && ok;
}

void reportBytes(benchmark::State &state, std::int64_t length) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * length);
}

void fileLenBench(benchmark::State &state, const std::string &path, std::int64_t length) {
  for (auto _ : state) {
    auto [counted, err] = fileLen(path.c_str());
    if (err || counted != length) {
      state.SkipWithError(err ? err.text().c_str() : "wrong length");
      return;
    }
    benchmark::DoNotOptimize(counted);
  }
  reportBytes(state, length);
}

void readLoopBench(benchmark::State &state, const std::string &path, std::int64_t length,
                   std::size_t readSize) {
  for (auto _ : state) {
    std::int64_t counted = readLoopLength(path.c_str(), readSize);
    if (counted != length) {
      state.SkipWithError("cannot read the file, or wrong length");
      return;
    }
    benchmark::DoNotOptimize(counted);
  }
  reportBytes(state, length);
}

} // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [benchmark options] [FILE]\n", argv[0]);
    return 2;
  }
  std::string path;
  bool scratch = argc < 2;
  if (scratch) {
    const char *tmp = std::getenv("TMPDIR");
    path = std::string(tmp && *tmp ? tmp : "/tmp") + "/filelen-bench-" + std::to_string(getpid());
    if (!writeScratchFile(path, std::size_t{256} << 20)) {
      std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
      ::unlink(path.c_str());
      return 1;
    }
  } else {
    path = argv[1];
  }

  // One full read first, so that both loops find the file in the cache.
  const std::int64_t length = readLoopLength(path.c_str(), std::size_t{1} << 20);
  if (length < 0) {
    std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  benchmark::AddCustomContext("file", path);
  benchmark::AddCustomContext("file_bytes", std::to_string(length));
  benchmark::RegisterBenchmark("fileLen", fileLenBench, path, length)->UseRealTime();
  benchmark::RegisterBenchmark("read128Loop", readLoopBench, path, length, blockSize)
      ->UseRealTime();
  benchmark::RegisterBenchmark("readChunkLoop", readLoopBench, path, length, File::chunkSize)
      ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (scratch)
    ::unlink(path.c_str());
  return 0;
}
