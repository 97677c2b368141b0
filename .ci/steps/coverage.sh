#!/usr/bin/env bash
# Which lines and branches of the program (src/ without its tests) the Linux
# tests run, by gcovr: the summary, then each file with the lines and the
# branches no test runs.
. "$(dirname "$0")/../lib.sh"
need cmake make g++ libgtest-dev googletest strace man-db gcovr
# Counts from an earlier run would add to this one's.
find build/coverage -name '*.gcda' -delete 2>/dev/null || true
cmake --workflow --preset coverage
skipped build/coverage
report() {
  gcovr --root . --object-directory build/coverage --exclude-directories '.*/CompilerIdCXX' \
    --filter 'src/' --exclude '.*_test\.cc$' --exclude 'src/test_support.*' \
    --exclude-unreachable-branches --exclude-throw-branches "$@" build/coverage
}
report --print-summary --txt "$CI_SCRATCH/coverage.txt"
report --branches --txt "$CI_SCRATCH/coverage-branches.txt"
cat "$CI_SCRATCH/coverage.txt" "$CI_SCRATCH/coverage-branches.txt"
