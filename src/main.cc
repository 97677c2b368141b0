// filelen: prints the length in bytes of the file named by its first argument,
// found by reading the file from its start in 128-byte blocks.

#include "file_len.h"
#include "os.h"

#include <charconv>
#include <new>
#include <optional>
#include <string>
#include <string_view>

// Where memory is too short even for the path and its messages, the run ends
// there, with what was printed so far: the exit status stays 0 and nothing
// reaches standard error.
int main(int argc, char **argv) try {
  const std::optional<std::string> path = startUp(argc, argv);
  if (!path) {
    printLine(Error("Program doesn't have any arguments. Please pass argument").text());
    return 0;
  }
  auto [fileSize, err] = fileLen(*path);
  if (err) {
    printLine(err.text());
    return 0;
  }
  char digits[24];
  auto [end, ignored] = std::to_chars(digits, digits + sizeof digits, fileSize);
  printLine(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  return 0;
} catch (const std::bad_alloc &) {
  return 0;
}
