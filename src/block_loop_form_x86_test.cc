#include "block_loop_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace {

std::string_view formName(BlockLoopForm form) {
  switch (form) {
  case BlockLoopForm::avx512f:
    return "avx512f";
  case BlockLoopForm::avx2:
    return "avx2";
  case BlockLoopForm::plain:
    break;
  }
  return "plain";
}

// The block loop has a form for processors with AVX-512, one for those with
// AVX2 and one for every other; a count past a file's first chunk runs the
// one that blockLoopForm picks. CTest runs the file tests on each: here, and
// under qemu-x86_64 with a processor that lacks AVX-512
// (FILELEN_BLOCK_LOOP_FORM=avx2) and one that lacks AVX2 too (plain). This
// fails where the form picked is not the one the run is for.
TEST(BlockLoopFormTest, IsTheOneTheRunIsFor) {
  const std::string_view form = formName(blockLoopForm());
  EXPECT_EQ(formName(blockLoopForm()), form) << "asked again";
  const char *wanted = std::getenv("FILELEN_BLOCK_LOOP_FORM");
  if (wanted == nullptr) {
    if (form != "avx512f")
      GTEST_SKIP()
          << "the block loop's " << form
          << " form runs here: the processor or its system lacks AVX-512, whose form is not run";
    return;
  }
  if (std::string_view(wanted).starts_with("skip: "))
    GTEST_SKIP() << wanted + 6;
  EXPECT_EQ(form, wanted);
}

} // namespace
