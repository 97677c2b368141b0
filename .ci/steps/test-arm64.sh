#!/usr/bin/env bash
# The program and its tests for arm64, cross-compiled and run under qemu-user.
. "$(dirname "$0")/../lib.sh"
need cmake make googletest qemu-user-static g++-aarch64-linux-gnu
cmake --workflow --preset test-arm64
skipped build/test-arm64
