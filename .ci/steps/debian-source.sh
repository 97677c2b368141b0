#!/usr/bin/env bash
# The Debian source package, built from the release's source tarball by
# dpkg-buildpackage in a fresh Debian 13 root, amd64 natively with its tests,
# and checked by lintian --pedantic (Debian 12's knows no Standards-Version as
# new as the package's); the program's package note names the package; then
# autopkgtest on the packages in another fresh Debian 13 root. (The release
# builds the .deb of every architecture without its tests, on Debian 12 and,
# for riscv64, on 13; the test steps run the tests with Debian 12's compilers,
# the quick-start step with Debian 13's.)
. "$(dirname "$0")/../lib.sh"
. .ci/check_packages.sh
debian_version=$(dpkg-parsechangelog -S Version)
work=$CI_SCRATCH/debian-source
rm -rf "$work"
mkdir -p "$work"
tarball=$work/filelen-$version.tar.gz
source_tarball "$tarball"

echo "== Debian trixie: amd64, with the tests"
in_fresh_root trixie .ci/inside/build-debian-packages.sh amd64 "$tarball"
out=$work/trixie
mv "$CI_SCRATCH/build-debian-packages.sh.out/out" "$out"
cmp "$tarball" "$out/filelen_$version.orig.tar.gz" || fail "the .orig.tar.gz is not the source tarball"
deb=$out/filelen_${debian_version}_amd64.deb
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "$deb is not for amd64"
dpkg-deb -x "$deb" "$work/unpacked"
cmake -DREADELF=readelf -DPROGRAM="$work/unpacked/usr/bin/filelen" -DTYPE=deb -DNAME=filelen \
  "-DVERSION=$debian_version" "-DPROJECT_VERSION=$version" -DARCHITECTURE=amd64 -P cmake/package_note_test.cmake
holds_files_of deb "$work/unpacked" "$deb"
echo "$deb: Depends $(dpkg-deb -f "$deb" Depends)"

echo "== autopkgtest, Debian 13"
mkdir "$work/debs"
cp "$work/trixie"/filelen[-_]* "$work/debs" # with the -dbgsym package, which the .changes names
in_fresh_root trixie .ci/inside/autopkgtest.sh amd64 "$work/debs"
