#!/usr/bin/env bash
# Which lines and branches of the program (src/ without its tests) the Linux
# tests run, by gcovr: the summary, then each file with the lines and the
# branches no test runs.
. "$(dirname "$0")/../lib.sh"
# Counts from an earlier run would add to this one's.
find build/coverage -name '*.gcda' -delete 2>/dev/null || true
cmake --workflow --preset coverage
skipped build/coverage
coverage_report build/coverage
