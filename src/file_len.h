#pragma once

#include "error.h"

#include <cstddef>
#include <cstdint>

/// Size of the blocks in which `fileLen` reads.
inline constexpr std::size_t blockSize = 128;

/// Measures the file at `filename` by reading it from its start in blocks of
/// `blockSize` bytes and adding up what the reads deliver, to the end of the
/// file. The file system is never asked for the size.
///
/// On a failed open it prints "Could not open file!" and returns the open
/// failure; on a failed read it returns the read failure. In both cases the
/// length is 0. `filename` must outlive the failure, which refers to it.
Expected<std::int64_t> fileLen(const char *filename);
