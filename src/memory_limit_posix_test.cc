// The program under every data and address-space limit under which it
// starts: a sweep of limits, 4 KiB apart, across all that it needs memory
// for.

#include "test_support_posix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

/// Whether a run reached `main`, whose first act is to block SIGPIPE (see
/// `startUp`): the child starts with no signal blocked. A run that ended
/// without it ended in the loader's or the C library's start-up, before any
/// code of the program's own ran.
bool reachedMain(const PosixOutcome &outcome) {
  return (outcome.blockedAtEnd >> (SIGPIPE - 1) & 1) != 0;
}

// Under any data or address-space limit under which the program starts, each
// outcome ends with status 0, nothing on standard error and the lines it
// prints whole: as the distributions build it (dynamically linked) and as the
// release does (static-pie). The limits tried are every 4 KiB from below the
// least under which the program starts to a chunk of read-ahead above the
// least under which every run prints all of its lines: all that the program
// needs memory for lies between (its start-up, its read-ahead and, in a
// faulty build, its failure texts); above, nothing it does changes.
TEST(MemoryLimitPosixTest, EveryRunThatStartsUnderAMemoryLimitEndsWell) {
  SKIP_WHERE_MEMORY_LIMITS_BIND_OTHERS();
  ScratchDir dir;
  writeFile(dir / "f300", 300);
  const struct {
    std::vector<std::string> args;
    std::string out;
  } runs[] = {
      {{}, missingArgumentLine},
      {{"f300"}, "300\n"},
      {{"missing"}, openFailureLines("missing", describe(SystemFailure::notFound))},
      {{"."}, readFailureLine(".", describe(SystemFailure::isDirectory))},
  };
  std::vector<std::pair<const char *, std::string>> programs = {{"as built", programPath()}};
  if (!staticProgramPath().empty())
    programs.push_back({"static-pie", staticProgramPath()});
  else
    std::cout << "the build cannot link the program static-pie: only the program as built\n";
  const std::pair<const char *, std::optional<unsigned long> ChildLimits::*> kinds[] = {
      {"data", &ChildLimits::dataKiB}, {"address space", &ChildLimits::addressSpaceKiB}};
  for (const auto &programEntry : programs) {
    for (const auto &kindEntry : kinds) {
      // Named, not bound: clang 14 captures no structured binding in a lambda.
      const std::string &program = programEntry.second;
      const auto kind = kindEntry.second;
      const std::string what = std::string(programEntry.first) + ", " + kindEntry.first;
      auto run = [&](unsigned long kib, std::size_t which) {
        return runLimited(program, runs[which].args, dir.path().string(), kind, kib);
      };
      const unsigned long starts =
          smallestLimitKiB([&](unsigned long kib) { return reachedMain(run(kib, 0)); });
      const unsigned long allWell = smallestLimitKiB([&](unsigned long kib) {
        for (std::size_t which = 0; which < std::size(runs); ++which)
          if (!gives(run(kib, which), {runs[which].out}))
            return false;
        return true;
      });
      // A run that fails with all the memory it could want (1 GiB) has
      // failed already, and fails under every limit: the sweep would go on up
      // to 1 GiB for hours.
      if (HasFailure())
        return;
      const unsigned long from = starts > 32 ? starts - 32 : 4;
      // Past the read-ahead's chunk of 128 KiB and the memory it is set aside in.
      const unsigned long to = std::max(starts, allWell) + 128 + 32;
      int started = 0, notStarted = 0, failed = 0;
      for (unsigned long kib = from; kib <= to; kib += 4) {
        for (std::size_t which = 0; which < std::size(runs); ++which) {
          const PosixOutcome outcome = run(kib, which);
          if (!reachedMain(outcome)) {
            ++notStarted;
            EXPECT_EQ(outcome.out, "") << what << ", " << kib << " KiB: output from before main";
            continue;
          }
          ++started;
          const std::string &full = runs[which].out;
          const std::string whole = outcome.out.substr(0, outcome.out.rfind('\n') + 1);
          if (gives(outcome, {full.substr(0, whole.size())}) && whole == outcome.out)
            continue;
          // The first few in full; the rest counted.
          if (++failed <= 5)
            ADD_FAILURE() << what << ", " << kib << " KiB, "
                          << testing::PrintToString(runs[which].args) << ": status "
                          << outcome.status << ", standard error "
                          << testing::PrintToString(outcome.err) << ", standard output "
                          << testing::PrintToString(outcome.out);
        }
      }
      // Where all is well, every run is seen to reach main.
      for (std::size_t which = 0; which < std::size(runs); ++which)
        EXPECT_TRUE(reachedMain(run(to, which)))
            << what << ": a run that ends well is not seen to reach main";
      EXPECT_EQ(failed, 0) << what << ": runs that reached main and did not end well";
      std::cout << what << ": " << from << " to " << to << " KiB in 4 KiB steps, " << started
                << " runs reached main (" << failed << " of them failed), " << notStarted
                << " ended before it; all ends well from " << allWell << " KiB\n";
    }
  }
}

} // namespace
