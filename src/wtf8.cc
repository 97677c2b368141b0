#include "wtf8.h"

namespace {

bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }

/// Writes the UTF-8 form of `c` at `out`; returns where it ends.
char *appendUtf8(char *out, char32_t c) {
  auto byte = [&](char32_t bits) { *out++ = static_cast<char>(bits); };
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
  return out;
}

/// Writes the UTF-16 form of `c` at `out`; returns where it ends.
char16_t *appendUtf16(char16_t *out, char32_t c) {
  if (c >= 0x10000) {
    *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
    *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  } else {
    *out++ = static_cast<char16_t>(c);
  }
  return out;
}

} // namespace

std::size_t toWtf8(std::u16string_view text, char *out) {
  char *const start = out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    out = appendUtf8(out, c);
  }
  return static_cast<std::size_t>(out - start);
}

std::string toWtf8(std::u16string_view text) {
  std::string out(3 * text.size(), '\0');
  out.resize(toWtf8(text, out.data()));
  return out;
}

Utf16Written fromWtf8(std::string_view text, char16_t *out) {
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  char16_t *const start = out;
  bool valid = true;
  bool afterHigh = false; // the last character was a high surrogate's own form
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
    if (length == 0 || taken < length || c < least[length] || c > 0x10FFFF ||
        (afterHigh && isLowSurrogate(c))) {
      valid = false;
      c = 0xFFFD;
    }
    afterHigh = isHighSurrogate(c);
    out = appendUtf16(out, c);
  }
  return {static_cast<std::size_t>(out - start), valid};
}

bool fromWtf8(std::string_view text, std::u16string &out) {
  out.assign(text.size(), u'\0');
  const auto [size, valid] = fromWtf8(text, out.data());
  out.resize(size);
  return valid;
}
