/* The floor for any count of a file's bytes made of read calls: the file read
 * in 128 KiB reads into memory that starts at a page boundary, as filelen
 * fetches its chunks, and the bytes delivered added up; nothing else. Prints
 * the count. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static _Alignas(4096) char buffer[128 * 1024];

int main(int argc, char **argv) {
  if (argc < 2)
    return 1;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd == -1)
    return 1;
  long long total = 0;
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    total += got;
  printf("%lld\n", total);
  return 0;
}
