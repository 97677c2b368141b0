#include "error.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failure's text is what its pieces make; no failure has none, and no
// pieces.
TEST(ErrorTest, TextIsMadeOfItsPieces) {
  const struct {
    const char *name;
    Error err;
    bool failed;
    std::string text;
  } cases[] = {
      {"no failure", Error(), false, ""},
      {"a message of its own", Error("no room"), true, "no room"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(static_cast<bool>(c.err), c.failed) << c.name;
    EXPECT_EQ(c.err.text(), c.text) << c.name;
    std::vector<std::string> pieces;
    c.err.pieces([&](std::string_view piece) { pieces.emplace_back(piece); });
    EXPECT_EQ(pieces.empty(), !c.failed) << c.name;
  }
}

} // namespace
