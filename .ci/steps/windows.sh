#!/usr/bin/env bash
# The Windows program, cross-compiled with mingw-w64 and tested under Wine 8;
# it also packs the .zip.
. "$(dirname "$0")/../lib.sh"
need cmake make g++-mingw-w64-x86-64-posix wine64 googletest binutils-mingw-w64-x86-64 bsdutils
cmake --workflow --preset windows
skipped build/windows
