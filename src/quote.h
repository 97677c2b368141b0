#pragma once

// How a path is shown in the program's failure lines: as given, or, when
// printing it as given could break the line, act on a terminal or mislead, in
// a quoted form.

#include "error.h"

#include <string>
#include <string_view>

/// `path` as the failure lines show it. A path of valid UTF-8 that holds no
/// control character (U+0000 to U+001F, U+007F, U+0080 to U+009F) and does not
/// begin with a double quote is returned byte for byte. Any other path is put
/// in double quotes, with `\"` and `\\` for a quote and a backslash, `\a` `\b`
/// `\t` `\n` `\v` `\f` `\r` for those controls, and a backslash and three
/// octal digits for every other control byte and every byte that is not part
/// of valid UTF-8 (an unpaired surrogate's WTF-8 form among them), as in
/// `"d\n42\n"` or `"\033[31m"`: the result is one line of valid UTF-8 without
/// control characters, and reads back to exactly the bytes of `path`.
std::string quotedPath(std::string_view path);

/// `quotedPath(path)` handed to `sink` in pieces, without memory of its own:
/// each piece lies in `path` or in constant memory.
void showPath(std::string_view path, PieceSink sink, void *context);
