// A program for the Windows tests that gives memory back to the wrong
// allocator, as a wrong `releaseMemory` would: the C runtime's free() of a
// block from _aligned_malloc. Windows ends such a process for the heap
// corruption; Wine complains on standard error, where its heap warnings are
// on (WINEDEBUG=warn+heap). The test HeapComplaintsFailTheTests runs it, to
// show that the tests see such a fault in the program.

#include <malloc.h>

#include <cstdlib>

int main() {
  void *block = _aligned_malloc(128 * 1024, 4096);
  std::free(block);
  return 0;
}
