#include "quote.h"

#include <gtest/gtest.h>

#include <string>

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
      "\xE2\x80\xAE",         // U+202E, a right-to-left override: not a control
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

} // namespace
