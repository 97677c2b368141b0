#include "wtf8.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

/// The code units of `text`, in hex, for failure messages.
template <class Text> std::string hex(const Text &text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (auto unit : text) {
    auto value = static_cast<unsigned>(static_cast<std::make_unsigned_t<decltype(unit)>>(unit));
    for (int shift = sizeof unit * 8 - 4; shift >= 0; shift -= 4)
      out.push_back(digits[value >> shift & 0xF]);
    out.push_back(' ');
  }
  return out;
}

TEST(Wtf8Test, EachFormAtItsBoundariesGoesBothWays) {
  struct Case {
    std::u16string utf16;
    std::string wtf8;
  } cases[] = {
      {u"", ""},
      {u"\x7F", "\x7F"},
      {u"\x80", "\xC2\x80"},
      {u"\x7FF", "\xDF\xBF"},
      {u"\x800", "\xE0\xA0\x80"},
      {u"\xD7FF", "\xED\x9F\xBF"},
      {u"\xE000", "\xEE\x80\x80"},
      {u"\xFFFF", "\xEF\xBF\xBF"},
      {u"\xD800\xDC00", "\xF0\x90\x80\x80"}, // U+10000
      {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"}, // U+10FFFF
      // Unpaired surrogates, at the start, in the middle and at the end.
      {u"\xD800", "\xED\xA0\x80"},
      {u"\xDBFF", "\xED\xAF\xBF"},
      {u"\xDC00", "\xED\xB0\x80"},
      {u"\xDFFF", "\xED\xBF\xBF"},
      {u"a\xD800z", "a\xED\xA0\x80z"},
      {u"\xDC00z", "\xED\xB0\x80z"},
      {u"a\xDFFF", "a\xED\xBF\xBF"},
      // Reversed, two high ones in a row (only the second pairs), a pair
      // followed by a lone one.
      {u"\xDC00\xD800", "\xED\xB0\x80\xED\xA0\x80"},
      {u"\xD800\xD800", "\xED\xA0\x80\xED\xA0\x80"},
      {u"\xD800\xD800\xDC00", "\xED\xA0\x80\xF0\x90\x80\x80"},
      {u"\xD800\xDC00\xDC00", "\xF0\x90\x80\x80\xED\xB0\x80"},
      {u"\xDC00\xDC00", "\xED\xB0\x80\xED\xB0\x80"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(toWtf8(c.utf16), c.wtf8) << hex(c.utf16);
    // An output string used before is emptied first.
    std::u16string back = u"stale";
    EXPECT_TRUE(fromWtf8(c.wtf8, back)) << hex(c.wtf8);
    EXPECT_EQ(back, c.utf16) << hex(c.wtf8);
  }
}

TEST(Wtf8Test, MalformedBytesAreRefused) {
  struct Case {
    std::string bytes;
    std::u16string lenient; // what comes out, each malformed sequence as U+FFFD
  } cases[] = {
      // Bytes that never start a character.
      {"\x80", u"\xFFFD"},
      {"a\xBFz", u"a\xFFFDz"},
      {"\xF5\x80\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      {"\xFF", u"\xFFFD"},
      // Overlong forms, the longest of each length.
      {"\xC0\x80", u"\xFFFD\xFFFD"},
      {"\xC1\xBF", u"\xFFFD\xFFFD"},
      {"\xE0\x9F\xBF", u"\xFFFD"},
      {"\xF0\x8F\xBF\xBF", u"\xFFFD"},
      // Past U+10FFFF.
      {"\xF4\x90\x80\x80", u"\xFFFD"},
      {"\xF7\xBF\xBF\xBF", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
      // Cut short, at the end and before another character.
      {"\xC2", u"\xFFFD"},
      {"\xE0\xA0", u"\xFFFD"},
      {"\xF0\x90\x80", u"\xFFFD"},
      {"a\xF0\x90z", u"a\xFFFDz"},
      {"\xED\xA0\xED\xA0\x80", u"\xFFFD\xD800"},
      // A pair written as two surrogates: it has only its four-byte form.
      {"\xED\xA0\x80\xED\xB0\x80", u"\xD800\xFFFD"},
      {"\xED\xAF\xBF\xED\xBF\xBF", u"\xDBFF\xFFFD"},
  };
  for (const Case &c : cases) {
    std::u16string out = u"stale";
    EXPECT_FALSE(fromWtf8(c.bytes, out)) << hex(c.bytes);
    EXPECT_EQ(out, c.lenient) << hex(c.bytes);
  }
}

// Views that end before their strings do: what lies past a view's end is not
// part of it, not even the low surrogate that would pair with its last unit.
TEST(Wtf8Test, ViewsEndWhereTheySay) {
  static const char16_t units[] = u"a\xD800\xDC00\xD800\xDC00";
  static const char bytes[] = "a\xF0\x90\x80\x80";
  struct Case {
    std::u16string_view utf16;
    std::string_view wtf8;
  } cases[] = {
      {std::u16string_view(u"\xD800\xDC00", 1), "\xED\xA0\x80"},
      {std::u16string_view(units, 2), "a\xED\xA0\x80"},
      {std::u16string_view(units, 3), "a\xF0\x90\x80\x80"},
      {std::u16string_view(units, 4), "a\xF0\x90\x80\x80\xED\xA0\x80"},
      {std::u16string_view(units + 2, 1), "\xED\xB0\x80"},
      {std::u16string_view(units, 0), ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(toWtf8(c.utf16), c.wtf8) << hex(c.utf16);

  // A four-byte form cut short by its view is refused, whatever follows it.
  for (std::size_t length = 2; length < 5; ++length) {
    std::u16string out;
    EXPECT_FALSE(fromWtf8(std::string_view(bytes, length), out)) << length;
    EXPECT_EQ(out, u"a\xFFFD") << length;
  }
}

/// Code units at and around every boundary of the forms.
const std::vector<char16_t> edgeUnits = {0x00,   0x41,   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF,
                                         0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};

TEST(Wtf8Test, EveryUtf16TextGoesThereAndBackUnchanged) {
  std::mt19937 random(14);
  std::uniform_int_distribution<std::size_t> length(0, 8), edge(0, edgeUnits.size() - 1);
  std::uniform_int_distribution<unsigned> unit(0, 0xFFFF), coin(0, 1);
  for (int run = 0; run < 100000; ++run) {
    std::u16string text;
    for (std::size_t n = length(random); n > 0; --n)
      text.push_back(coin(random) ? edgeUnits[edge(random)] : static_cast<char16_t>(unit(random)));
    std::u16string back;
    ASSERT_TRUE(fromWtf8(toWtf8(text), back)) << hex(text);
    ASSERT_EQ(back, text) << hex(text);
  }
}

TEST(Wtf8Test, EveryByteStringIsRefusedOrGoesBackToItself) {
  // Strings of pieces that each may or may not be a character's whole form:
  // single bytes, and the forms of edge units and pairs, whole or cut short.
  std::mt19937 random(14);
  std::uniform_int_distribution<std::size_t> pieces(0, 4), edge(0, edgeUnits.size() - 1);
  std::uniform_int_distribution<unsigned> byte(0, 0xFF), kind(0, 3);
  int accepted = 0, refused = 0;
  for (int run = 0; run < 100000; ++run) {
    std::string bytes;
    for (std::size_t n = pieces(random); n > 0; --n) {
      std::u16string units(1, edgeUnits[edge(random)]);
      if (kind(random) == 0)
        units.push_back(edgeUnits[edge(random)]);
      std::string form = toWtf8(units);
      switch (kind(random)) {
      case 0:
        bytes.push_back(static_cast<char>(byte(random)));
        break;
      case 1:
        bytes += form.substr(0, form.size() - 1);
        break;
      default:
        bytes += form;
      }
    }
    std::u16string out;
    if (fromWtf8(bytes, out)) {
      ++accepted;
      ASSERT_EQ(toWtf8(out), bytes) << hex(bytes);
    } else {
      ++refused;
    }
  }
  // Both answers are common, so the property was tried on each.
  EXPECT_GT(accepted, 10000);
  EXPECT_GT(refused, 10000);
}

TEST(Wtf8Test, EveryStringOfUpToTwoBytesIsRefusedOrGoesBackToItself) {
  for (unsigned first = 0; first < 0x100; ++first) {
    for (unsigned second = 0; second <= 0x100; ++second) {
      std::string bytes(1, static_cast<char>(first));
      if (second < 0x100)
        bytes.push_back(static_cast<char>(second));
      std::u16string out;
      if (fromWtf8(bytes, out)) {
        ASSERT_EQ(toWtf8(out), bytes) << hex(bytes);
      }
    }
  }
}

} // namespace
