#!/usr/bin/env bash
# The tests built with clang and libc++.
. "$(dirname "$0")/../lib.sh"
need cmake make g++ libgtest-dev googletest strace man-db clang libc++-dev libc++abi-dev
cmake --workflow --preset clang
skipped build/clang
