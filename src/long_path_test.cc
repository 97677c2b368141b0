#include "long_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// `prefix` followed by as many 'a' as make it `length` units long.
std::u16string ofLength(const std::u16string &prefix, std::size_t length) {
  return prefix + std::u16string(length - prefix.size(), u'a');
}

std::string shown(const std::u16string &path) {
  std::string out;
  for (char16_t c : path)
    out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out.size() > 40 ? out.substr(0, 20) + "..." + std::to_string(path.size()) : out;
}

TEST(LongPathTest, WhichPathsGoToTheSystemAsGiven) {
  struct Case {
    std::u16string path;
    bool kept;
  } cases[] = {
      // Relative forms, and forms whose meaning depends on the current
      // directory or drive, are made full first.
      {u"f", false},
      {u"dir\\f", false},
      {u"..\\f", false},
      {u"f.", false},
      {u"NUL", false},
      {u"C:f", false},
      {u"\\dir\\f", false},
      {u"", false},
      // Absolute ones are kept while they are short.
      {u"C:\\dir\\f", true},
      {u"c:/dir/f", true},
      {u"\\\\server\\share\\f", true},
      {u"//server/share/f", true},
      {u"\\\\.\\pipe\\name", true},
      // Windows' limit is 260 units, whatever the program calls it.
      {ofLength(u"C:\\", 259), true},
      {ofLength(u"C:\\", 260), false},
      {ofLength(u"\\\\server\\share\\", 259), true},
      {ofLength(u"\\\\server\\share\\", 260), false},
      {ofLength(u"\\\\.\\pipe\\", 259), true},
      {ofLength(u"\\\\.\\pipe\\", 260), false},
      {ofLength(u"a\\", 260), false},
      // The forms without a length limit are always kept: made full, the NT
      // form would become C:\??\C:\...
      {u"\\\\?\\C:\\f", true},
      {ofLength(u"\\\\?\\C:\\", 2 * maxPath), true},
      {u"\\??\\C:\\f", true},
      {ofLength(u"\\??\\C:\\", 259), true},
      {ofLength(u"\\??\\C:\\", 260), true},
      {ofLength(u"\\??\\C:\\", 2 * maxPath), true},
      {ofLength(u"\\??\\UNC\\server\\share\\", 300), true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(keepsItsForm(c.path), c.kept) << shown(c.path);
}

TEST(LongPathTest, LongFullPathsTakeTheirUnlimitedForm) {
  const std::u16string tail = ofLength(u"", maxPath);
  struct Case {
    std::u16string path;
    std::u16string full;
    std::u16string name;
  } cases[] = {
      // Full paths below the limit leave the path as given.
      {u"f.", u"C:\\dir\\f", u"f."},
      {u"C:f", u"C:\\cwd\\f", u"C:f"},
      {u"NUL", u"\\\\.\\NUL", u"NUL"},
      {u"rel", ofLength(u"C:\\", 259), u"rel"},
      {ofLength(u"C:\\", 259), ofLength(u"C:\\", 259), ofLength(u"C:\\", 259)},
      {u"\\\\server\\share\\f", ofLength(u"\\\\server\\share\\", 259), u"\\\\server\\share\\f"},
      // At the limit of 260 units and over it, each form of full path gets
      // its own prefix.
      {u"rel", ofLength(u"C:\\", 260), u"\\\\?\\" + ofLength(u"C:\\", 260)},
      {ofLength(u"C:\\", 260), ofLength(u"C:\\", 260), u"\\\\?\\" + ofLength(u"C:\\", 260)},
      {u"\\\\server\\share\\f", ofLength(u"\\\\server\\share\\", 260),
       u"\\\\?\\UNC\\server\\share\\" + ofLength(u"", 260 - 15)},
      {u"rel", u"C:\\" + tail, u"\\\\?\\C:\\" + tail},
      {u"rel", u"\\\\server\\share\\" + tail, u"\\\\?\\UNC\\server\\share\\" + tail},
      {u"rel", u"\\\\.\\C:\\" + tail, u"\\\\?\\C:\\" + tail},
      {u"rel", u"\\\\?\\C:\\" + tail, u"\\\\?\\C:\\" + tail},
  };
  for (const Case &c : cases)
    EXPECT_EQ(longPathName(c.path, c.full), c.name) << shown(c.path) << " " << shown(c.full);
}

} // namespace
