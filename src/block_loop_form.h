#pragma once

// The forms of `fileLen`'s block loop, and which of them a processor runs:
// decided from what the processor says of itself (CPUID) and what the system
// saves of its registers (XGETBV). Only x86 builds have the wide forms and
// ask the processor (block_loop_form_x86.cc).

#include <cstdint>

/// The forms of the block loop. Each copies a block in the widest moves that
/// one kind of processor has: a block of 128 bytes in two 512-bit moves
/// (`avx512f`), four 256-bit ones (`avx2`), or eight 128-bit ones or more
/// (`plain`, which every processor runs).
enum class BlockLoopForm : std::uint8_t { plain, avx2, avx512f };

/// What the block loop's forms need to know of an x86 processor and its
/// system.
struct ProcessorFeatures {
  std::uint32_t leaf1Ecx = 0; ///< CPUID leaf 1, ECX
  std::uint32_t leaf7Ebx = 0; ///< CPUID leaf 7 subleaf 0, EBX; 0 without leaf 7
  std::uint64_t xcr0 = 0;     ///< XGETBV 0: the register states the system saves; 0 without OSXSAVE
};

/// The widest form that `features` allow. The processor's having AVX2 or
/// AVX-512 is not enough: the system must save the registers' upper parts
/// on a switch between threads, or another thread's values would show
/// through them (and the processor faults on an instruction that uses them
/// while XCR0 leaves them out).
constexpr BlockLoopForm widestBlockLoopForm(ProcessorFeatures features) {
  constexpr std::uint32_t osxsave = 1u << 27, avx = 1u << 28; // leaf 1, ECX
  constexpr std::uint32_t avx2 = 1u << 5, avx512f = 1u << 16; // leaf 7, EBX
  // XCR0: SSE and AVX (the low and upper halves of YMM), then the opmask
  // registers, the upper halves of ZMM0-15 and the whole of ZMM16-31.
  constexpr std::uint64_t ymmState = 0x6, zmmState = 0xe0;
  if ((features.leaf1Ecx & (osxsave | avx)) != (osxsave | avx) ||
      (features.xcr0 & ymmState) != ymmState)
    return BlockLoopForm::plain;
  if ((features.leaf7Ebx & avx512f) != 0 && (features.xcr0 & zmmState) == zmmState)
    return BlockLoopForm::avx512f;
  if ((features.leaf7Ebx & avx2) != 0)
    return BlockLoopForm::avx2;
  return BlockLoopForm::plain;
}

/// The form of the block loop for the processor this runs on: the processor
/// is asked the first time, and the answer kept. `fileLen` asks only for a
/// file that goes on past its first chunk, so that a short file's run
/// executes no CPUID (under a hypervisor, each is an exit to it). x86 builds
/// only.
BlockLoopForm blockLoopForm();
