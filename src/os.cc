#include "os.h"

#include <algorithm>
#include <cstring>
#include <utility>

File::File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

File::File(File &&other) noexcept { *this = std::move(other); }

File &File::operator=(File &&other) noexcept {
  if (this != &other) {
    close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    chunk_ = std::move(other.chunk_);
    chunkPos_ = std::exchange(other.chunkPos_, 0);
    chunkEnd_ = std::exchange(other.chunkEnd_, 0);
  }
  return *this;
}

File::~File() { close(); }

Expected<std::size_t> File::read(char *buffer, std::size_t size) {
  if (!chunk_)
    chunk_ = std::unique_ptr<char[]>(new char[chunkSize]);
  std::size_t done = 0;
  while (done < size) {
    if (chunkPos_ == chunkEnd_) {
      auto [fetched, err] = fetch();
      if (err)
        return {0, std::move(err)};
      if (fetched == 0)
        break; // end of file
      chunkPos_ = 0;
      chunkEnd_ = fetched;
    }
    std::size_t n = std::min(size - done, chunkEnd_ - chunkPos_);
    std::memcpy(buffer + done, chunk_.get() + chunkPos_, n);
    chunkPos_ += n;
    done += n;
  }
  return {done, {}};
}
