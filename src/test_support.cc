#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

ScratchDir::ScratchDir(const std::filesystem::path &root) {
  std::random_device seed;
  path_ = root / ("filelen-test-" + std::to_string(seed()));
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

std::vector<std::string> instrumentationVariables() {
  std::vector<std::string> variables;
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "GCOV_ERROR_FILE",
                           "GCOV_PREFIX", "GCOV_PREFIX_STRIP"})
    if (const char *value = std::getenv(name))
      variables.push_back(std::string(name) + "=" + value);
  return variables;
}

const HandleCount &handleCount() {
  static const HandleCount found = [] {
    HandleCount result;
    for (auto [name, count] : handleCounts()) {
      const std::size_t empty = count();
      std::FILE *file = std::fopen(programPath().c_str(), "rb");
      const std::size_t holding = count();
      if (file != nullptr)
        std::fclose(file);
      if (file != nullptr && empty != 0 && holding == empty + 1) {
        result.count = count;
        return result;
      }
      result.whyNot += std::string(result.whyNot.empty() ? "" : "; ") + name +
                       (file == nullptr ? ": the program's file cannot be opened to try it"
                                        : " gives " + std::to_string(empty) + ", then " +
                                              std::to_string(holding) + " with a file more open");
    }
    return result;
  }();
  return found;
}

void writeFile(const std::filesystem::path &path, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i * 7 + i / 256);
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

bool StuckRule::stuck(std::optional<std::uint64_t> progress) {
  const auto now = std::chrono::steady_clock::now();
  if (!progress || progress != last_) {
    last_ = progress;
    since_ = now;
    return false;
  }
  return now - since_ >= limit;
}

void StuckRule::fail(const std::string &stalled, const std::string &meaning) {
  ADD_FAILURE() << "the program " << stalled << " for " << limit.count()
                << " s and was ended: " << meaning;
}

testing::AssertionResult gives(const Outcome &outcome, const ExpectedOutcome &expected) {
  testing::AssertionResult result = testing::AssertionSuccess();
  auto differs = [&](const char *part, const auto &got, const auto &wanted) {
    if (got == wanted)
      return;
    if (result)
      result = testing::AssertionFailure();
    result << part << " is " << testing::PrintToString(got) << ", not "
           << testing::PrintToString(wanted) << "\n";
  };
  differs("standard output", outcome.out, expected.out);
  differs("standard error", outcome.err, expected.err);
  differs("exit status", outcome.status, expected.status);
  return result;
}
