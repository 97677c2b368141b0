#!/usr/bin/env bash
# The .deb built by a user with umask 002, CXXFLAGS and LDFLAGS set: Debian's
# flags come first, the user's after them, and lintian finds nothing.
. "$(dirname "$0")/../lib.sh"
need cmake make g++ dpkg-dev file lintian
user_clone=$(mktemp -d)/filelen
clone_at "$user_clone"
chown -R nobody: "$(dirname "$user_clone")"
runuser -u nobody -- env CXXFLAGS=-O3 LDFLAGS=-Wl,--as-needed bash -c \
  "umask 002 && cd ${user_clone@Q} && cmake --workflow --preset deb" >"$CI_SCRATCH/user-deb.log" 2>&1 ||
  { tail -n 40 "$CI_SCRATCH/user-deb.log"; fail "the deb workflow as a user"; }
grep -q 'CXX_FLAGS = .*-fstack-protector-strong .*-O3' "$user_clone/build/deb/CMakeFiles/filelen.dir/flags.make" ||
  fail "CXXFLAGS does not come after Debian's flags"
grep -q -- '-Wl,-z,now .*-Wl,--as-needed' "$user_clone/build/deb/CMakeFiles/filelen.dir/link.txt" ||
  fail "LDFLAGS does not come after Debian's flags"
lintian --fail-on error,warning --display-info "$user_clone"/build/deb/filelen_*.deb
rm -rf "$(dirname "$user_clone")"
