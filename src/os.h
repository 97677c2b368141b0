#pragma once

// The program's whole contact with the operating system: the command line,
// opening, reading and closing a file (for `File`), the system's descriptions
// of its failures (`describeSystemFailure`, declared with the failure values
// in error.h), memory for a read-ahead, and standard output. Each system has
// its own implementation file beside this one. On POSIX systems nothing here
// allocates memory on the heap. On Windows the C runtime's heap gives the
// name an open passes the system (UTF-16, and its long form), a line as it
// is gathered for its one write, and the read-ahead; where it has none left,
// the open fails softly (ERROR_NOT_ENOUGH_MEMORY, reported as any failure
// is), the line goes in pieces through a buffer of its own, and the file is
// read without a read-ahead. Either way the program ends well, with a line
// of its outcome, under any memory limit that it starts under.

#include "error.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

/// Prepares the process and returns its first command-line argument as UTF-8
/// (on Windows WTF-8, which keeps every name exactly), or null when there is
/// none. On POSIX systems that is the argument itself, where the command line
/// holds it; on Windows it is converted into memory set aside when the
/// program is loaded. The other arguments are never copied, so however many
/// there are, they cost no memory. After it, a write to standard output that
/// cannot be delivered (a closed pipe, a file over the size limit) fails
/// quietly instead of ending the process. Called once, at the top of `main`.
const char *startUp(int argc, char **argv);

/// Writes `text` and a line feed to standard output in one write request.
/// When standard output cannot take the line yet (a full non-blocking pipe)
/// it waits until it can, so the line arrives whole; any other failure to
/// write is ignored.
void printLine(std::string_view text);

/// Writes the text of `err` and a line feed as `printLine(text)` does, made
/// from its pieces as it is written.
void printLine(const Error &err);

/// A file as the system knows it: a file descriptor, or a Windows HANDLE.
using FileHandle = std::intptr_t;

/// What no open file is: -1 as a descriptor, INVALID_HANDLE_VALUE on Windows.
inline constexpr FileHandle noFile = -1;

/// Opens the existing file at `path` for reading only: it is never created,
/// truncated or written. On failure the text is "open <path>: <the system's
/// description of the failure>".
Expected<FileHandle> openForReading(const char *path);

/// Reads up to `size` bytes of `handle`, opened from `path`, into `into`,
/// and returns how many it delivered: 0 only at the end of the file. On
/// failure the text is "read <path>: <the system's description>".
Expected<std::size_t> readSome(FileHandle handle, char *into, std::size_t size, const char *path);

/// Closes `handle`; a failure to close is ignored.
void closeFile(FileHandle handle);

/// Sets aside `size` bytes of memory, starting at a page boundary; null when
/// it cannot be had, under a data or address-space limit. On POSIX systems it
/// comes straight from the system, not from the C library's heap, which a
/// static program would otherwise set up for it alone.
char *reserveMemory(std::size_t size);

/// Gives back the `size` bytes at `memory` that `reserveMemory` set aside.
void releaseMemory(char *memory, std::size_t size);
