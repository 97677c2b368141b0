#!/usr/bin/env bash
# Inside a fresh Debian root: runs the package's autopkgtest (debian/tests) on
# the packages built, given by the .changes in /root/debs, on this root itself
# (the null virtualisation server), as a user: autopkgtest installs the .deb
# and the tests' dependencies, nothing else is there.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get install -qq --no-install-recommends autopkgtest passwd >/dev/null
useradd -m tester
changes=$(echo /root/debs/filelen_*_amd64.changes)
status=0
autopkgtest --user=tester --output-dir=/root/out/autopkgtest "$changes" -- null || status=$?
# 0: all passed; 2: some skipped, none failed.
[ "$status" = 0 ] || [ "$status" = 2 ] || { echo "autopkgtest: status $status" >&2; exit 1; }
