#include "os.h"

#include <windows.h>

#include <shellapi.h>

#include <utility>

namespace {

std::string toUtf8(const wchar_t *text, int length) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::wstring toUtf16(std::string_view text) {
  const int length = static_cast<int>(text.size());
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring utf16(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, utf16.data(), size);
  return utf16;
}

/// The system's description of error `code`, without its closing line break.
std::string describe(DWORD code) {
  wchar_t *message = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
  if (length == 0)
    return "error " + std::to_string(code);
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                        message[length - 1] == L' '))
    --length;
  std::string text = toUtf8(message, static_cast<int>(length));
  LocalFree(message);
  return text;
}

Error systemError(const char *operation, const std::string &path, DWORD code) {
  return Error(std::string(operation) + " " + path + ": " + describe(code));
}

HANDLE nativeHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

} // namespace

std::vector<std::string> startUp(int, char **) {
  // The C runtime's arguments are in the ANSI code page, which cannot hold
  // every file name: take them from the UTF-16 command line instead.
  int count = 0;
  wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr)
    return args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    args.push_back(toUtf8(wide[i], static_cast<int>(wcslen(wide[i]))));
  LocalFree(wide);
  return args;
}

void printLine(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  DWORD written = 0;
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    // A console shows UTF-16 correctly whatever its code page.
    std::wstring wide = toUtf16(line);
    WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // The bytes go out unchanged: "\n" stays a lone line feed.
  const char *next = line.data();
  DWORD left = static_cast<DWORD>(line.size());
  while (left > 0 && WriteFile(out, next, left, &written, nullptr) && written > 0) {
    next += written;
    left -= written;
  }
}

Expected<File> File::open(const std::string &path) {
  // Other programs may go on reading, writing, renaming or deleting the file
  // while it is measured. A directory opens too; reading it then fails.
  HANDLE handle = CreateFileW(
      toUtf16(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {File(), systemError("open", path, GetLastError())};
  return {File(reinterpret_cast<std::intptr_t>(handle), path), {}};
}

Expected<std::size_t> File::fetch(char *into, std::size_t size) {
  DWORD got = 0;
  if (!ReadFile(nativeHandle(handle_), into, static_cast<DWORD>(size), &got, nullptr)) {
    DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE)
      return {0, {}}; // the end of the file, or a pipe whose writer is done
    return {0, systemError("read", path_, code)};
  }
  return {got, {}};
}

void File::close() {
  if (handle_ != -1)
    CloseHandle(nativeHandle(std::exchange(handle_, -1)));
}
