#pragma once

// A file read in blocks, through a read-ahead: the bytes are fetched from the
// system in large chunks and handed out from them. `read`, the call of every
// block, is here, to be inlined into its caller; the rest of the class is in
// file.cc. The system calls it makes are each system's own, behind os.h.

#include "error.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

/// One step of a copy in pieces: copies the `n` bytes at `from + done` to
/// `to + done` and moves `done` past them, when `size` has the bit `n`. Both
/// ends lie on a boundary of `n` bytes, or of 16 for more.
template <std::size_t n>
void copyPiece(char *to, const char *from, std::size_t size, std::size_t &done) {
  constexpr std::size_t boundary = n < 16 ? n : 16;
  if (size & n) {
    std::memcpy(__builtin_assume_aligned(to + done, boundary),
                __builtin_assume_aligned(from + done, boundary), n);
    done += n;
  }
}

/// Copies `size` bytes from `from` to `to`, which do not overlap. GCC copies
/// a block of a fixed size inline on x86, arm64 and s390x; on 32-bit ARM,
/// POWER and RISC-V it calls the C library's `memcpy`, which costs more than
/// the copy of a block of 128 bytes. There, where both ends start on a
/// 16-byte boundary (every block of a file read in blocks: the chunk starts
/// at a page boundary), it copies 32 bytes at a time, then what is left in
/// halving steps.
inline void copyBytes(char *to, const char *from, std::size_t size) {
#if defined(__arm__) || defined(__powerpc64__) || defined(__riscv)
  if ((reinterpret_cast<std::uintptr_t>(to) | reinterpret_cast<std::uintptr_t>(from)) % 16 == 0) {
    std::size_t done = 0;
#pragma GCC unroll 4
    for (std::size_t pieces = size / 32; pieces > 0; --pieces)
      copyPiece<32>(to, from, 32, done);
    copyPiece<16>(to, from, size, done);
    copyPiece<8>(to, from, size, done);
    copyPiece<4>(to, from, size, done);
    copyPiece<2>(to, from, size, done);
    copyPiece<1>(to, from, size, done);
    return;
  }
#endif
  std::memcpy(to, from, size);
}

/// A file open for reading only, read strictly in sequence from its start.
/// Closed when the object is destroyed; a failure to close is ignored.
///
/// The bytes are fetched from the system in large chunks and handed out from
/// them, so reading in small blocks costs little more than reading in large
/// ones. Memory use is fixed, whatever the file's size. When memory for a
/// chunk cannot be had (under a data or address-space limit), each read goes
/// straight to the system instead: slower, but the same bytes.
class File {
public:
  /// Size of the chunks fetched from the system.
  static constexpr std::size_t chunkSize = 128 * 1024;

  File() = default;
  File(File &&other) noexcept;
  File &operator=(File &&other) noexcept;
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  ~File();

  /// Whether a file fetches chunks, or reads each block straight from the
  /// system as it does when memory for a chunk cannot be had.
  enum class ReadAhead { chunk, none };

  /// Opens the existing file at `path` for reading only: it is never created,
  /// truncated or written. On failure the text is "open <path>: <the system's
  /// description of the failure>". `path` is not copied: it must outlive the
  /// file and its failures. `ReadAhead::none` lets the tests reach the reads
  /// without a chunk under no memory limit.
  static Expected<File> open(const char *path, ReadAhead readAhead = ReadAhead::chunk);

  /// Reads the next `size` bytes of the file into `buffer` and returns how
  /// many it delivered. It waits for slow sources (a pipe, a terminal) until
  /// the block is full, so it delivers fewer than `size` only when the file
  /// ends. On failure the text is "read <path>: <the system's description>".
  Expected<std::size_t> read(char *buffer, std::size_t size) {
    // Most blocks lie wholly inside the fetched chunk: a fixed-size copy when
    // inlined into a caller with a constant size.
    if (size <= static_cast<std::size_t>(chunkEnd_ - chunkNext_)) [[likely]] {
      copyBytes(buffer, chunkNext_, size);
      chunkNext_ += size;
      return {size, {}};
    }
    return readAcrossChunks(buffer, size);
  }

private:
  /// Gives a chunk's memory back to the system.
  struct FreeChunk {
    void operator()(char *chunk) const;
  };

  /// Takes ownership of the open `handle` and, for `ReadAhead::chunk`, sets
  /// aside memory for a chunk, starting at a page boundary, without throwing
  /// when there is none to be had.
  File(std::intptr_t handle, const char *path, ReadAhead readAhead);

  /// `read` for a block that the current chunk does not hold whole.
  Expected<std::size_t> readAcrossChunks(char *buffer, std::size_t size);

  /// Fetches up to `size` bytes from the system into `into`; 0 at end of file.
  Expected<std::size_t> fetch(char *into, std::size_t size);

  /// Closes the handle if one is open.
  void close();

  std::intptr_t handle_ = -1;                // a file descriptor, or a Windows HANDLE
  const char *path_ = nullptr;               // as given to `open`
  std::unique_ptr<char[], FreeChunk> chunk_; // null when it could not be had
  const char *chunkNext_ = nullptr;          // the next byte to hand out, in the chunk
  const char *chunkEnd_ = nullptr;           // the end of what the chunk holds
};
