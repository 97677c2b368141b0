#pragma once

// What the fuzz targets share: a check that stops the run with a message.

#include <cstdio>
#include <cstdlib>

/// Ends the run, as a crash libFuzzer keeps the input of, when `condition`
/// does not hold, naming it.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);           \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)
