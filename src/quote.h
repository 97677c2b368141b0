#pragma once

// How a path is shown in the program's failure lines: as given, or, when
// printing it as given could break the line, act on a terminal or mislead, in
// a quoted form.

#include <cstddef>
#include <string>
#include <string_view>

/// `path` as the failure lines show it. A path of valid UTF-8 that holds no
/// control character (U+0000 to U+001F, U+007F, U+0080 to U+009F), no
/// bidirectional control (U+202A to U+202E, U+2066 to U+2069), no line or
/// paragraph separator (U+2028, U+2029) and does not begin with a double quote
/// is returned byte for byte. Any other path is put in double quotes, with
/// `\"` and `\\` for a quote and a backslash, `\a` `\b` `\t` `\n` `\v` `\f` `\r`
/// for those controls, and a backslash and three octal digits for every byte
/// of every other of those characters and every byte that is not part of
/// valid UTF-8 (an unpaired surrogate's WTF-8 form among them), as in
/// `"d\n42\n"`, `"\033[31m"` or `"\342\200\256txt"` (U+202E, a right-to-left
/// override): the result is one line of valid UTF-8 without any of them, whose
/// characters read in the order of the path's, and reads back to exactly the
/// bytes of `path`.
std::string quotedPath(std::string_view path);

/// What `showPath` is made of.
namespace quoting {

/// The length of the valid UTF-8 character at the start of `text`, or 0 when
/// `text` does not start with one (a stray, overlong, cut-short or surrogate
/// form, or one past U+10FFFF).
std::size_t characterLength(std::string_view text);

/// True when the valid UTF-8 character at the start of `text` is not shown as
/// it is: one that acts on a terminal (C0, DEL, a C1 control), reorders what
/// follows it (a bidirectional embedding, override or isolate) or breaks the
/// line (a line or paragraph separator).
bool isUnsafe(std::string_view text);

/// True when `path` is not shown as it is.
bool needsQuotes(std::string_view path);

/// The escape that stands for the character at the start of `rest`, whose
/// valid UTF-8 form is `length` bytes long (0: not valid, and only its first
/// byte is taken), or nothing when it is shown as it is. The escape of a
/// character of more than one byte is its first byte's: each byte after it
/// follows as `octal`.
std::string_view escapeOf(std::string_view rest, std::size_t length);

/// The octal escape of `byte`, "\000" to "\377", in constant memory.
std::string_view octal(char byte);

} // namespace quoting

/// `quotedPath(path)` handed to `sink`, a callable taking a
/// `std::string_view`, in pieces, without memory of its own: each piece lies
/// in `path` or in constant memory.
template <class Sink> void showPath(std::string_view path, Sink &&sink) {
  using namespace quoting;
  if (!needsQuotes(path)) {
    sink(path);
    return;
  }
  sink(std::string_view("\""));
  const char *shown = path.data(); // where the characters shown as they are begin
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t length = characterLength(rest);
    const std::string_view escape = escapeOf(rest, length);
    const std::size_t size = length == 0 ? 1 : length;
    if (!escape.empty()) {
      sink(std::string_view(shown, static_cast<std::size_t>(rest.data() - shown)));
      sink(escape);
      for (std::size_t i = 1; i < length; ++i) // every byte of the character in octal
        sink(octal(rest[i]));
      shown = rest.data() + size;
    }
    rest.remove_prefix(size);
  }
  sink(std::string_view(shown, static_cast<std::size_t>(path.data() + path.size() - shown)));
  sink(std::string_view("\""));
}
