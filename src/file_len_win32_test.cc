// Names on Windows: the program holds them as WTF-8 and opens exactly the
// UTF-16 name they stand for, or nothing; and handles: none is left open.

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
    const std::string path = base + c.name;
    auto [length, err] = fileLen(path.c_str());
    const std::string lines = GetCapturedStdout() + err.text() + "\n";
    EXPECT_EQ(length, 0);
    // The lines of a failed open, up to the system's description.
    std::string start = openFailureLines("\"" + quotedBase + c.shown + "\"", "");
    start.pop_back();
    EXPECT_EQ(lines.substr(0, start.size()), start) << lines;
    EXPECT_GT(lines.size(), start.size() + 1) << "no description of the failure";
  }
}

TEST(FileLenWin32Test, LeavesNoHandleOpen) {
  const HandleCount &handles = handleCount();
  if (handles.count == nullptr)
    GTEST_SKIP() << "no count of this process's handles here: " << handles.whyNot;
  ScratchDir dir;
  writeFile(dir / "file", 300);
  struct Case {
    const char *name;
    std::string path;
    bool fails;
  } cases[] = {
      {"success", (dir / "file").string(), false},
      {"read failure", dir.path().string(), true},
      {"open failure", (dir / "missing").string(), true},
  };
  for (const Case &c : cases) {
    CaptureStdout();
    fileLen(c.path.c_str()); // whatever the system sets up once, for a message say
    const std::size_t before = handles.count();
    auto [length, err] = fileLen(c.path.c_str());
    const std::size_t after = handles.count();
    GetCapturedStdout();
    EXPECT_EQ(static_cast<bool>(err), c.fails) << c.name << ": " << err.text();
    EXPECT_EQ(after, before) << c.name << ": handles left open";
  }
}

} // namespace
