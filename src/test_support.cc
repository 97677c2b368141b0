#include "test_support.h"

#include <fstream>
#include <random>
#include <string>

ScratchDir::ScratchDir() {
  std::random_device seed;
  path_ = std::filesystem::temp_directory_path() / ("filelen-test-" + std::to_string(seed()));
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// A cross build names its emulator as the words of a braced list; on Windows
// the child runs wherever the tests run, Wine or not.
const std::vector<std::string> &emulator() {
#ifdef FILELEN_EMULATOR
  static const std::vector<std::string> command = {FILELEN_EMULATOR};
#else
  static const std::vector<std::string> command;
#endif
  return command;
}

void writeFile(const std::filesystem::path &path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 256);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}
