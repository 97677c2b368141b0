#!/usr/bin/env bash
# Inside a fresh Debian 13 root: the Windows tests of /root/windows.tar under
# Wine 10, unpacked at the path they were built at (in /root/windows-dir).
set -ex
export DEBIAN_FRONTEND=noninteractive
apt-get install --no-install-recommends cmake wine wine64 binutils-mingw-w64-x86-64 bsdutils libarchive-tools
/usr/lib/wine/wine64 --version | grep -x 'wine-10\..*'
dir=$(cat /root/windows-dir)
# A wineserver left running would keep the root's /dev/pts busy: the one of
# the build's own prefix.
trap 'WINEPREFIX="$dir/build/windows/wine/prefix" wineserver -k || true' EXIT
mkdir -p "$dir"
tar -xf /root/windows.tar -C "$dir"
cd "$dir"
ctest --preset windows
. packaging/roots.sh
skipped build/windows
