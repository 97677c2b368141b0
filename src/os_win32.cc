#include "os.h"

#include "long_path.h"
#include "quote.h"
#include "wtf8.h"

#include <windows.h>

#include <string_view>
#include <utility>

// The C runtime's wide arguments, split by its own rules (the ones every
// console program sees). Both msvcrt.dll and the UCRT provide it.
struct CrtStartupInfo {
  int newMode;
};
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env, int expandWildcards,
                              CrtStartupInfo *info);

namespace {

// Windows' wide strings are UTF-16 in wchar_t; the portable conversions take
// char16_t.
std::u16string toU16(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring toWide(std::u16string_view text) { return {text.begin(), text.end()}; }

/// The system's description of error `code`, on one line.
std::string describe(DWORD code) {
  wchar_t *message = nullptr;
  // The width mask turns the message's own line breaks into spaces.
  DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                     nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
  if (length == 0)
    return "error " + std::to_string(code);
  std::wstring_view text(message, length);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
    text.remove_suffix(1);
  std::string line = toWtf8(toU16(text));
  LocalFree(message);
  for (char &c : line) // a break the message insists on
    if (c == '\r' || c == '\n')
      c = ' ';
  return line;
}

Error systemError(const char *operation, const std::string &path, DWORD code) {
  return Error(std::string(operation) + " " + quotedPath(path) + ": " + describe(code));
}

/// The flags of every open: directories open too (reading them then fails),
/// the file is read in sequence, and a named pipe's server may identify the
/// user who opens it but not impersonate them.
constexpr DWORD openFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN |
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

HANDLE nativeHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

/// The name under which CreateFileW finds `path`: see `longPathName`.
std::wstring systemName(std::u16string_view path) {
  std::wstring given = toWide(path);
  if (keepsItsForm(path))
    return given;
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH, full.data(), nullptr);
  if (length >= MAX_PATH) {
    full.resize(length);
    length = GetFullPathNameW(given.c_str(), length, full.data(), nullptr);
  }
  if (length == 0 || length >= full.size())
    return given; // left for CreateFileW to report
  full.resize(length);
  return toWide(longPathName(path, toU16(full)));
}

/// Reads up to `size` bytes from `handle` into `into`; 0 at the end of the data.
Expected<std::size_t> readSome(HANDLE handle, char *into, std::size_t size,
                               const std::string &path) {
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, into, static_cast<DWORD>(size), &got, nullptr)) {
      DWORD code = GetLastError();
      // A pipe ends when its writer closes it or disconnects it.
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED)
        return {0, {}};
      return {0, systemError("read", path, code)};
    }
    // On a pipe, 0 bytes is a zero-length message, not the end.
    if (got > 0 || GetFileType(handle) != FILE_TYPE_PIPE)
      return {got, {}};
  }
}

} // namespace

std::optional<std::string> startUp(int, char **) {
  // A drive without its medium fails the open instead of asking in a dialog.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
  // The narrow arguments are in the ANSI code page, which cannot hold every
  // file name: take the wide ones, without expanding wildcards, and keep the
  // one that is used whole as WTF-8.
  int count = 0;
  wchar_t **wide = nullptr;
  wchar_t **environment = nullptr;
  CrtStartupInfo info = {0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == nullptr || count < 2)
    return std::nullopt;
  return toWtf8(toU16(wide[1]));
}

void printLine(std::string_view text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return;
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  // A console shows UTF-16 whatever its code page. WriteConsoleW needs only
  // write access, and fails on anything but a console.
  std::u16string utf16;
  fromWtf8(line, utf16);
  const std::wstring wide = toWide(utf16);
  DWORD written = 0;
  if (WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
    return;
  // Files and pipes get the bytes unchanged: "\n" stays a lone line feed.
  const char *next = line.data();
  DWORD left = static_cast<DWORD>(line.size());
  DWORD piece = left;
  while (left > 0) {
    const DWORD size = left < piece ? left : piece;
    if (!WriteFile(out, next, size, &written, nullptr))
      return;
    if (written > 0) {
      next += written;
      left -= written;
      piece = left;
      continue;
    }
    // A non-blocking pipe (PIPE_NOWAIT) that is full takes nothing and says
    // so with 0 bytes written. Some take a write whole or not at all, so a
    // piece larger than the room left is halved; when not even a byte fits,
    // the reader is given a moment before the next try.
    if (GetFileType(out) != FILE_TYPE_PIPE)
      return;
    if (size > 1)
      piece = size / 2;
    else
      Sleep(1);
  }
}

Expected<File> File::open(const std::string &path, ReadAhead readAhead) {
  std::u16string name;
  if (!fromWtf8(path, name))
    return {File(), systemError("open", path, ERROR_NO_UNICODE_TRANSLATION)};
  // Other programs may go on reading, writing, renaming or deleting the file
  // while it is measured.
  HANDLE handle = CreateFileW(systemName(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, openFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {File(), systemError("open", path, GetLastError())};
  return {File(reinterpret_cast<std::intptr_t>(handle), path, readAhead), {}};
}

Expected<std::size_t> File::fetch(char *into, std::size_t size) {
  return readSome(nativeHandle(handle_), into, size, path_);
}

void File::close() {
  if (handle_ != -1)
    CloseHandle(nativeHandle(std::exchange(handle_, -1)));
}
