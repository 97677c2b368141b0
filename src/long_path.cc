#include "long_path.h"

namespace {

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool startsWith(std::u16string_view text, std::u16string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

} // namespace

bool keepsItsForm(std::u16string_view path) {
  const bool absolute = (path.size() >= 3 && path[1] == u':' && isSeparator(path[2])) ||
                        (path.size() >= 2 && isSeparator(path[0]) && isSeparator(path[1]));
  return (absolute && path.size() < maxPath) || startsWith(path, u"\\\\?\\") ||
         startsWith(path, u"\\??\\");
}

LongPathParts longPathParts(std::u16string_view path, std::u16string_view full) {
  if (full.size() < maxPath)
    return {{}, path};
  if (startsWith(full, u"\\\\.\\"))
    return {u"\\\\?\\", full.substr(4)};
  if (startsWith(full, u"\\\\?\\"))
    return {{}, full};
  if (startsWith(full, u"\\\\"))
    return {u"\\\\?\\UNC\\", full.substr(2)};
  return {u"\\\\?\\", full};
}

std::u16string longPathName(std::u16string_view path, std::u16string_view full) {
  const auto [prefix, rest] = longPathParts(path, full);
  return std::u16string(prefix) + std::u16string(rest);
}
