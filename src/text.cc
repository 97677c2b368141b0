// The texts of failures and paths as strings, for the tests and for callers
// other than the program, which writes them from their pieces instead. Kept
// apart so that the program links no string and no memory from the heap, nor
// the C++ runtime's exception handling that comes with them.

#include "error.h"
#include "quote.h"

std::string Error::text() const {
  std::string text;
  pieces([&](std::string_view piece) { text.append(piece); });
  return text;
}

std::string quotedPath(std::string_view path) {
  std::string out;
  showPath(path, [&](std::string_view piece) { out.append(piece); });
  return out;
}
