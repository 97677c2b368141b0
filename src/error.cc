#include "error.h"

std::string Error::text() const {
  std::string text;
  pieces([&](std::string_view piece) { text.append(piece); });
  return text;
}
