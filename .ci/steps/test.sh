#!/usr/bin/env bash
# The program and its tests, built and run as the quick start does.
. "$(dirname "$0")/../lib.sh"
need cmake make g++ libgtest-dev googletest strace man-db
cmake --workflow --preset test
skipped build/test
