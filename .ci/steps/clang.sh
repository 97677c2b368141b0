#!/usr/bin/env bash
# The tests built with clang and libc++. The preset builds GoogleTest from its
# sources (googletest) with libc++, so neither g++ nor libgtest-dev serves it;
# clang gives the C compiler that GoogleTest's project enables too.
. "$(dirname "$0")/../lib.sh"
need cmake make googletest strace man-db clang libc++-dev libc++abi-dev
cmake --workflow --preset clang
skipped build/clang
