// The long-path choice: a path that goes to the system as given is short or
// already in an unlimited form; a long full path becomes a \\?\ path that
// keeps the whole of it and is itself kept as given.

#include "fuzz_check.h"
#include "long_path.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isUnlimited(std::u16string_view path) {
  return startsWith(path, u"\\\\?\\") || startsWith(path, u"\\??\\");
}

/// The input's 16-bit units, made more likely to hit the forms: each byte
/// below 8 stands for a piece of a path, any other for itself.
std::u16string unitsOf(const std::uint8_t *data, std::size_t size) {
  static const std::u16string_view pieces[] = {u"\\",     u"/",       u"C:",    u"\\\\?\\",
                                               u"\\??\\", u"\\\\.\\", u"UNC\\", u".."};
  std::u16string text;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 8)
      text += pieces[data[i]];
    else if (data[i] == 8 && i + 1 < size) // a run of letters, to reach the limit
      text.append(data[++i], u'a');
    else
      text.push_back(data[i]);
  }
  return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The path, then the full path the system makes of it, split at a 0xFF.
  const auto *split = static_cast<const std::uint8_t *>(std::memchr(data, 0xFF, size));
  const std::size_t pathSize = split ? static_cast<std::size_t>(split - data) : size;
  const std::u16string path = unitsOf(data, pathSize);
  const std::u16string full =
      split ? unitsOf(split + 1, size - pathSize - 1) : std::u16string(path);

  // Nothing of 260 units or more goes as given unless its form has no limit,
  // and such a form always goes as given.
  if (keepsItsForm(path))
    FUZZ_CHECK(path.size() < 260 || isUnlimited(path));
  if (isUnlimited(path))
    FUZZ_CHECK(keepsItsForm(path));

  const std::u16string name = longPathName(path, full);
  if (full.size() < 260) {
    FUZZ_CHECK(name == path);
  } else {
    // Unlimited, holding all of the full path past its own prefix, and
    // itself taken as given.
    FUZZ_CHECK(startsWith(name, u"\\\\?\\"));
    FUZZ_CHECK(name.size() >= full.size());
    FUZZ_CHECK(std::u16string_view(name).ends_with(std::u16string_view(full).substr(4)));
    FUZZ_CHECK(keepsItsForm(name));
    FUZZ_CHECK(longPathName(name, name) == name);
  }
  return 0;
}
