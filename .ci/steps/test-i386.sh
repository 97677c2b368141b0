#!/usr/bin/env bash
# The program and its tests for i386 (32-bit x86), cross-compiled and run
# under qemu-user, on any machine, whether or not its kernel runs i386
# programs: the sparse files past 2^31 and 2^32 bytes are measured there.
. "$(dirname "$0")/../lib.sh"
need cmake make googletest qemu-user-static g++-i686-linux-gnu
cmake --workflow --preset test-i386
skipped build/test-i386
