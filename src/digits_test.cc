#include "digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string digitsOf(std::int64_t length) {
  char room[lengthDigitsRoom];
  return std::string(lengthDigits(length, room));
}

// Every count of digits a length can have, at both of its ends: 10^k - 1
// (k nines) and 10^k (a one and k zeros), up to the largest length there is.
TEST(LengthDigitsTest, EveryCountOfDigitsUpToTheLargestLength) {
  EXPECT_EQ(digitsOf(0), "0");
  EXPECT_EQ(digitsOf(1), "1");
  std::int64_t power = 1;
  for (std::size_t zeros = 1; zeros <= 18; ++zeros) {
    power *= 10; // 10^zeros: made before it is used, never past 10^18
    // Not "1" + std::string(zeros, '0'): its inlined insert makes GCC 12
    // for mingw-w64 warn of an overlapping copy (-Wrestrict) that never is.
    std::string onePlusZeros(zeros + 1, '0');
    onePlusZeros.front() = '1';
    EXPECT_EQ(digitsOf(power - 1), std::string(zeros, '9'));
    EXPECT_EQ(digitsOf(power), onePlusZeros);
  }
  EXPECT_EQ(digitsOf(std::numeric_limits<std::int64_t>::max()), "9223372036854775807");
}

// The digits against the standard library's, across the 32-bit boundary,
// where the arithmetic changes, and for lengths of every bit length.
TEST(LengthDigitsTest, AgreeWithTheStandardLibrary) {
  std::vector<std::int64_t> lengths;
  for (std::int64_t boundary : {std::int64_t{1} << 32, std::int64_t{10} << 32})
    for (std::int64_t offset = -12; offset <= 12; ++offset)
      lengths.push_back(boundary + offset);
  std::uint64_t state = 1; // a fixed sequence: the same lengths every run
  for (int bits = 1; bits <= 63; ++bits)
    for (int i = 0; i < 50; ++i) {
      state = state * 6364136223846793005u + 1442695040888963407u;
      lengths.push_back(static_cast<std::int64_t>(state >> (64 - bits)));
    }
  for (std::int64_t length : lengths)
    EXPECT_EQ(digitsOf(length), std::to_string(length));
}

} // namespace
