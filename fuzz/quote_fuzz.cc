// The quoting of paths in failure lines: one line of valid UTF-8 without a
// control character, a bidirectional control or a separator, the path itself
// when it needs no quotes, and always read back to exactly the path's bytes.

#include "fuzz_check.h"
#include "quote.h"
#include "wtf8.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

/// True when `text` is valid UTF-8: WTF-8 without a surrogate's own form.
bool isUtf8(std::string_view text) {
  std::u16string units;
  if (!fromWtf8(text, units))
    return false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] >= 0xDC00 && units[i] < 0xE000)
      return false; // a low surrogate not taken by a pair below
    if (units[i] >= 0xD800 && units[i] < 0xDC00) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] >= 0xE000)
        return false;
      ++i;
    }
  }
  return true;
}

/// True when `text`, valid UTF-8, holds a C0 control, DEL, a C1 control, a
/// bidirectional control (U+202A to U+202E, U+2066 to U+2069) or a line or
/// paragraph separator (U+2028, U+2029), found by their code points.
bool hasUnsafe(std::string_view text) {
  std::u16string units;
  fromWtf8(text, units);
  for (char16_t unit : units)
    if (unit < 0x20 || (unit >= 0x7F && unit < 0xA0) || (unit >= 0x2028 && unit <= 0x202E) ||
        (unit >= 0x2066 && unit <= 0x2069))
      return true;
  return false;
}

/// The path that `shown` stands for: itself, or the bytes of its quoted form;
/// nothing when a quoted form is malformed.
std::optional<std::string> readBack(std::string_view shown) {
  if (shown.empty() || shown.front() != '"')
    return std::string(shown);
  static constexpr std::string_view letters = "abtnvfr\"\\", bytes = "\a\b\t\n\v\f\r\"\\";
  std::string path;
  for (std::size_t i = 1; i < shown.size(); ++i) {
    if (shown[i] == '"')
      return i + 1 == shown.size() ? std::optional(path) : std::nullopt;
    if (shown[i] != '\\') {
      path.push_back(shown[i]);
      continue;
    }
    if (++i == shown.size())
      return std::nullopt;
    if (auto which = letters.find(shown[i]); which != std::string_view::npos) {
      path.push_back(bytes[which]);
      continue;
    }
    if (i + 3 > shown.size())
      return std::nullopt;
    unsigned value = 0;
    for (std::size_t end = i + 3; i < end; ++i) {
      if (shown[i] < '0' || shown[i] > '7')
        return std::nullopt;
      value = value * 8 + static_cast<unsigned>(shown[i] - '0');
    }
    --i;
    if (value > 0xFF)
      return std::nullopt;
    path.push_back(static_cast<char>(value));
  }
  return std::nullopt; // no closing quote
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char *>(data), size);
  const std::string shown = quotedPath(path);
  FUZZ_CHECK(isUtf8(shown));
  FUZZ_CHECK(!hasUnsafe(shown)); // (valid UTF-8, as checked above)
  // As given exactly when nothing calls for quotes.
  const bool plain = isUtf8(path) && !hasUnsafe(path) && !path.starts_with('"');
  FUZZ_CHECK(plain == (shown == path));
  FUZZ_CHECK(readBack(shown) == std::string(path));
  return 0;
}
