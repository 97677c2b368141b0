#pragma once

// Helpers for the POSIX tests: starting the program, and FIFOs fed by a
// thread.

#include "test_support.h"

#include <chrono>
#include <spawn.h>
#include <string>
#include <thread>
#include <vector>

/// Starts `program` with `args` as posix_spawn(3) does with `actions` and
/// `attr`, through `emulator()` where there is one, and returns its result.
/// The words of `command`, when given, go first (a shell that sets limits and
/// then becomes the program, say).
int spawnProgram(pid_t *pid, const std::string &program, const std::vector<std::string> &args,
                 const posix_spawn_file_actions_t *actions, const posix_spawnattr_t *attr,
                 std::vector<std::string> command = {});

/// Makes a FIFO at `path` and starts a thread that opens it for writing as
/// soon as a reader is opening it, writes each of `bursts` after `pause`, and
/// closes it. When no reader comes within 10 seconds, the thread fails the
/// test with a message and gives up, instead of waiting for ever.
std::thread feedFifo(const std::string &path, std::vector<std::string> bursts,
                     std::chrono::milliseconds pause = std::chrono::milliseconds(100));
