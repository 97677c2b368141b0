#!/usr/bin/env bash
# The tests under AddressSanitizer and UndefinedBehaviorSanitizer.
. "$(dirname "$0")/../lib.sh"
need cmake make g++ libgtest-dev googletest strace man-db
cmake --workflow --preset sanitize
skipped build/sanitize
