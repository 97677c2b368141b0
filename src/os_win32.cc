#include "os.h"

#include "long_path.h"
#include "wtf8.h"

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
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

/// Memory from the heap, freed with the object; null when none was to be had.
template <class T> using Buffer = std::unique_ptr<T[], decltype(&std::free)>;
template <class T> Buffer<T> allocate(std::size_t count) {
  return {static_cast<T *>(std::malloc(count * sizeof(T))), &std::free};
}

/// Windows' wide strings are UTF-16 in wchar_t; the portable conversions take
/// char16_t, of the same size and form.
const char16_t *asU16(const wchar_t *text) { return reinterpret_cast<const char16_t *>(text); }
const wchar_t *asWide(const char16_t *text) { return reinterpret_cast<const wchar_t *>(text); }

/// The longest command line the system passes on (CreateProcess' limit), in
/// UTF-16 units: the first argument is shorter still.
constexpr std::size_t commandLineUnits = 32767;

/// The first argument as WTF-8: set aside when the program is loaded, so that
/// converting it needs no memory from the heap.
char firstArgument[3 * commandLineUnits + 1];

/// The flags of every open: directories open too (reading them then fails),
/// the file is read in sequence, and a named pipe's server may identify the
/// user who opens it but not impersonate them.
constexpr DWORD openFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN |
                            SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

HANDLE nativeHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

/// Opens `path`, a name as the system takes it (UTF-16, ended by a null),
/// under the name CreateFileW finds it by (see `longPathName`). Returns
/// INVALID_HANDLE_VALUE, with the system's failure code set, on failure; a
/// name whose full form needs memory that cannot be had fails with
/// ERROR_NOT_ENOUGH_MEMORY.
HANDLE openByName(std::u16string_view path) {
  // Other programs may go on reading, writing, renaming or deleting the file
  // while it is measured.
  const auto open = [](const char16_t *name) {
    return CreateFileW(asWide(name), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, openFlags, nullptr);
  };
  if (keepsItsForm(path))
    return open(path.data());
  wchar_t shortFull[MAX_PATH];
  Buffer<wchar_t> longFull(nullptr, &std::free);
  const wchar_t *full = shortFull;
  DWORD length = GetFullPathNameW(asWide(path.data()), MAX_PATH, shortFull, nullptr);
  if (length >= MAX_PATH) {
    const DWORD room = length;
    if (!(longFull = allocate<wchar_t>(room))) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return INVALID_HANDLE_VALUE;
    }
    length = GetFullPathNameW(asWide(path.data()), room, longFull.get(), nullptr);
    if (length >= room)
      length = 0;
    full = longFull.get();
  }
  if (length == 0)
    return open(path.data()); // left for CreateFileW to report
  const auto [prefix, rest] = longPathParts(path, {asU16(full), length});
  if (rest.data() == path.data())
    return open(path.data());
  Buffer<char16_t> name = allocate<char16_t>(prefix.size() + rest.size() + 1);
  if (!name) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  prefix.copy(name.get(), prefix.size());
  rest.copy(name.get() + prefix.size(), rest.size());
  name[prefix.size() + rest.size()] = u'\0';
  return open(name.get());
}

} // namespace

Expected<std::size_t> readSome(FileHandle file, char *into, std::size_t size, const char *path) {
  const HANDLE handle = nativeHandle(file);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(handle, into, static_cast<DWORD>(size), &got, nullptr)) {
      DWORD code = GetLastError();
      // A pipe ends when its writer closes it or disconnects it.
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE || code == ERROR_PIPE_NOT_CONNECTED)
        return {0, {}};
      return {0, Error("read", path, code)};
    }
    // On a pipe, 0 bytes is a zero-length message, not the end.
    if (got > 0 || GetFileType(handle) != FILE_TYPE_PIPE)
      return {got, {}};
  }
}

const char *startUp(int, char **) {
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
    return nullptr;
  const std::u16string_view argument(asU16(wide[1]));
  if (argument.size() >= commandLineUnits)
    return nullptr; // longer than any command line the system passes on
  firstArgument[toWtf8(argument, firstArgument)] = '\0';
  return firstArgument;
}

namespace {

/// Writes `size` bytes of the WTF-8 `text` to the console `out`, as UTF-16:
/// a console shows UTF-16 whatever its code page. Returns false when `out` is
/// not a console (WriteConsoleW needs only write access, and fails on
/// anything else). A line too long for the memory left goes in pieces.
bool writeConsole(HANDLE out, const char *text, std::size_t size) {
  char16_t units[1024];
  Buffer<char16_t> whole = allocate<char16_t>(size);
  for (bool first = true; size > 0;) {
    // A piece does not end inside a character.
    std::size_t piece = whole ? size : std::min(size, sizeof units / sizeof units[0]);
    std::size_t cut = piece;
    while (cut > 0 && cut < size && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
      --cut;
    if (cut > 0)
      piece = cut;
    char16_t *into = whole ? whole.get() : units;
    const std::size_t length = fromWtf8({text, piece}, into).size;
    DWORD written = 0;
    if (!WriteConsoleW(out, asWide(into), static_cast<DWORD>(length), &written, nullptr) && first)
      return false;
    first = false;
    text += piece;
    size -= piece;
  }
  return true;
}

/// True when `code` says a write failed for want of memory (the system's, or
/// what the process may use), which a smaller write may not need.
bool lacksMemory(DWORD code) {
  return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
         code == ERROR_NO_SYSTEM_RESOURCES || code == ERROR_NONPAGED_SYSTEM_RESOURCES ||
         code == ERROR_PAGED_SYSTEM_RESOURCES || code == ERROR_WORKING_SET_QUOTA ||
         code == ERROR_PAGEFILE_QUOTA || code == ERROR_NOT_ENOUGH_QUOTA ||
         code == ERROR_COMMITMENT_LIMIT;
}

/// True when `out` is a pipe in non-blocking mode (PIPE_NOWAIT).
bool isNonBlockingPipe(HANDLE out) {
  DWORD state = 0;
  return GetFileType(out) == FILE_TYPE_PIPE &&
         GetNamedPipeHandleStateW(out, &state, nullptr, nullptr, nullptr, nullptr, 0) &&
         (state & PIPE_NOWAIT) != 0;
}

/// Writes `size` bytes at `text` to `out`, a file or a pipe, unchanged: "\n"
/// stays a lone line feed. Every retry has an end: a piece that fails for
/// want of memory is halved, down to a byte; a write that takes nothing is
/// tried again only on a non-blocking pipe, whose reader makes room.
void writeBytes(HANDLE out, const char *text, std::size_t size) {
  DWORD left = static_cast<DWORD>(size);
  DWORD piece = left;
  DWORD written = 0;
  while (left > 0) {
    const DWORD tried = left < piece ? left : piece;
    if (!WriteFile(out, text, tried, &written, nullptr)) {
      // Under a memory limit the system may not take a large write, which
      // it holds for the reader, where it takes a smaller one.
      if (tried > 1 && lacksMemory(GetLastError())) {
        piece = tried / 2;
        continue;
      }
      return;
    }
    if (written > 0) {
      text += written;
      left -= written;
      piece = left;
      continue;
    }
    // A non-blocking pipe (PIPE_NOWAIT) that is full takes nothing and says
    // so with 0 bytes written. Some take a write whole or not at all, so a
    // piece larger than the room left is halved; when not even a byte fits,
    // the reader is given a moment before the next try. Any other output
    // that takes nothing would take nothing for ever: waiting for it would
    // not end.
    if (!isNonBlockingPipe(out))
      return;
    if (tried > 1)
      piece = tried / 2;
    else
      Sleep(1);
  }
}

/// Writes the line that `pieces` hands to the sink it is called with, and a
/// line feed, to standard output in one write: gathered in memory from the
/// heap, or, when none is to be had, in pieces through a buffer of its own.
template <class Pieces> void writeLine(const Pieces &pieces) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE)
    return;
  std::size_t length = 1; // the line feed
  pieces([&](std::string_view piece) { length += piece.size(); });
  char fallback[4096];
  Buffer<char> whole = allocate<char>(length);
  char *data = whole ? whole.get() : fallback;
  const std::size_t room = whole ? length : sizeof fallback;
  std::size_t size = 0;
  const auto flush = [&] {
    if (!writeConsole(out, data, size))
      writeBytes(out, data, size);
    size = 0;
  };
  const auto add = [&](std::string_view piece) {
    while (!piece.empty()) {
      if (size == room)
        flush();
      const std::size_t taken = std::min(piece.size(), room - size);
      piece.copy(data + size, taken);
      size += taken;
      piece.remove_prefix(taken);
    }
  };
  pieces(add);
  add("\n");
  flush();
}

} // namespace

void printLine(std::string_view text) {
  writeLine([&](const auto &sink) { sink(text); });
}

void printLine(const Error &err) {
  writeLine([&](const auto &sink) { err.pieces(sink); });
}

std::string_view describeSystemFailure(std::uint32_t code,
                                       std::span<char, systemDescriptionRoom> room) {
  wchar_t message[1024];
  // The width mask turns the message's own line breaks into spaces.
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, code, 0, message, sizeof message / sizeof message[0], nullptr);
  while (length > 0 && (message[length - 1] == L'\r' || message[length - 1] == L'\n' ||
                        message[length - 1] == L' '))
    --length;
  if (length == 0) {
    static constexpr std::string_view unknown = "error ";
    unknown.copy(room.data(), unknown.size());
    const auto end =
        std::to_chars(room.data() + unknown.size(), room.data() + room.size(), code).ptr;
    return {room.data(), static_cast<std::size_t>(end - room.data())};
  }
  static_assert(systemDescriptionRoom >= 3 * sizeof message / sizeof message[0]);
  const std::size_t size = toWtf8({asU16(message), length}, room.data());
  for (std::size_t i = 0; i < size; ++i) // a break the message insists on
    if (room[i] == '\r' || room[i] == '\n')
      room[i] = ' ';
  return {room.data(), size};
}

Expected<FileHandle> openForReading(const char *path) {
  const std::string_view given(path);
  Buffer<char16_t> name = allocate<char16_t>(given.size() + 1);
  if (!name)
    return {noFile, Error("open", path, ERROR_NOT_ENOUGH_MEMORY)};
  const auto [length, valid] = fromWtf8(given, name.get());
  if (!valid)
    return {noFile, Error("open", path, ERROR_NO_UNICODE_TRANSLATION)};
  name[length] = u'\0';
  HANDLE handle = openByName({name.get(), length});
  if (handle == INVALID_HANDLE_VALUE)
    return {noFile, Error("open", path, GetLastError())};
  return {reinterpret_cast<FileHandle>(handle), {}};
}

void closeFile(FileHandle handle) { CloseHandle(nativeHandle(handle)); }

// From the C runtime's heap, which is set up anyway: under Wine, reads into
// memory of VirtualAlloc's own take twice as long.
char *reserveMemory(std::size_t size) { return static_cast<char *>(_aligned_malloc(size, 4096)); }

void releaseMemory(char *memory, std::size_t) { _aligned_free(memory); }
