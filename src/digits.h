#pragma once

// How a length is printed: its decimal digits, made without memory of their
// own beyond a buffer of the caller's.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

/// Room for the digits of every length a file can have, up to 2^63 - 1
/// (9223372036854775807): 19 digits.
inline constexpr std::size_t lengthDigitsRoom = 19;

/// The decimal digits of `length` (0 or more), made in `room`: no sign, no
/// leading zeros or spaces, no grouping.
inline std::string_view lengthDigits(std::int64_t length, std::span<char, lengthDigitsRoom> room) {
  char *end = room.data() + room.size();
  char *first = end;
  // From the last digit back; once what is left fits in 32 bits, in 32-bit
  // arithmetic, which a 32-bit processor divides inline rather than by a call
  // into the compiler's library.
  auto value = static_cast<std::uint64_t>(length);
  for (; value > std::numeric_limits<std::uint32_t>::max(); value /= 10)
    *--first = static_cast<char>('0' + value % 10);
  auto rest = static_cast<std::uint32_t>(value);
  do {
    *--first = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  return {first, static_cast<std::size_t>(end - first)};
}
