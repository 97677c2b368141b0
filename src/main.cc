// filelen: prints the length in bytes of the file named by its first argument,
// found by reading the file from its start in 128-byte blocks.

#include "digits.h"
#include "file_len.h"
#include "os.h"

// Nothing here needs memory of its own: the path stays in the command line,
// and a failure's line is written from its pieces.
int main(int argc, char **argv) {
  const char *path = startUp(argc, argv);
  if (path == nullptr) {
    printLine(Error("Program doesn't have any arguments. Please pass argument"));
    return 0;
  }
  auto [fileSize, err] = fileLen(path);
  if (err) {
    printLine(err);
    return 0;
  }
  char digits[lengthDigitsRoom];
  printLine(lengthDigits(fileSize, digits));
  return 0;
}
