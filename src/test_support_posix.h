#pragma once

// Helpers for the POSIX tests: FIFOs fed by a thread.

#include "test_support.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

/// Makes a FIFO at `path` and starts a thread that opens it for writing as
/// soon as a reader is opening it, writes each of `bursts` after `pause`, and
/// closes it. When no reader comes within 10 seconds, the thread fails the
/// test with a message and gives up, instead of waiting for ever.
std::thread feedFifo(const std::string &path, std::vector<std::string> bursts,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(100));
