/* The floor for any count of a file's bytes made of read calls: the file read
 * in 128 KiB reads into memory that starts at a page boundary, as filelen
 * fetches its chunks, and the bytes delivered added up; nothing else. With
 * --blocks before the file, each 128-byte block of what a read delivers is
 * also copied into a block that starts a cache line, as filelen hands out its
 * blocks: the floor for a count that reads the file into a block at a time.
 * Prints the count. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { blockSize = 128 };

static _Alignas(4096) char buffer[128 * 1024];

/* Copies the `size` bytes at `from` into one block, a block at a time. */
#ifdef FILELEN_BLOCK_LOOP_CLONES
__attribute__((target_clones("avx512f", "avx2", "default")))
#endif
static void
copyBlocks(const char *from, size_t size) {
  _Alignas(64) char block[blockSize];
  size_t done = 0;
  for (; size - done >= blockSize; done += blockSize) {
    memcpy(block, from + done, blockSize);
    __asm__ volatile("" : : "r"(block) : "memory"); /* the block is kept */
  }
  memcpy(block, from + done, size - done);
  __asm__ volatile("" : : "r"(block) : "memory");
}

int main(int argc, char **argv) {
  int blocks = argc > 2 && strcmp(argv[1], "--blocks") == 0;
  if (argc < 2)
    return 1;
  int fd = open(argv[argc - 1], O_RDONLY | O_CLOEXEC);
  if (fd == -1)
    return 1;
  long long total = 0;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) {
    if (blocks)
      copyBlocks(buffer, (size_t)got);
    total += got;
  }
  printf("%lld\n", total);
  return 0;
}
