#pragma once

#include "quote.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// Room for the longest description of a failure that a system makes as it
/// is asked for it (Windows: 1024 UTF-16 units, at most 3 bytes each in
/// UTF-8).
inline constexpr std::size_t systemDescriptionRoom = 3 * 1024;

/// The system's description of its failure `code`, as one line without its
/// line feed: in constant memory, or made in `room`. Each system's own, in
/// os_posix.cc and os_win32.cc.
std::string_view describeSystemFailure(std::uint32_t code,
                                       std::span<char, systemDescriptionRoom> room);

/// A failure value: what went wrong, or nothing when the operation it came
/// from succeeded. It holds no text of its own, only what the text is made
/// of (fixed texts, the path as the caller holds it, the system's failure
/// code), so making, copying and returning one needs no memory: a failure is
/// reported whole even where none is left. The text is formed as it is
/// printed (`printLine` in os.h), or by `text()`.
class Error {
public:
  /// No failure.
  constexpr Error() = default;

  /// The program's own failure, described by the fixed `message`: one line
  /// without its line feed, which must outlive the value (a literal).
  explicit constexpr Error(const char *message) : what_(message) {}

  /// A failure of the system's `operation` ("open", "read") on `path`, with
  /// the system's failure code `code` (errno, or a Windows error code). Its
  /// text is "<operation> <path as quotedPath shows it>: <the system's
  /// description of code>". Neither string is copied: both must outlive the
  /// value (the program's path lies in its command line).
  constexpr Error(const char *operation, const char *path, std::uint32_t code)
      : what_(operation), path_(path), code_(code) {}

  /// True when this is a failure.
  explicit operator bool() const { return what_ != nullptr; }

  /// Hands the failure's text to `sink`, a callable taking a
  /// `std::string_view`, in pieces, without the line feed; nothing when there
  /// is no failure. Needs no memory from the heap: each piece lies in the
  /// strings the value was made from, in constant memory, or (the system's
  /// description, on Windows) in a buffer that lasts for the call of `sink`.
  template <class Sink> void pieces(Sink &&sink) const {
    if (what_ == nullptr)
      return;
    sink(std::string_view(what_));
    if (path_ == nullptr)
      return;
    sink(std::string_view(" "));
    showPath(path_, sink);
    sink(std::string_view(": "));
    char room[systemDescriptionRoom];
    sink(describeSystemFailure(code_, room));
  }

  /// The failure's text, one line without its line feed; empty when there is
  /// no failure. Allocates: for tests, and for callers other than the
  /// program, which prints with `printLine` instead.
  std::string text() const;

private:
  const char *what_ = nullptr; // the message, or the operation when there is a path
  const char *path_ = nullptr; // null for the program's own failures
  std::uint32_t code_ = 0;
};

/// A result together with the failure that may have cut it short. When `err`
/// is set, `value` holds its default and is not to be used.
template <class T> struct Expected {
  T value{};
  Error err;
};
