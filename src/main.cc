// filelen: prints the length in bytes of the file named by its first argument,
// found by reading the file from its start in 128-byte blocks.

#include "file_len.h"
#include "os.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

int main(int argc, char **argv) {
  const std::vector<std::string> args = startUp(argc, argv);
  if (args.size() < 2) {
    printLine(Error("Program doesn't have any arguments. Please pass argument").text());
    return 0;
  }
  auto [fileSize, err] = fileLen(args[1]);
  if (err) {
    printLine(err.text());
    return 0;
  }
  char digits[24];
  auto [end, ignored] = std::to_chars(digits, digits + sizeof digits, fileSize);
  printLine(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  return 0;
}
