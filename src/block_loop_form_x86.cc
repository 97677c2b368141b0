#include "block_loop_form.h"

#include <atomic>
#include <cpuid.h>

// The bits widestBlockLoopForm reads, as the compiler's header names them.
static_assert(widestBlockLoopForm({bit_OSXSAVE | bit_AVX, bit_AVX2, 0x6}) == BlockLoopForm::avx2);
static_assert(widestBlockLoopForm({bit_OSXSAVE | bit_AVX, bit_AVX512F, 0xe6}) ==
              BlockLoopForm::avx512f);

namespace {

ProcessorFeatures askProcessor() {
  ProcessorFeatures features;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // The highest leaf; 0 where there is no CPUID at all (an early 32-bit one).
  const auto maxLeaf = static_cast<unsigned>(__get_cpuid_max(0, nullptr));
  if (maxLeaf < 1)
    return features;
  __cpuid(1, eax, ebx, ecx, edx);
  features.leaf1Ecx = ecx;
  if (maxLeaf >= 7) {
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    features.leaf7Ebx = ebx;
  }
  // XGETBV faults where the system has not turned it on (OSXSAVE).
  if ((features.leaf1Ecx & bit_OSXSAVE) != 0) {
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    features.xcr0 = (std::uint64_t{high} << 32) | low;
  }
  return features;
}

} // namespace

BlockLoopForm blockLoopForm() {
  // 0 until asked, then the form plus one. Relaxed: every thread that asks
  // gets the same answer, so a second asking is only time lost.
  static std::atomic<std::uint8_t> known{0};
  std::uint8_t form = known.load(std::memory_order_relaxed);
  if (form == 0) {
    form = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(widestBlockLoopForm(askProcessor())) + 1);
    known.store(form, std::memory_order_relaxed);
  }
  return static_cast<BlockLoopForm>(form - 1);
}
