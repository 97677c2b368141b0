#include "block_loop_form.h"

#include <gtest/gtest.h>

namespace {

// CPUID leaf 1 ECX: OSXSAVE, AVX; leaf 7 EBX: AVX2, AVX512F; XCR0: the states
// of SSE, AVX's upper halves, and AVX-512's opmask and upper registers.
constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28, avx2 = 1u << 5, avx512f = 1u << 16;
constexpr std::uint64_t sse = 0x2, ymm = 0x4, zmm = 0xe0;

// A processor's having a form's instructions is not enough: the system must
// have turned on XGETBV (OSXSAVE) and save every register the form uses.
TEST(BlockLoopFormTest, IsTheWidestThatProcessorAndSystemAllow) {
  struct Case {
    const char *what;
    ProcessorFeatures features;
    BlockLoopForm form;
  } cases[] = {
      {"no AVX", {osxsave, avx2 | avx512f, sse | ymm | zmm}, BlockLoopForm::plain},
      {"AVX without OSXSAVE", {avx, avx2 | avx512f, 0}, BlockLoopForm::plain},
      {"AVX2, the system saving no YMM", {osxsave | avx, avx2, sse}, BlockLoopForm::plain},
      {"AVX2, the system saving no SSE", {osxsave | avx, avx2, ymm}, BlockLoopForm::plain},
      {"AVX without AVX2", {osxsave | avx, 0, sse | ymm}, BlockLoopForm::plain},
      {"AVX2", {osxsave | avx, avx2, sse | ymm}, BlockLoopForm::avx2},
      {"AVX-512, the system saving YMM only",
       {osxsave | avx, avx2 | avx512f, sse | ymm},
       BlockLoopForm::avx2},
      {"AVX-512, the system saving no opmask",
       {osxsave | avx, avx2 | avx512f, sse | ymm | 0xc0},
       BlockLoopForm::avx2},
      {"AVX-512, the system saving no ZMM16-31",
       {osxsave | avx, avx2 | avx512f, sse | ymm | 0x60},
       BlockLoopForm::avx2},
      {"AVX-512", {osxsave | avx, avx2 | avx512f, sse | ymm | zmm}, BlockLoopForm::avx512f},
      {"AVX-512 without AVX2", {osxsave | avx, avx512f, sse | ymm | zmm}, BlockLoopForm::avx512f},
      {"AVX-512 without AVX", {osxsave, avx2 | avx512f, sse | ymm | zmm}, BlockLoopForm::plain},
  };
  for (const Case &c : cases)
    EXPECT_EQ(widestBlockLoopForm(c.features), c.form) << c.what;
}

} // namespace
