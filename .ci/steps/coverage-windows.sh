#!/usr/bin/env bash
# Which lines and branches of the Windows program (src/ without its tests) the
# Windows tests run under Wine 8, by gcovr with mingw-w64's gcov: the summary,
# then each file with the lines and the branches no test runs. The programs
# write their counts to the build folder's Linux path, which GCOV_PREFIX=Z:
# (which the preset gives Wine's environment) turns into Wine's name for it.
. "$(dirname "$0")/../lib.sh"
# Counts from an earlier run would add to this one's.
find build/coverage-windows -name '*.gcda' -delete 2>/dev/null || true
cmake --workflow --preset coverage-windows
skipped build/coverage-windows
coverage_report build/coverage-windows --gcov-executable x86_64-w64-mingw32-gcov
