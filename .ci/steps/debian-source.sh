#!/usr/bin/env bash
# The Debian source package, built from the release's source tarball by
# dpkg-buildpackage in fresh Debian 12 and 13 roots, amd64 natively: on
# Debian 12 with its tests; on Debian 13 without (profile nocheck), since
# autopkgtest runs the end-to-end tests on that package and the quick-start
# step every test with Debian 13's compiler, and everything checked by
# lintian --pedantic (the release cross-builds every other architecture's
# .deb, on Debian 12 and, for riscv64, on 13); each program's package note
# names the package; then autopkgtest on the Debian 13 packages in another
# fresh Debian 13 root.
. "$(dirname "$0")/../lib.sh"
. .ci/check_packages.sh
debian_version=$(dpkg-parsechangelog -S Version)
work=$CI_SCRATCH/debian-source
rm -rf "$work"
mkdir -p "$work"
tarball=$work/filelen-$version.tar.gz
source_tarball "$tarball"

# Debian release, its architectures, and whether the native build runs the
# tests.
for build in bookworm:amd64:tests trixie:amd64:nocheck; do
  IFS=: read -r suite architectures tests <<<"$build"
  echo "$tests" >"$work/tests"
  echo "== Debian $suite: $architectures"
  in_fresh_root "$suite" .ci/inside/build-debian-packages.sh "$architectures" "$tarball" "$work/tests"
  out=$work/$suite
  mv "$CI_SCRATCH/build-debian-packages.sh.out/out" "$out"
  cmp "$tarball" "$out/filelen_$version.orig.tar.gz" || fail "$suite: the .orig.tar.gz is not the source tarball"
  for arch in ${architectures//,/ }; do
    deb=$out/filelen_${debian_version}_$arch.deb
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
    rm -rf "$work/unpacked"
    dpkg-deb -x "$deb" "$work/unpacked"
    cmake -DREADELF=readelf -DPROGRAM="$work/unpacked/usr/bin/filelen" -DTYPE=deb -DNAME=filelen \
      "-DVERSION=$debian_version" "-DPROJECT_VERSION=$version" "-DARCHITECTURE=$arch" \
      -P cmake/package_note_test.cmake
    holds_files_of deb "$work/unpacked" "$deb"
    echo "$deb: Depends $(dpkg-deb -f "$deb" Depends)"
  done
done

echo "== autopkgtest, Debian 13"
mkdir "$work/debs"
cp "$work/trixie"/filelen[-_]* "$work/debs" # with the -dbgsym package, which the .changes names
in_fresh_root trixie .ci/inside/autopkgtest.sh amd64 "$work/debs"
