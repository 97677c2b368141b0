#pragma once

// WTF-8: UTF-8 that can also hold an unpaired UTF-16 surrogate, so that every
// Windows name, valid UTF-16 or not, is kept exactly in a byte string.

#include <cstddef>
#include <string>
#include <string_view>

/// `text` as WTF-8. A surrogate pair becomes the four-byte form of its
/// character; an unpaired surrogate becomes its own three-byte form.
std::string toWtf8(std::u16string_view text);

/// `toWtf8(text)` written to `out`, which has room for `3 * text.size()`
/// bytes; returns the bytes written. Needs no memory of its own.
std::size_t toWtf8(std::u16string_view text, char *out);

/// Converts the WTF-8 `text` back to UTF-16 into `out`, and returns false when
/// `text` is not WTF-8: then each malformed sequence becomes U+FFFD in `out`.
/// A high surrogate's three-byte form followed by a low surrogate's is not
/// WTF-8 (the pair has only its four-byte form), so every `text` accepted here
/// is exactly what `toWtf8` makes of `out`.
bool fromWtf8(std::string_view text, std::u16string &out);

/// `fromWtf8(text, ...)` written to `out`, which has room for `text.size()`
/// units; returns the units written and whether `text` is WTF-8. Needs no
/// memory of its own.
struct Utf16Written {
  std::size_t size;
  bool valid;
};
Utf16Written fromWtf8(std::string_view text, char16_t *out);
