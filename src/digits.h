#pragma once

// How a length is printed: its decimal digits, made without memory of their
// own beyond a buffer of the caller's.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

/// Room for the digits of every length a file can have, up to 2^63 - 1
/// (9223372036854775807): 19 digits.
inline constexpr std::size_t lengthDigitsRoom = 19;

/// The decimal digits of `length` (0 or more), made in `room`: no sign, no
/// leading zeros or spaces, no grouping.
inline std::string_view lengthDigits(std::int64_t length, std::span<char, lengthDigitsRoom> room) {
  const char *end = std::to_chars(room.data(), room.data() + room.size(), length).ptr;
  return {room.data(), static_cast<std::size_t>(end - room.data())};
}
