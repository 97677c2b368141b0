#include "digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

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

} // namespace
