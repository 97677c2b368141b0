#!/usr/bin/env bash
# The Windows tests built by the windows step, which .ci/run runs before this
# one, run again under Wine 10 in a fresh Debian 13 root, at the same path
# there as here.
. "$(dirname "$0")/../lib.sh"
[ -x build/windows/end_to_end_tests.exe ] || fail "no Windows tests in build/windows: run the windows step first"
# Not what the Wine 8 prefix holds: Wine 10 fills it anew (the build's
# folders for Wine, the prefix's among them, go along empty).
git ls-files | tar -cf "$CI_SCRATCH/windows.tar" --exclude='build/windows/wine/prefix/*' -T - build/windows
echo "$PWD" >"$CI_SCRATCH/windows-dir"
in_fresh_root trixie .ci/inside/windows-tests.sh amd64 "$CI_SCRATCH/windows.tar" "$CI_SCRATCH/windows-dir"
