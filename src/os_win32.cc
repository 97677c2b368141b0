#include "os.h"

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

void appendUtf8(std::string &out, char32_t c) {
  auto byte = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | c >> 6);
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | c >> 12);
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | c >> 18);
    byte(0x80 | (c >> 12 & 0x3F));
    byte(0x80 | (c >> 6 & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

/// `text` as WTF-8: UTF-8 that also encodes an unpaired surrogate, in the
/// three-byte form, so that every Windows name converts back unchanged.
std::string toWtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    appendUtf8(out, c);
  }
  return out;
}

/// Converts the WTF-8 `text` back to UTF-16 into `out`, and returns false when
/// `text` is not WTF-8; each malformed sequence then becomes U+FFFD.
bool fromWtf8(std::string_view text, std::wstring &out) {
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = true;
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
    std::size_t taken = 1;
    for (; taken < length && i + taken < text.size() && (text[i + taken] & 0xC0) == 0x80; ++taken)
      c = c << 6 | (static_cast<unsigned char>(text[i + taken]) & 0x3Fu);
    i += taken;
    if (length == 0 || taken < length || c < least[length] || c > 0x10FFFF) {
      valid = false;
      c = 0xFFFD;
    }
    if (c >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(c));
    }
  }
  return valid;
}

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
  std::string line = toWtf8(text);
  LocalFree(message);
  for (char &c : line) // a break the message insists on
    if (c == '\r' || c == '\n')
      c = ' ';
  return line;
}

Error systemError(const char *operation, const std::string &path, DWORD code) {
  return Error(std::string(operation) + " " + path + ": " + describe(code));
}

HANDLE nativeHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

/// The name under which CreateFileW finds `path`. Where the full path reaches
/// MAX_PATH characters, that is its \\?\ form, which has no such limit even
/// where the system's long path setting is off. Any other path is passed as
/// given, so that forms such as "NUL", "f." or "C:f" keep their usual meaning.
std::wstring systemName(std::wstring path) {
  const bool absolute = (path.size() >= 3 && path[1] == L':' && isSeparator(path[2])) ||
                        (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
  if ((absolute && path.size() < MAX_PATH) || startsWith(path, L"\\\\?\\") ||
      startsWith(path, L"\\??\\"))
    return path;
  // The full path resolves "." and "..", turns "/" into "\" and drops
  // trailing dots and spaces, as the system does for the path as given.
  std::wstring full(MAX_PATH, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full.data(), nullptr);
  if (length >= MAX_PATH) {
    full.resize(length);
    length = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  }
  if (length < MAX_PATH || length >= full.size())
    return path; // short enough, or left for CreateFileW to report
  full.resize(length);
  if (startsWith(full, L"\\\\.\\"))
    return L"\\\\?\\" + full.substr(4);
  if (startsWith(full, L"\\\\?\\"))
    return full;
  if (startsWith(full, L"\\\\"))
    return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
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

std::vector<std::string> startUp(int, char **) {
  // A drive without its medium fails the open instead of asking in a dialog.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS);
  // The narrow arguments are in the ANSI code page, which cannot hold every
  // file name: take the wide ones, kept whole as WTF-8.
  int count = 0;
  wchar_t **wide = nullptr;
  wchar_t **environment = nullptr;
  CrtStartupInfo info = {0};
  std::vector<std::string> args;
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == nullptr)
    return args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    args.push_back(toWtf8(wide[i]));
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
  // A console shows UTF-16 whatever its code page. WriteConsoleW needs only
  // write access, and fails on anything but a console.
  std::wstring wide;
  fromWtf8(line, wide);
  DWORD written = 0;
  if (WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr))
    return;
  // Files and pipes get the bytes unchanged: "\n" stays a lone line feed.
  const char *next = line.data();
  DWORD left = static_cast<DWORD>(line.size());
  while (left > 0 && WriteFile(out, next, left, &written, nullptr) && written > 0) {
    next += written;
    left -= written;
  }
}

Expected<File> File::open(const std::string &path) {
  std::wstring name;
  if (!fromWtf8(path, name))
    return {File(), systemError("open", path, ERROR_NO_UNICODE_TRANSLATION)};
  // Other programs may go on reading, writing, renaming or deleting the file
  // while it is measured. A directory opens too; reading it then fails.
  HANDLE handle =
      CreateFileW(systemName(std::move(name)).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return {File(), systemError("open", path, GetLastError())};
  return {File(reinterpret_cast<std::intptr_t>(handle), path), {}};
}

Expected<std::size_t> File::fetch(char *into, std::size_t size) {
  return readSome(nativeHandle(handle_), into, size, path_);
}

void File::close() {
  if (handle_ != -1)
    CloseHandle(nativeHandle(std::exchange(handle_, -1)));
}
