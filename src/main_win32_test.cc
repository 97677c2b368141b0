// End-to-end cases that need Windows: pipes named by path, names that UTF-8
// cannot hold, the C runtime's command line, what standard output can be, long
// paths, and what the program file declares.

#include "test_support_win32.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

/// The lines of a failed open of `path`, shown as `shown`, that names nothing.
std::string notFound(const std::string &shown) {
  return openFailureLines(shown, describe(SystemFailure::notFound));
}

/// The lines of a failed open of a name no file can have, shown as `shown`.
std::string invalidName(const std::string &shown) {
  return openFailureLines(shown, systemText(ERROR_INVALID_NAME));
}

TEST(MainWin32Test, PipeIsCountedToItsEnd) {
  struct Case {
    const char *name;
    bool messages;
    std::vector<std::string> writes;
    PipeEnd end;
    std::string out;
  } cases[] = {
      {"closed", false, {"abc", "def", "ghij"}, PipeEnd::close, "10\n"},
      {"disconnected", false, {"abc", "def", "ghijkl"}, PipeEnd::disconnect, "12\n"},
      {"zero-length message", true, {"abc", "", "defg"}, PipeEnd::close, "7\n"},
      {"large burst, then small",
       false,
       {std::string(200000, 'x'), "abc"},
       PipeEnd::close,
       "200003\n"},
  };
  ScratchDir dir;
  for (const Case &c : cases) {
    PipeServer server(c.messages, c.writes, c.end);
    Outcome outcome = runCommandLine(programPath(), L" " + server.name(), dir.path().string());
    EXPECT_TRUE(server.finish()) << c.name << ": the reader left before the writer was done";
    EXPECT_TRUE(gives(outcome, {c.out})) << c.name;
  }
}

/// Has the program read `server`'s pipe, which sends "abc", to its end.
void readPipe(PipeServer &server) {
  ScratchDir dir;
  Outcome outcome = runCommandLine(programPath(), L" " + server.name(), dir.path().string());
  EXPECT_TRUE(server.finish());
  EXPECT_TRUE(gives(outcome, {"3\n"}));
}

TEST(MainWin32Test, CriticalErrorsNeverAskInADialog) {
  if (underWine())
    GTEST_SKIP() << "Wine gives any process's error mode as the asking process's own, and "
                    "passes none to a child; the wine_trace test checks the program's "
                    "SetErrorMode instead";
  // A drive without its medium fails the open instead, and the modes the
  // program inherits stay as its caller set them. The reader's error mode is
  // looked at while it has the pipe open.
  const std::optional<unsigned> inherited[] = {
      std::nullopt, // the system's default
      SEM_NOGPFAULTERRORBOX,
      SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX,
  };
  for (std::optional<unsigned> mode : inherited) {
    PipeServer server(false, {"abc"}, PipeEnd::close);
    ScratchDir dir;
    Outcome outcome = runCommandLine(programPath(), L" " + server.name(), dir.path().string(),
                                     StdoutTo::capture, mode);
    EXPECT_TRUE(server.finish());
    EXPECT_TRUE(gives(outcome, {"3\n"}));
    ASSERT_NE(server.clientErrorMode(), -1) << "the reader's error mode cannot be had";
    const long kept = static_cast<long>(mode.value_or(0));
    EXPECT_EQ(server.clientErrorMode() & (kept | SEM_FAILCRITICALERRORS),
              kept | SEM_FAILCRITICALERRORS)
        << "inherited " << kept << ", had " << server.clientErrorMode();
  }
}

TEST(MainWin32Test, PipeServerCannotActAsItsReader) {
  if (underWine())
    GTEST_SKIP() << "Wine lets every pipe server impersonate its client, whatever the client "
                    "asked for; the wine_trace test checks what the program asks for instead";
  PipeServer server(false, {"abc"}, PipeEnd::close);
  readPipe(server);
  // It may learn who reads, but not act as them.
  EXPECT_EQ(server.impersonationLevel(), SecurityIdentification);
}

TEST(MainWin32Test, WrongFreeIsSeen) {
  // Memory given back to the wrong allocator corrupts the heap: Windows ends
  // the process; Wine only warns, with its heap warnings on, and a child's
  // warning goes to Wine's own standard error, the tests' output, where
  // CTest fails end_to_end_tests for it. The test heap_complaints runs this
  // alone, and fails unless the warning of a program that frees wrongly
  // shows there.
  if (std::getenv("FILELEN_HEAP_FAULT_TEST") == nullptr)
    GTEST_SKIP() << "run by the test heap_complaints, which reads Wine's warning";
  ScratchDir dir;
  const Outcome outcome = runProgram(FILELEN_HEAP_FAULT_PROGRAM, {}, dir.path().string());
  // Where a Wine puts the child's warning with its standard error instead.
  std::cout << outcome.err;
  if (underWine()) {
    const char *debug = std::getenv("WINEDEBUG");
    EXPECT_TRUE(debug != nullptr && std::strstr(debug, "warn+heap") != nullptr)
        << "Wine's heap warnings are off (WINEDEBUG=" << (debug ? debug : "")
        << "): a wrong free would pass unseen";
  } else {
    EXPECT_NE(outcome.status, 0) << "a wrong free ended well";
  }
}

TEST(MainWin32Test, ArgumentsArriveWhole) {
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  writeFile(dir / "a b", 12);
  writeFile(dir / L"s\xFFFD.txt", 9); // what a lossy conversion of s<U+D800> finds
  writeFile(dir / L"\U0001F600.txt", 4);
  writeFile(dir / L"\x07FF\x0800.txt", 5); // the first three-byte character
  writeFile(dir / L"\x202Ertl.txt", 10);   // a right-to-left override: opened as given
  struct Case {
    std::wstring arguments; // as they follow the program's quoted name
    std::string out;
  } cases[] = {
      // The runtime's quoting rules.
      {L"f300", missingArgumentLine},
      {L" f\"30\"0", "300\n"},
      {L" \"a b\" f300", "12\n"},
      {L" \t f300 \t x", "300\n"},
      // Wildcards are not expanded: no name holds them.
      {L" f30?", invalidName("f30?")},
      {L" f*", invalidName("f*")},
      {L" \x07FF\x0800.txt", "5\n"},
      // Unpaired surrogates are kept; the failure line shows the bytes of
      // their WTF-8 form quoted, in octal, and stays valid UTF-8.
      {L" s\xD800.txt", notFound(R"("s\355\240\200.txt")")},
      {L" \xDC00\xD800", notFound(R"("\355\260\200\355\240\200")")},
      {L" \xD800\xD800", notFound(R"("\355\240\200\355\240\200")")},
      // Controls, which no file name holds, are shown quoted on one line.
      {L" \"d\n42\n\"", invalidName(R"("d\n42\n")")},
      {L" \x1B[31mred", invalidName(R"("\033[31mred")")},
      {L" nel\x85", notFound(R"("nel\302\205")")},
      // So are the bidirectional controls and separators, which Windows
      // allows in names, each byte of their UTF-8 form in octal.
      {L" rlo\x202Etxt.exe", notFound(R"("rlo\342\200\256txt.exe")")},
      {L" \x2067rtl\x2069", notFound(R"("\342\201\247rtl\342\201\251")")},
      {L" ps\x2029", notFound(R"("ps\342\200\251")")},
      {L" \x202Ertl.txt", "10\n"},
      // A pair is one character, and is shown as UTF-8.
      {L" \U0001F600.txt", "4\n"},
      {L" \U0001F600", notFound("\xF0\x9F\x98\x80")},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(gives(runCommandLine(programPath(), c.arguments, dir.path().string()), {c.out}))
        << testing::PrintToString(c.arguments);
  }

  // Wine keeps no file whose name has an unpaired surrogate, but it does keep
  // such a pipe: the program opens exactly the name it was given.
  for (const wchar_t *suffix : {L"-\xD800", L"-\xDC00\xD800", L"-\xD800\xD800"}) {
    PipeServer server(false, {"abc"}, PipeEnd::close, suffix);
    Outcome outcome = runCommandLine(programPath(), L" " + server.name(), dir.path().string());
    EXPECT_TRUE(server.finish());
    EXPECT_TRUE(gives(outcome, {"3\n"})) << testing::PrintToString(server.name());
  }
}

TEST(MainWin32Test, FileAnotherProgramHoldsOpenIsMeasured) {
  // The access and sharing with which programs commonly hold a file open: the
  // program must share every access they hold, and ask for none they deny.
  struct Case {
    const char *name;
    DWORD access;
    DWORD share;
  } cases[] = {
      {"a log writer that reads back", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ},
      {"a writer", GENERIC_WRITE, FILE_SHARE_READ},
      {"a writer that lets others rename the file", GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_DELETE},
      {"a reader that shares only reading", GENERIC_READ, FILE_SHARE_READ},
      {"a reader holding delete access, to rename the file later", GENERIC_READ | DELETE,
       FILE_SHARE_READ},
      {"a writer holding delete access, sharing all", GENERIC_READ | GENERIC_WRITE | DELETE,
       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  ScratchDir dir;
  writeFile(dir / "log", 7);
  for (const Case &c : cases) {
    HANDLE holder = CreateFileW((dir / "log").c_str(), c.access, c.share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << c.name << ": " << GetLastError();
    Outcome outcome = runProgram(programPath(), {"log"}, dir.path().string());
    CloseHandle(holder);
    EXPECT_TRUE(gives(outcome, {"7\n"})) << c.name;
  }
}

TEST(MainWin32Test, EveryStandardOutputKeepsExitStatusZero) {
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  struct Case {
    StdoutTo to;
    std::string out; // what reaches the parent
  } cases[] = {
      {StdoutTo::capture, notFound("nöpe")},
      {StdoutTo::pipe, notFound("nöpe")},
      {StdoutTo::nul, ""},
      {StdoutTo::closed, ""},
      {StdoutTo::invalidHandle, ""},
      {StdoutTo::brokenPipe, ""},
      {StdoutTo::fullNonBlockingPipe, notFound("nöpe")},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(gives(runProgram(programPath(), {"nöpe"}, dir.path().string(), c.to), {c.out}))
        << static_cast<int>(c.to);
  }
}

// A line of many pieces (every character of the path shown as an escape of
// its own) arrives whole: of as many pieces as a POSIX write request takes,
// and more. A console is left out: its screen, read back, breaks a line that
// long into rows.
TEST(MainWin32Test, FailureLinesOfManyPiecesArriveWhole) {
  ScratchDir dir;
  const struct {
    const char *name;
    StdoutTo to;
  } outputs[] = {
      {"file", StdoutTo::capture},
      {"pipe", StdoutTo::pipe},
      {"full non-blocking pipe", StdoutTo::fullNonBlockingPipe},
  };
  for (const auto &output : outputs) {
    for (std::size_t pieces : manyPieceCounts) {
      const PathOfPieces path = pathOfPieces(pieces);
      EXPECT_TRUE(gives(runProgram(programPath(), {path.path}, dir.path().string(), output.to),
                        {invalidName(path.shown)}))
          << output.name << ", " << pieces << " pieces";
    }
  }
}

TEST(MainWin32Test, EachLineIsOneWrite) {
  // A reader that takes each write as a message (a message-mode pipe, a
  // program reading a line per read) gets each line whole, line feed and
  // all: one write per line, of every outcome, a line of many pieces and of
  // more than 4 KiB among them.
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  const PathOfPieces many = pathOfPieces(manyPieceCounts[std::size(manyPieceCounts) - 1]);
  const std::vector<std::vector<std::string>> runs = {
      {}, {"f300"}, {"nöpe"}, {"."}, {many.path},
  };
  for (const std::vector<std::string> &args : runs) {
    const std::string what = testing::PrintToString(args).substr(0, 80);
    std::vector<std::string> writes;
    const Outcome outcome = runCountingWrites(programPath(), args, dir.path().string(), writes);
    ASSERT_NE(outcome.out, "") << what;
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < outcome.out.size();) {
      const std::size_t end = std::min(outcome.out.find('\n', start), outcome.out.size() - 1) + 1;
      lines.push_back(outcome.out.substr(start, end - start));
      start = end;
    }
    EXPECT_EQ(writes, lines) << what;
    EXPECT_TRUE(gives(outcome, {runProgram(programPath(), args, dir.path().string()).out})) << what;
  }
}

/// A job whose processes may each commit at most `limit` bytes (none when
/// 0), closed with the object.
class MemoryLimitJob {
public:
  explicit MemoryLimitJob(std::size_t limit) : job_(CreateJobObjectW(nullptr, nullptr)) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    if (limit > 0) {
      info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
      info.ProcessMemoryLimit = limit;
    }
    EXPECT_TRUE(
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &info, sizeof info))
        << GetLastError();
  }
  ~MemoryLimitJob() { CloseHandle(job_); }
  MemoryLimitJob(const MemoryLimitJob &) = delete;
  MemoryLimitJob &operator=(const MemoryLimitJob &) = delete;

  HANDLE handle() const { return job_; }

  /// The most memory a process of the job has committed, as the system
  /// accounts it: 0 where it does not.
  std::size_t peakCommitted() const {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info = {};
    return QueryInformationJobObject(job_, JobObjectExtendedLimitInformation, &info, sizeof info,
                                     nullptr)
               ? info.PeakProcessMemoryUsed
               : 0;
  }

private:
  HANDLE job_;
};

TEST(MainWin32Test, MemoryLimitKeepsEveryOutcome) {
  // Under a limit of the memory a process may commit (a job's), from the
  // most the program commits down to a limit it cannot start under, every
  // run that starts gives the outcome it gives without one, or, where the
  // limit leaves no room for the path's conversion to UTF-16, the open's
  // failure for want of memory: whole lines, status 0, and no wait for ever
  // (the stuck-child rule ends one). A line of more than 4 KiB among them,
  // which memory from the heap cannot gather once the limit binds.
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  const PathOfPieces many = pathOfPieces(manyPieceCounts[std::size(manyPieceCounts) - 1]);
  const std::vector<std::vector<std::string>> runs = {
      {"f300"}, {}, {"nöpe"}, {"."}, {many.path},
  };
  std::size_t most = 0;
  for (const std::vector<std::string> &args : runs) {
    MemoryLimitJob unlimited(0);
    runInJob(programPath(), args, dir.path().string(), StdoutTo::capture, unlimited.handle());
    most = std::max(most, unlimited.peakCommitted());
  }
  if (most == 0)
    GTEST_SKIP() << "the system accounts no memory to a job's processes (Wine does not), so a "
                    "job's memory limit cannot bind";
  const std::string noMemory = systemText(ERROR_NOT_ENOUGH_MEMORY);
  constexpr std::size_t step = 16 * 1024;
  for (const std::vector<std::string> &args : runs) {
    const std::string what = testing::PrintToString(args).substr(0, 80);
    const std::string out = runProgram(programPath(), args, dir.path().string()).out;
    for (StdoutTo to : {StdoutTo::capture, StdoutTo::pipe}) {
      for (std::size_t limit = most; limit > step; limit -= step) {
        MemoryLimitJob job(limit);
        const Outcome outcome =
            runInJob(programPath(), args, dir.path().string(), to, job.handle());
        // The system ends a process it cannot load with a status of its own
        // (0xC0000000 and above), before the program writes anything.
        if (outcome.out.empty() && static_cast<unsigned>(outcome.status) >= 0xC0000000u)
          break;
        const testing::AssertionResult same = gives(outcome, {out});
        const bool openFailed =
            !args.empty() &&
            gives(outcome,
                  {openFailureLines(args[0] == many.path ? many.shown : args[0], noMemory)});
        EXPECT_TRUE(same || openFailed)
            << same.message() << "\n"
            << what << ", standard output " << static_cast<int>(to) << ", limit " << limit;
      }
    }
  }
}

TEST(MainWin32Test, FullNonBlockingOutputIsWaitedFor) {
  // A non-blocking pipe (PIPE_NOWAIT) with room for one byte, drained once the
  // program has written: every line arrives whole, the longer ones too, which
  // exceed all the room the pipe has.
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  writeFile(dir / "f3MiB", 3 << 20);
  const std::vector<std::vector<std::string>> runs = {
      {}, {"f300"}, {"f3MiB"}, {"nöpe"}, {"."}, {std::string(6000, 'n')},
  };
  for (const std::vector<std::string> &args : runs) {
    const std::string what = testing::PrintToString(args).substr(0, 80);
    const std::string out = runProgram(programPath(), args, dir.path().string()).out;
    ASSERT_NE(out, "") << what;
    EXPECT_TRUE(gives(
        runProgram(programPath(), args, dir.path().string(), StdoutTo::fullNonBlockingPipe), {out}))
        << what;
  }
}

TEST(MainWin32Test, WriteOnlyConsoleShowsTheCharacters) {
  if (!haveConsole()) {
    // Wine gives a console under a terminal only: console_tests runs this
    // under a pseudo-terminal, and sets FILELEN_CONSOLE_TEST there.
    ASSERT_EQ(std::getenv("FILELEN_CONSOLE_TEST"), nullptr) << "no console";
    GTEST_SKIP() << "no console here";
  }
  ScratchDir dir;
  EXPECT_TRUE(gives(runProgram(programPath(), {"nöpe ✓"}, dir.path().string(), StdoutTo::console),
                    {notFound("nöpe ✓")}));
}

TEST(MainWin32Test, LongAndShortPathForms) {
  ScratchDir dir;
  std::string deep;
  for (char c : {'a', 'b', 'c', 'd', 'e'})
    deep += std::string(60, c) + "\\";
  std::filesystem::create_directories(dir / deep);
  writeFile(dir / (deep + "f300"), 300);
  writeFile(dir / "f300", 300);
  const std::string base = dir.path().string();
  std::string slashed = deep;
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const std::string dotted = std::string(60, 'a') + "\\..\\" + deep;
  ASSERT_GE(deep.size(), MAX_PATH);
  struct Case {
    std::string path;
    std::string out;
  } cases[] = {
      // Long paths reach the file, however they are written.
      {deep + "f300", "300\n"},
      {slashed + "f300", "300\n"},
      {dotted + "f300", "300\n"},
      {base + "\\" + deep + "f300", "300\n"},
      {base + "/" + slashed + "f300", "300\n"},
      {"\\\\?\\" + base + "\\" + deep + "f300", "300\n"},
      {"\\\\.\\" + base + "\\" + deep + "f300", "300\n"},
      {"\\??\\" + base + "\\" + deep + "f300", "300\n"}, // the NT form, taken as written
      // A failure names the path as it was typed.
      {slashed + "nope", notFound(slashed + "nope")},
      {dotted + "nope", notFound(dotted + "nope")},
      // Short paths keep their usual meaning.
      {"f300.", "300\n"},
      {"f300 ", "300\n"},
      {"./f300", "300\n"},
      {base.substr(0, 2) + "f300", "300\n"},
      {"NUL", "0\n"},
  };
  for (const Case &c : cases) {
    EXPECT_TRUE(gives(runProgram(programPath(), {c.path}, base), {c.out})) << c.path;
  }
}

std::wstring versionString(const std::vector<char> &info, const wchar_t *name) {
  void *value = nullptr;
  UINT length = 0;
  std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!VerQueryValueW(info.data(), key.c_str(), &value, &length) || length == 0)
    return {};
  return std::wstring(static_cast<const wchar_t *>(value), length - 1);
}

TEST(ProgramFileWin32Test, DeclaresVersionLongPathsAndSystem) {
  const std::filesystem::path program(std::u8string(programPath().begin(), programPath().end()));

  // The version information Explorer and PowerShell show.
  std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), nullptr));
  ASSERT_FALSE(info.empty()) << "no version information";
  ASSERT_TRUE(
      GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
  EXPECT_EQ(versionString(info, L"FileVersion"), L"" FILELEN_VERSION);
  EXPECT_EQ(versionString(info, L"ProductVersion"), L"" FILELEN_VERSION);
  EXPECT_EQ(versionString(info, L"ProductName"), L"filelen");
  EXPECT_NE(versionString(info, L"FileDescription"), L"");
  EXPECT_EQ(versionString(info, L"LegalCopyright"), L"" FILELEN_COPYRIGHT);
  VS_FIXEDFILEINFO *fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
  std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                        std::to_string(HIWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, FILELEN_VERSION);

  // The manifest.
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(resource, nullptr) << "no manifest";
  std::string manifest(static_cast<const char *>(LockResource(LoadResource(module, resource))),
                       SizeofResource(module, resource));
  FreeLibrary(module);
  EXPECT_NE(manifest.find("<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/"
                          "WindowsSettings\">true</longPathAware>"),
            std::string::npos);
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos)
      << "Windows 10 and 11 not declared";

  // The header: a console program for Windows Vista or later.
  std::ifstream file(program, std::ios::binary);
  std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_GE(image.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos;
  std::memcpy(&dos, image.data(), sizeof dos);
  ASSERT_GE(image.size(), static_cast<std::size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
  IMAGE_NT_HEADERS64 headers;
  std::memcpy(&headers, image.data() + dos.e_lfanew, sizeof headers);
  EXPECT_EQ(headers.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
  EXPECT_GE(headers.OptionalHeader.MajorSubsystemVersion, 6);
}

} // namespace
