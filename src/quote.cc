#include "quote.h"

#include <array>
#include <cstddef>

namespace quoting {

std::size_t characterLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  // The range of the second byte, which rules out overlong forms, surrogates
  // and code points past U+10FFFF; later bytes are 0x80 to 0xBF.
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  return length;
}

// A C1 control is U+0080 to U+009F, whose UTF-8 form is 0xC2 0x80 to 0xC2
// 0x9F. The separators and the embeddings and overrides, U+2028 to U+202E,
// are 0xE2 0x80 0xA8 to 0xE2 0x80 0xAE; the isolates, U+2066 to U+2069, are
// 0xE2 0x81 0xA6 to 0xE2 0x81 0xA9.
bool isUnsafe(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x20 || lead == 0x7F)
    return true;
  if (lead == 0xC2)
    return byte(1) < 0xA0;
  if (lead != 0xE2)
    return false;
  return (byte(1) == 0x80 && byte(2) >= 0xA8 && byte(2) <= 0xAE) ||
         (byte(1) == 0x81 && byte(2) >= 0xA6 && byte(2) <= 0xA9);
}

bool needsQuotes(std::string_view path) {
  if (!path.empty() && path.front() == '"')
    return true;
  for (std::string_view rest = path; !rest.empty();) {
    const std::size_t length = characterLength(rest);
    if (length == 0 || isUnsafe(rest))
      return true;
    rest.remove_prefix(length);
  }
  return false;
}

namespace {

/// The octal escape of every byte: "\000" to "\377", four characters each.
constexpr auto octalEscapes = [] {
  std::array<char, 256 * 4> table{};
  for (std::size_t byte = 0; byte < 256; ++byte) {
    table[byte * 4] = '\\';
    table[byte * 4 + 1] = static_cast<char>('0' + (byte >> 6));
    table[byte * 4 + 2] = static_cast<char>('0' + (byte >> 3 & 7));
    table[byte * 4 + 3] = static_cast<char>('0' + (byte & 7));
  }
  return table;
}();

} // namespace

std::string_view octal(char byte) {
  return {octalEscapes.data() + static_cast<unsigned char>(byte) * 4, 4};
}

std::string_view escapeOf(std::string_view rest, std::size_t length) {
  static constexpr std::string_view named = "\a\b\t\n\v\f\r\"\\",
                                    escapes = "\\a\\b\\t\\n\\v\\f\\r\\\"\\\\";
  const std::size_t which = length == 1 ? named.find(rest[0]) : std::string_view::npos;
  if (which != std::string_view::npos)
    return {escapes.data() + which * 2, 2};
  if (length == 0 || isUnsafe(rest))
    return octal(rest[0]);
  return {};
}

} // namespace quoting
