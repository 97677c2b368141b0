// Names on Windows: the program holds them as WTF-8 and opens exactly the
// UTF-16 name they stand for, or nothing.

#include "file_len.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

TEST(FileLenWin32Test, NameThatIsNotWtf8OpensNothing) {
  ScratchDir dir;
  writeFile(dir / L"s\xFFFD", 9); // what a lenient conversion would find
  const std::string base = dir.path().string() + "\\";
  // The failure line shows such a name quoted, each byte that is not UTF-8
  // in octal, and each backslash doubled.
  std::string quotedBase;
  for (char c : base)
    quotedBase += c == '\\' ? std::string("\\\\") : std::string(1, c);
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"s\xFF", R"(s\377)"},
      {"s\xC0\x80", R"(s\300\200)"},
      {"s\xED\xA0", R"(s\355\240)"},
      {"s\xF4\x90\x80\x80", R"(s\364\220\200\200)"},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    auto [length, err] = fileLen(base + c.name);
    EXPECT_EQ(GetCapturedStdout(), "Could not open file!\n");
    EXPECT_EQ(length, 0);
    std::string prefix = "open \"" + quotedBase + c.shown + "\": ";
    EXPECT_EQ(err.text().substr(0, prefix.size()), prefix) << err.text();
  }
}

} // namespace
