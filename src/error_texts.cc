// error_texts CODE...: prints the C library's description of each error
// number CODE (strerror), one a line. Built as the program under test is built
// (with the same compiler and C library), it tells the end-to-end tests how
// that program words a failure: musl's words differ from glibc's.

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    std::printf("%s\n", std::strerror(static_cast<int>(std::strtol(argv[i], nullptr, 10))));
  return 0;
}
