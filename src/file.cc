#include "file.h"

#include "os.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The chunk starts at a page boundary, where the system copies faster, as a
// cached file's count shows (bench/README.md has the measurements).
File::File(std::intptr_t handle, const char *path, ReadAhead readAhead)
    : handle_(handle), path_(path) {
  if (readAhead == ReadAhead::chunk)
    chunk_.reset(reserveMemory(chunkSize));
}

void File::FreeChunk::operator()(char *chunk) const { releaseMemory(chunk, chunkSize); }

Expected<File> File::open(const char *path, ReadAhead readAhead) {
  auto [handle, err] = openForReading(path);
  if (err)
    return {File(), err};
  return {File(handle, path, readAhead), {}};
}

File::File(File &&other) noexcept { *this = std::move(other); }

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, noFile);
    path_ = std::exchange(other.path_, nullptr);
    chunk_ = std::move(other.chunk_);
    chunkNext_ = std::exchange(other.chunkNext_, nullptr);
    chunkEnd_ = std::exchange(other.chunkEnd_, nullptr);
  }
  return *this;
}

File::~File() { close(); }

void File::close() {
  if (handle_ != noFile)
    closeFile(std::exchange(handle_, noFile));
}

Expected<std::size_t> File::fetch(char *into, std::size_t size) {
  return readSome(handle_, into, size, path_);
}

Expected<std::size_t> File::readAcrossChunks(char *buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (chunkNext_ == chunkEnd_) {
      if (!chunk_) {
        auto [got, err] = fetch(buffer + done, size - done);
        if (err)
          return {0, std::move(err)};
        if (got == 0)
          break; // end of file
        done += got;
        continue;
      }
      auto [fetched, err] = fetch(chunk_.get(), chunkSize);
      if (err)
        return {0, std::move(err)};
      if (fetched == 0)
        break; // end of file
      chunkNext_ = chunk_.get();
      chunkEnd_ = chunk_.get() + fetched;
    }
    std::size_t n = std::min(size - done, static_cast<std::size_t>(chunkEnd_ - chunkNext_));
    copyBytes(buffer + done, chunkNext_, n);
    chunkNext_ += n;
    done += n;
  }
  return {done, {}};
}
