#!/usr/bin/env bash
# The program and its tests for the architecture $1 of packaging/architectures
# (arm64, armhf, i386, ...), cross-compiled with Debian's cross compiler and
# run under qemu-user, on any machine, whether or not its kernel runs the
# architecture's programs itself: the preset test-$1, the whole suite, the
# sparse files past 2^31 and 2^32 bytes included. .ci/run runs it as the step
# test-$1.
. "$(dirname "$0")/../lib.sh"
[ $# = 1 ] || fail "usage: $0 ARCH (a Debian architecture of packaging/architectures)"
architecture "$1"
need cmake make googletest qemu-user-static "$arch_compiler"
cmake --workflow --preset "test-$1"
skipped "build/test-$1"
