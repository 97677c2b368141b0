#include "test_support_win32.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::string utf8(const std::filesystem::path &path) {
  std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

std::filesystem::path fromUtf8(const std::string &text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string slurp(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// `arg` quoted so that the child's command-line parsing gives it back unchanged.
std::wstring quoted(const std::wstring &arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(2 * backslashes, L'\\');
  out.push_back(L'"');
  return out;
}

HANDLE inheritable(const std::filesystem::path &path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

/// The console's screen buffer, opened for reading and writing.
HANDLE openScreen() {
  return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

/// Blanks `screen` and puts its cursor at the top left.
void clearScreen(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info))
    return;
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  FillConsoleOutputCharacterW(screen, L' ', cells, {0, 0}, &done);
  SetConsoleCursorPosition(screen, {0, 0});
}

/// The rows of `screen` above its cursor, without their trailing blanks, as
/// UTF-8 with a line feed after each.
std::string screenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info))
    return {};
  std::wstring text;
  std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
  for (SHORT y = 0; y < info.dwCursorPosition.Y; ++y) {
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), {0, y}, &got);
    std::wstring_view shown(row.data(), got);
    while (!shown.empty() && shown.back() == L' ')
      shown.remove_suffix(1);
    text.append(shown);
    text.push_back(L'\n');
  }
  return utf8(text);
}

/// The error mode of the process at the client end of `pipe`, or -1.
long errorModeOfClient(HANDLE pipe) {
  ULONG processId = 0;
  if (!GetNamedPipeClientProcessId(pipe, &processId))
    return -1;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, processId);
  if (process == nullptr)
    return -1;
  UINT mode = 0;
  // ProcessDefaultHardErrorMode, which GetErrorMode asks of the process itself.
  NTSTATUS status = NtQueryInformationProcess(process, static_cast<PROCESSINFOCLASS>(12), &mode,
                                              sizeof mode, nullptr);
  CloseHandle(process);
  return status == 0 ? static_cast<long>(mode) : -1;
}

/// Makes the write end `out` of the pipe whose read end is `in` non-blocking
/// (PIPE_NOWAIT), fills the pipe, then reads a byte back: a line written to it
/// then fits only in part, however the system takes writes that do not fit
/// (in part, or not at all). Returns the bytes the pipe holds.
std::size_t fillLeavingOneByte(HANDLE in, HANDLE out) {
  DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
  EXPECT_TRUE(SetNamedPipeHandleState(out, &mode, nullptr, nullptr)) << GetLastError();
  const std::string page(4096, '.');
  std::size_t filled = 0;
  for (DWORD piece = 4096; piece > 0;) {
    DWORD written = 0;
    if (!WriteFile(out, page.data(), piece, &written, nullptr)) {
      ADD_FAILURE() << "cannot fill the pipe: error " << GetLastError();
      break;
    }
    filled += written;
    if (written == 0)
      piece /= 2;
  }
  char byte;
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(in, &byte, 1, &got, nullptr) && got == 1);
  return filled - got;
}

/// Waits until the child `process` has written to the pipe read at `in`, which
/// held `filler` bytes when it started, or has ended. Only then is the pipe
/// drained, so that the child surely found it full. After a minute of
/// neither it is drained all the same: the bound only keeps this wait from
/// lasting for ever.
void awaitFirstWrite(HANDLE in, std::size_t filler, HANDLE process) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    DWORD held = 0;
    if (!PeekNamedPipe(in, nullptr, 0, nullptr, &held, nullptr) || held > filler)
      return;
    if (WaitForSingleObject(process, 10) != WAIT_TIMEOUT ||
        std::chrono::steady_clock::now() > deadline)
      return;
  }
}

/// The handles this process holds, as GetProcessHandleCount gives them; 0
/// when it does not say.
std::size_t handleCountOfProcess() {
  DWORD count = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &count) ? count : 0;
}

/// The handles this process holds, as the system's list of every process's
/// handles gives them (Wine gives the list, but no count); 0 when it cannot
/// be had.
std::size_t handleCountInSystemList() {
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
  std::size_t count = 0;
  for (ULONG i = 0; i < entries; ++i) {
    Entry entry;
    std::memcpy(&entry, first + i * sizeof entry, sizeof entry);
    count += entry.ownerProcessId == GetCurrentProcessId();
  }
  return count;
}

} // namespace

bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::string systemText(unsigned long code) {
  // What FormatMessage gives in English, each on one line and without its
  // line end: Windows's words, and Wine's (the same in Wine 8 and Wine 10).
  struct Words {
    unsigned long code;
    const char *windows;
    const char *wine;
  };
  static constexpr Words known[] = {
      {ERROR_INVALID_FUNCTION, "Incorrect function.", "Invalid function."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.", "File not found."},
      {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.", "Path not found."},
      {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.",
       "Invalid name."},
      {ERROR_NOT_ENOUGH_MEMORY,
       "Not enough memory resources are available to process this command.", "Not enough memory."},
  };
  for (const Words &words : known)
    if (words.code == code)
      return underWine() ? words.wine : words.windows;
  ADD_FAILURE() << "no words known for error " << code;
  return {};
}

std::string describe(SystemFailure failure) {
  switch (failure) {
  case SystemFailure::notFound:
    return systemText(ERROR_FILE_NOT_FOUND);
  case SystemFailure::emptyPath:
  case SystemFailure::notDirectory:
    return systemText(ERROR_PATH_NOT_FOUND);
  case SystemFailure::isDirectory:
    return systemText(ERROR_INVALID_FUNCTION);
  }
  return {};
}

const std::string &programPath() {
  static const std::string path = utf8(std::filesystem::absolute(FILELEN_PROGRAM));
  return path;
}

bool haveConsole() {
  HANDLE screen = openScreen();
  if (screen == INVALID_HANDLE_VALUE)
    return false;
  CONSOLE_SCREEN_BUFFER_INFO info;
  bool readable = GetConsoleScreenBufferInfo(screen, &info);
  CloseHandle(screen);
  return readable;
}

// Wine's is in its prefix, which the build sets.
std::filesystem::path scratchRoot() { return std::filesystem::temp_directory_path(); }

std::filesystem::path sparseScratchRoot() {
  const std::filesystem::path memory = L"Z:\\dev\\shm";
  std::error_code error;
  return underWine() && std::filesystem::is_directory(memory, error) ? memory : scratchRoot();
}

std::vector<std::pair<const char *, std::size_t (*)()>> handleCounts() {
  return {{"GetProcessHandleCount", &handleCountOfProcess},
          {"the system's handle list", &handleCountInSystemList}};
}

const std::wstring &childEnvironment() {
  static const std::wstring block = [] {
    wchar_t windows[MAX_PATH];
    UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    const std::wstring root(windows, length < MAX_PATH ? length : 0);
    std::wstring variables;
    for (const std::wstring &variable :
         {L"PATH=" + root + L"\\system32;" + root, L"SystemRoot=" + root, L"windir=" + root})
      variables += variable + L'\0';
    for (const std::string &variable : instrumentationVariables())
      variables += fromUtf8(variable).wstring() + L'\0';
    // Wine's debugging channels, its heap warnings among them.
    if (const wchar_t *debug = _wgetenv(L"WINEDEBUG"))
      variables += std::wstring(L"WINEDEBUG=") + debug + L'\0';
    return variables + L'\0';
  }();
  return block;
}

namespace {

/// The child's standard streams, and what the parent keeps of them to
/// collect what the child shows.
struct Streams {
  HANDLE in = nullptr;
  HANDLE out = nullptr;
  HANDLE err = nullptr;
  HANDLE pipeEnd = nullptr; // the parent's end of a pipe
  HANDLE screen = nullptr;  // the console's screen, for a console
  UINT codePage = 0;        // the console's code page before, given back after
  std::size_t filler = 0;   // what a full pipe held before the child started
};

/// Opens the child's standard streams in `streams`, standard output as
/// `stdoutTo` says, and standard error into `errPath`: the spawning part.
void openStreams(Streams &streams, StdoutTo stdoutTo, const std::filesystem::path &outPath,
                 const std::filesystem::path &errPath) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  streams.in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
  switch (stdoutTo) {
  case StdoutTo::capture:
    streams.out = inheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS);
    break;
  case StdoutTo::closed:
    break;
  case StdoutTo::fullNonBlockingPipe:
    EXPECT_TRUE(CreatePipe(&streams.pipeEnd, &streams.out, &inherit, 4096));
    SetHandleInformation(streams.pipeEnd, HANDLE_FLAG_INHERIT, 0);
    streams.filler = fillLeavingOneByte(streams.pipeEnd, streams.out);
    break;
  case StdoutTo::brokenPipe:
  case StdoutTo::pipe:
    EXPECT_TRUE(CreatePipe(&streams.pipeEnd, &streams.out, &inherit, 0));
    SetHandleInformation(streams.pipeEnd, HANDLE_FLAG_INHERIT, 0);
    if (stdoutTo == StdoutTo::brokenPipe)
      CloseHandle(std::exchange(streams.pipeEnd, nullptr));
    break;
  case StdoutTo::nul:
    streams.out = inheritable(L"NUL", GENERIC_WRITE, OPEN_EXISTING);
    break;
  case StdoutTo::invalidHandle:
    streams.out = INVALID_HANDLE_VALUE;
    break;
  case StdoutTo::messagePipe: {
    static std::atomic<int> serial;
    const std::wstring name = L"\\\\.\\pipe\\filelen-writes-" +
                              std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(++serial);
    streams.pipeEnd = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                       4096, 4096, 0, nullptr);
    EXPECT_NE(streams.pipeEnd, INVALID_HANDLE_VALUE) << GetLastError();
    streams.out = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(streams.out, INVALID_HANDLE_VALUE) << GetLastError();
    break;
  }
  case StdoutTo::console:
    // Bytes written to the console would be read in this code page, which
    // cannot show them as UTF-8.
    streams.screen = openScreen();
    streams.codePage = GetConsoleOutputCP();
    SetConsoleOutputCP(437);
    clearScreen(streams.screen);
    streams.out = inheritable(L"CONOUT$", GENERIC_WRITE, OPEN_EXISTING);
    break;
  }
  streams.err = inheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS);
}

/// Closes the child's ends of `streams`, once it has them.
void closeChildEnds(Streams &streams) {
  for (HANDLE handle : {streams.in, streams.out, streams.err})
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
      CloseHandle(handle);
}

/// Reads the parent's end of a pipe to its end, while the child writes: the
/// child may fill the pipe.
std::string readToEnd(HANDLE pipe) {
  std::string read;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    read.append(buffer, got);
  return read;
}

/// Reads the messages of the message-mode pipe `pipe` to its end, each
/// into an element of `messages`, while the child writes; all of them
/// together.
std::string readMessages(HANDLE pipe, std::vector<std::string> &messages) {
  std::string read;
  std::string message;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    const bool whole = ReadFile(pipe, buffer, sizeof buffer, &got, nullptr);
    if (!whole && GetLastError() != ERROR_MORE_DATA)
      return read; // the child's end is closed and all of it read
    message.append(buffer, got);
    if (whole) {
      read += message;
      messages.push_back(std::exchange(message, {}));
    }
  }
}

/// Watches the child `process` from the object's making until `wait`, by
/// `StuckRule`: a child that uses no processor time at all for its limit is
/// ended, and the test fails saying so.
class ChildWatch {
public:
  explicit ChildWatch(HANDLE process) : process_(process) {
    watchdog_ = std::thread([this] {
      StuckRule rule;
      rule.stuck(processorTime());
      // Wakes every second, or at once when `wait` has seen the end.
      while (WaitForSingleObject(stop_, 1000) == WAIT_TIMEOUT) {
        if (rule.stuck(processorTime())) {
          // One that has ended is left to `wait`.
          if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT && TerminateProcess(process_, 1))
            killed_ = true;
          return;
        }
      }
    });
  }
  ~ChildWatch() {
    SetEvent(stop_);
    if (watchdog_.joinable())
      watchdog_.join();
    CloseHandle(stop_);
  }
  ChildWatch(const ChildWatch &) = delete;
  ChildWatch &operator=(const ChildWatch &) = delete;

  /// Waits for the child to end; its exit status.
  int wait() {
    WaitForSingleObject(process_, INFINITE);
    SetEvent(stop_);
    watchdog_.join();
    if (killed_)
      StuckRule::fail();
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    return static_cast<int>(status);
  }

private:
  /// The processor time, user and kernel, that the child has used, in 100 ns;
  /// nothing where it cannot be had.
  std::optional<std::uint64_t> processorTime() const {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(process_, &created, &exited, &kernel, &user))
      return std::nullopt;
    auto ticks = [](FILETIME t) { return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; };
    return ticks(kernel) + ticks(user);
  }

  HANDLE process_;
  HANDLE stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> killed_ = false;
  std::thread watchdog_;
};

/// Reads the parent's end of a pipe to its end, as `readToEnd` does, while
/// watching by `StuckRule` that the child gets on with its writing: a child
/// that, with the pipe empty, writes nothing for the rule's limit is ended
/// and the test fails saying so. Such a child retries a write that can never
/// fit, using the processor, which `ChildWatch` counts as working.
std::string readToEndWhileWriting(HANDLE pipe, HANDLE process) {
  std::string read;
  char buffer[4096];
  StuckRule rule;
  for (;;) {
    DWORD held = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &held, nullptr))
      return read; // the child's end is closed and all of it read
    if (held > 0) {
      DWORD got = 0;
      if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr))
        return read;
      read.append(buffer, got);
    } else if (WaitForSingleObject(process, 10) != WAIT_TIMEOUT) {
      return read + readToEnd(pipe);
    } else if (rule.stuck(read.size())) {
      TerminateProcess(process, 1);
      StuckRule::fail("wrote nothing into an empty pipe", "it retries a write that never fits");
      return read;
    }
  }
}

/// How a child is run beyond its command line and standard output.
struct RunOptions {
  std::optional<unsigned> errorMode;            // as `runCommandLine` takes it
  std::vector<std::string> *messages = nullptr; // each message of a message-mode pipe
  HANDLE job = nullptr;                         // a job to put the child in before it runs
};

/// `runCommandLine`, as `options` say.
Outcome runCommandLineWith(const std::string &program, const std::wstring &arguments,
                           const std::string &dir, StdoutTo stdoutTo, const RunOptions &options) {
  const std::optional<unsigned> &errorMode = options.errorMode;
  std::vector<std::string> unread;
  std::vector<std::string> &messages = options.messages ? *options.messages : unread;
  const std::filesystem::path programFile = fromUtf8(program);
  // Named for this process: test runs at the same time (in one Wine prefix,
  // say) share the temporary directory.
  const std::wstring suffix = L"-" + std::to_wstring(GetCurrentProcessId());
  const std::filesystem::path outPath =
      std::filesystem::temp_directory_path() / (L"filelen-out" + suffix);
  const std::filesystem::path errPath =
      std::filesystem::temp_directory_path() / (L"filelen-err" + suffix);
  std::wstring commandLine = quoted(programFile.wstring()) + arguments;

  // Spawning.
  Streams streams;
  openStreams(streams, stdoutTo, outPath, errPath);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams.in;
  startup.hStdOutput = streams.out;
  startup.hStdError = streams.err;
  PROCESS_INFORMATION process = {};
  std::wstring environment = childEnvironment();
  // The child starts with the system's default error mode, not this
  // process's, unless it is to inherit one.
  const UINT ownErrorMode = errorMode ? SetErrorMode(*errorMode) : 0;
  BOOL started =
      CreateProcessW(programFile.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     (errorMode ? 0 : CREATE_DEFAULT_ERROR_MODE) | CREATE_UNICODE_ENVIRONMENT |
                         (options.job ? CREATE_SUSPENDED : 0),
                     environment.data(), fromUtf8(dir).c_str(), &startup, &process);
  const DWORD startError = GetLastError();
  if (started && options.job) {
    EXPECT_TRUE(AssignProcessToJobObject(options.job, process.hProcess)) << GetLastError();
    ResumeThread(process.hThread);
  }
  if (errorMode)
    SetErrorMode(ownErrorMode);
  closeChildEnds(streams);

  // A child that waits for ever is ended, and the test fails saying so.
  std::optional<ChildWatch> watch;
  if (started)
    watch.emplace(process.hProcess);

  // Collecting.
  Outcome outcome;
  const bool fullPipe = stdoutTo == StdoutTo::fullNonBlockingPipe && started;
  if (fullPipe)
    awaitFirstWrite(streams.pipeEnd, streams.filler, process.hProcess);
  if (streams.pipeEnd != nullptr) {
    outcome.out = fullPipe ? readToEndWhileWriting(streams.pipeEnd, process.hProcess)
                  : stdoutTo == StdoutTo::messagePipe ? readMessages(streams.pipeEnd, messages)
                                                      : readToEnd(streams.pipeEnd);
    CloseHandle(streams.pipeEnd);
    EXPECT_GE(outcome.out.size(), streams.filler);
    outcome.out.erase(0, streams.filler);
  }
  EXPECT_TRUE(started) << "cannot start " << program << ": error " << startError;
  if (started) {
    outcome.status = watch->wait();
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  if (stdoutTo == StdoutTo::capture)
    outcome.out = slurp(outPath);
  if (streams.screen != nullptr) {
    outcome.out = screenText(streams.screen);
    SetConsoleOutputCP(streams.codePage);
    CloseHandle(streams.screen);
  }
  outcome.err = slurp(errPath);
  std::error_code ignored;
  std::filesystem::remove(outPath, ignored);
  std::filesystem::remove(errPath, ignored);
  return outcome;
}

/// The command line that gives the child `args`, after the program's name.
std::wstring commandLineOf(const std::vector<std::string> &args) {
  std::wstring arguments;
  for (const std::string &arg : args)
    arguments += L" " + quoted(fromUtf8(arg).wstring());
  return arguments;
}

} // namespace

Outcome runCommandLine(const std::string &program, const std::wstring &arguments,
                       const std::string &dir, StdoutTo stdoutTo,
                       std::optional<unsigned> errorMode) {
  return runCommandLineWith(program, arguments, dir, stdoutTo, {errorMode});
}

Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir, StdoutTo stdoutTo) {
  return runCommandLine(program, commandLineOf(args), dir, stdoutTo);
}

Outcome runCountingWrites(const std::string &program, const std::vector<std::string> &args,
                          const std::string &dir, std::vector<std::string> &writes) {
  writes.clear();
  return runCommandLineWith(program, commandLineOf(args), dir, StdoutTo::messagePipe,
                            {std::nullopt, &writes});
}

Outcome runInJob(const std::string &program, const std::vector<std::string> &args,
                 const std::string &dir, StdoutTo stdoutTo, void *job) {
  return runCommandLineWith(program, commandLineOf(args), dir, stdoutTo,
                            {std::nullopt, nullptr, job});
}

Outcome runProgram(const std::string &program, const std::vector<std::string> &args,
                   const std::string &dir) {
  return runProgram(program, args, dir, StdoutTo::capture);
}

PipeServer::PipeServer(bool messages, std::vector<std::string> writes, PipeEnd end,
                       const std::wstring &suffix) {
  static std::atomic<int> serial;
  name_ = L"\\\\.\\pipe\\filelen-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++serial) + suffix;
  const DWORD type = messages ? PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE : PIPE_TYPE_BYTE;
  HANDLE pipe = CreateNamedPipeW(name_.c_str(), PIPE_ACCESS_OUTBOUND, type | PIPE_WAIT, 1, 4096,
                                 4096, 0, nullptr);
  EXPECT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  thread_ = std::thread([this, pipe, writes = std::move(writes), end] {
    ConnectNamedPipe(pipe, nullptr);
    clientErrorMode_ = errorModeOfClient(pipe);
    if (ImpersonateNamedPipeClient(pipe)) {
      HANDLE token = nullptr;
      SECURITY_IMPERSONATION_LEVEL level;
      DWORD size = 0;
      if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token) &&
          GetTokenInformation(token, TokenImpersonationLevel, &level, sizeof level, &size))
        impersonationLevel_ = level;
      if (token != nullptr)
        CloseHandle(token);
      RevertToSelf();
    }
    for (const std::string &write : writes) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      DWORD written = 0;
      if (!WriteFile(pipe, write.data(), static_cast<DWORD>(write.size()), &written, nullptr) ||
          written != write.size())
        wroteAll_ = false;
    }
    if (end == PipeEnd::disconnect) {
      FlushFileBuffers(pipe);
      DisconnectNamedPipe(pipe);
    }
    CloseHandle(pipe);
  });
}

PipeServer::~PipeServer() { finish(); }

bool PipeServer::finish() {
  // A server still waiting for its client is let go by a client that leaves
  // at once.
  HANDLE client = CreateFileW(name_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (client != INVALID_HANDLE_VALUE)
    CloseHandle(client);
  if (thread_.joinable())
    thread_.join();
  return wroteAll_;
}
