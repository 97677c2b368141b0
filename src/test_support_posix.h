#pragma once

// Helpers for the POSIX tests: starting the program, and FIFOs fed by a
// thread.

#include "test_support.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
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

/// Watches a child started by `spawnProgram` from the object's making until
/// `wait`. A child that waits, using no processor time at all, for
/// `idleLimit` is killed and the test fails saying so: a program that waits
/// for ever fails with that message instead of hanging. Any run that is
/// still working uses the processor, however slowly the machine goes.
class ChildWatch {
public:
  static constexpr std::chrono::seconds idleLimit{30};

  explicit ChildWatch(pid_t pid);
  ~ChildWatch();
  ChildWatch(const ChildWatch &) = delete;
  ChildWatch &operator=(const ChildWatch &) = delete;

  /// Waits for the child to end and returns its status as waitpid(2) gives
  /// it, with its resource use in `usage` when given.
  int wait(rusage *usage = nullptr);

private:
  pid_t pid_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool waited_ = false;
  bool killed_ = false;
  std::thread watchdog_;
};
