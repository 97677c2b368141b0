#!/usr/bin/env bash
# The program and its tests for s390x, cross-compiled and run under qemu-user.
. "$(dirname "$0")/../lib.sh"
need cmake make googletest qemu-user-static g++-s390x-linux-gnu
cmake --workflow --preset test-s390x
skipped build/test-s390x
