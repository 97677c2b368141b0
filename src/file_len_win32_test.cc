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
  for (std::string name : {"s\xFF", "s\xC0\x80", "s\xED\xA0", "s\xF4\x90\x80\x80"}) {
    CaptureStdout();
    auto [length, err] = fileLen(base + name);
    EXPECT_EQ(GetCapturedStdout(), "Could not open file!\n");
    EXPECT_EQ(length, 0);
    std::string prefix = "open " + base + name + ": ";
    EXPECT_EQ(err.text().substr(0, prefix.size()), prefix) << err.text();
  }
}

} // namespace
