#include "quote.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(QuoteTest, PathsThatNeedNoQuotesAreShownAsGiven) {
  const std::string cases[] = {
      "",
      "f300",
      "a b",
      "dir/sub/f.txt",
      "C:\\dir\\f",
      "naïve ✓.txt",
      "\xF0\x9F\x98\x80",     // U+1F600, four bytes
      "\xC2\xA0",             // U+00A0, just past the C1 controls
      "\xE2\x80\x8F",         // U+200F, a right-to-left mark: it reorders nothing
      "\xED\x9F\xBF",         // U+D7FF, just below the surrogates
      "\xEE\x80\x80",         // U+E000, just past them
      "\xF4\x8F\xBF\xBF",     // U+10FFFF, the last character
      "\xF1\x80\x80\x80",     // U+40000, between the first and last leads
      "\xF3\xBF\xBF\xBF",     // U+FFFFF
      "a\"b",                 // a quote that does not open the line
      "back\\slash",          // a backslash alone
      "~!@#$%^&*()_+{}|:<>?", // printable ASCII
  };
  for (const std::string &path : cases)
    EXPECT_EQ(quotedPath(path), path) << testing::PrintToString(path);
}

TEST(QuoteTest, ControlsInvalidBytesAndALeadingQuoteAreQuoted) {
  struct Case {
    std::string path;
    std::string shown;
  } cases[] = {
      // Line breaks would end the failure line early, or overwrite it.
      {"d\n42\n", R"("d\n42\n")"},
      {"a\rb", R"("a\rb")"},
      {"\r\n", R"("\r\n")"},
      // An escape sequence would act on the terminal that shows it.
      {"\x1B[31mred\x1B[0m", R"("\033[31mred\033[0m")"},
      {"\x1B]0;title\a", R"("\033]0;title\a")"},
      // The other C0 controls, DEL.
      {"tab\there", R"("tab\there")"},
      {"\b\v\f", R"("\b\v\f")"},
      {std::string("\0", 1), R"("\000")"},
      {"\x01\x1F", R"("\001\037")"},
      {"\x7F", R"("\177")"},
      // C1 controls in UTF-8: NEL (a line break for some) and CSI.
      {"a\xC2\x85z", R"("a\302\205z")"},
      {"\xC2\x9B"
       "31m",
       R"("\302\23331m")"},
      {"\xC2\x80", R"("\302\200")"},
      {"\xC2\x9F", R"("\302\237")"},
      // A right-to-left override would show "gpj.exe" as "exe.jpg"; the
      // bidirectional controls and separators are each byte in octal.
      {"\xE2\x80\xAEgpj.exe", R"("\342\200\256gpj.exe")"},
      {"a\xE2\x81\xA7"
       "b\xE2\x81\xA9",
       R"("a\342\201\247b\342\201\251")"},
      {"line\xE2\x80\xA8two", R"("line\342\200\250two")"},
      {"\xE2\x80\xA9\n", R"("\342\200\251\n")"},
      // A quote and a backslash in a quoted path are escaped.
      {"say \"hi\"\n", R"("say \"hi\"\n")"},
      {"C:\\dir\\\t", R"("C:\\dir\\\t")"},
      // A path that begins with a quote would look quoted.
      {"\"", R"("\"")"},
      {"\"d\\n\"", R"("\"d\\n\"")"},
      // Valid multibyte characters stay as they are beside what is escaped.
      {"naïve\n✓", "\"naïve\\n✓\""},
      // Bytes that are not UTF-8: stray, cut short, overlong, past U+10FFFF.
      {"\x80", R"("\200")"},
      {"\x9B[31m", R"("\233[31m")"},
      {"caf\xE9", R"("caf\351")"},
      {"\xFF\xFE", R"("\377\376")"},
      {"\xC2", R"("\302")"},
      {"\xE2\x9C", R"("\342\234")"},
      {"\xE2\x9Cz", R"("\342\234z")"},
      {"\xF0\x9F\x98", R"("\360\237\230")"},
      {"\xE2\x9C\xC3\xA9", "\"\\342\\234é\""}, // cut short by a whole character
      {"\xC0\x8A", R"("\300\212")"},
      {"\xE0\x9F\xBF", R"("\340\237\277")"},
      {"\xF0\x8F\xBF\xBF", R"("\360\217\277\277")"},
      {"\xF4\x90\x80\x80", R"("\364\220\200\200")"},
      {"\xF5\x80\x80\x80", R"("\365\200\200\200")"},
      // An unpaired surrogate's WTF-8 form, as a Windows name can hold.
      {"s\xED\xA0\x80.txt", R"("s\355\240\200.txt")"},
      {"\xED\xBF\xBF", R"("\355\277\277")"},
      // A pair's own four-byte form is UTF-8: with a control beside it, kept.
      {"\xF0\x90\x80\x80\n", "\"\xF0\x90\x80\x80\\n\""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(quotedPath(c.path), c.shown) << testing::PrintToString(c.path);
}

/// The UTF-8 form of the code point `c`, also of those UTF-8 has no form for
/// (surrogates, past U+10FFFF): the bytes the usual encoding gives them.
std::string encode(char32_t c) {
  std::string out;
  auto byte = [&](char32_t bits) { out.push_back(static_cast<char>(bits)); };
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

/// `before`, each byte of `bytes` as a backslash and three octal digits, and
/// `after`, in double quotes.
std::string quotedInOctal(const std::string &before, const std::string &bytes,
                          const std::string &after = "") {
  std::string out = "\"";
  out += before;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + (byte >> 3 & 7));
    out += static_cast<char>('0' + (byte & 7));
  }
  out += after;
  out += '"';
  return out;
}

// Every boundary of the UTF-8 forms, where a lead byte's range or the range
// of the byte after it changes, and of the characters that are escaped, and
// the characters beside each.
TEST(QuoteTest, CharactersAtEveryBoundaryOfTheUtf8Forms) {
  struct Case {
    char32_t c;
    bool plain; // shown as it is; else each byte in octal
  } cases[] = {
      // One byte to two; the C1 controls (C2 80 to C2 9F).
      {0x7E, true},
      {0x7F, false},
      {0x80, false},
      {0x9F, false},
      {0xA0, true},
      {0xFF, true},
      // Two bytes to three (DF, E0, whose second byte starts at A0).
      {0x7FF, true},
      {0x800, true},
      {0xFFF, true},
      {0x1000, true},
      // Devanagari, Thai (E0 A4, E0 B8), and the leads E1 to EC.
      {0x905, true},
      {0xE01, true},
      // The separators, the bidirectional embeddings and overrides (U+2028 to
      // U+202E) and isolates (U+2066 to U+2069), and the characters beside them.
      {0x2027, true},
      {0x2028, false},
      {0x2029, false},
      {0x202A, false},
      {0x202D, false},
      {0x202E, false},
      {0x202F, true},
      {0x2065, true},
      {0x2066, false},
      {0x2069, false},
      {0x206A, true},
      {0xCFFF, true},
      // ED, whose second byte ends at 9F, and the surrogates past it.
      {0xD000, true},
      {0xD7FF, true},
      {0xD800, false},
      {0xDBFF, false},
      {0xDC00, false},
      {0xDFFF, false},
      // EE to EF: fullwidth forms, the replacement character.
      {0xE000, true},
      {0xFF21, true},
      {0xFFFD, true},
      {0xFFFF, true},
      // Four bytes: F0 (second byte from 90), F1 to F3, F4 (to 8F), past it.
      {0x10000, true},
      {0x3FFFF, true},
      {0x40000, true},
      {0xFFFFF, true},
      {0x100000, true},
      {0x10FFFF, true},
      {0x110000, false},
      {0x13FFFF, false},
      {0x140000, false},
      {0x1FFFFF, false},
  };
  for (const Case &c : cases) {
    const std::string character = encode(c.c);
    for (const auto &[before, after] : {std::pair{"", ""}, {"a", "z"}}) {
      const std::string path = before + character + after;
      const std::string shown = c.plain ? path : quotedInOctal(before, character, after);
      EXPECT_EQ(quotedPath(path), shown) << std::hex << "U+" << static_cast<unsigned long>(c.c);
    }
  }
  // Overlong forms of U+0000, U+007F, U+07FF and U+FFFF: each byte in octal.
  for (const std::string path : {"\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF"})
    EXPECT_EQ(quotedPath(path), quotedInOctal("", path)) << testing::PrintToString(path);
}

} // namespace
