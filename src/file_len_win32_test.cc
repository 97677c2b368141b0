// Names on Windows: the program holds them as WTF-8 and opens exactly the
// UTF-16 name they stand for, or nothing; and handles: none is left open.

#include "file.h"
#include "file_len.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

/// The handles this process holds, as GetProcessHandleCount gives them; 0
/// when it does not say.
DWORD handleCountOfProcess() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

/// The handles this process holds, as the system's list of every process's
/// handles gives them (Wine gives the list, but no count); 0 when it cannot
/// be had.
DWORD handleCountInSystemList() {
  struct Entry { // SYSTEM_HANDLE_ENTRY
    ULONG ownerProcessId;
    BYTE objectType;
    BYTE flags;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
  };
  constexpr auto systemHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(16);
  std::vector<char> list(1 << 16);
  ULONG needed = 0;
  NTSTATUS status;
  while ((status = NtQuerySystemInformation(systemHandleInformation, list.data(),
                                            static_cast<ULONG>(list.size()), &needed)) ==
             static_cast<NTSTATUS>(0xC0000004L) && // STATUS_INFO_LENGTH_MISMATCH
         list.size() < (std::size_t{1} << 28))
    list.resize(std::max<std::size_t>(needed, list.size() * 2));
  if (status != 0)
    return 0;
  ULONG entries = 0;
  std::memcpy(&entries, list.data(), sizeof entries);
  const char *first = list.data() + sizeof(ULONG_PTR); // the entries are aligned to pointers
  DWORD count = 0;
  for (ULONG i = 0; i < entries; ++i) {
    Entry entry;
    std::memcpy(&entry, first + i * sizeof entry, sizeof entry);
    count += entry.ownerProcessId == GetCurrentProcessId();
  }
  return count;
}

/// The first way of counting this process's handles that shows a handle
/// opened: only such a count can show one left open. Null where there is
/// none, and `tried` says what each gave.
DWORD (*workingHandleCount(std::string &tried))() {
  for (auto [name, count] : {std::pair{"GetProcessHandleCount", &handleCountOfProcess},
                             std::pair{"the system's handle list", &handleCountInSystemList}}) {
    const DWORD empty = count();
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD holding = count();
    CloseHandle(event);
    if (empty != 0 && holding == empty + 1)
      return count;
    tried += std::string(tried.empty() ? "" : "; ") + name + " gives " + std::to_string(empty) +
             ", then " + std::to_string(holding) + " with an event more";
  }
  return nullptr;
}

TEST(FileLenWin32Test, LeavesNoHandleOpen) {
  std::string tried;
  DWORD (*handleCount)() = workingHandleCount(tried);
  if (handleCount == nullptr)
    GTEST_SKIP() << "no count of this process's handles here: " << tried;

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
    const DWORD before = handleCount();
    auto [length, err] = fileLen(c.path.c_str());
    const DWORD after = handleCount();
    GetCapturedStdout();
    EXPECT_EQ(static_cast<bool>(err), c.fails) << c.name << ": " << err.text();
    EXPECT_EQ(after, before) << c.name << ": handles left open";
  }
}

// A file moved onto an open one closes the one it replaces.
TEST(FileLenWin32Test, MovingAFileOntoAnOpenOneClosesIt) {
  std::string tried;
  DWORD (*handleCount)() = workingHandleCount(tried);
  if (handleCount == nullptr)
    GTEST_SKIP() << "no count of this process's handles here: " << tried;
  ScratchDir dir;
  writeFile(dir / "first", 10);
  writeFile(dir / "second", 20);
  const std::string first = (dir / "first").string(), second = (dir / "second").string();
  const DWORD before = handleCount();
  {
    auto [target, err] = File::open(first.c_str());
    ASSERT_FALSE(err) << err.text();
    auto [source, sourceErr] = File::open(second.c_str());
    ASSERT_FALSE(sourceErr) << sourceErr.text();
    EXPECT_EQ(handleCount(), before + 2);
    target = std::move(source);
    EXPECT_EQ(handleCount(), before + 1) << "the file moved onto is still open";
  }
  EXPECT_EQ(handleCount(), before);
}

} // namespace
