#!/usr/bin/env bash
# packaging/release run twice, from two clones that differ in path, umask,
# time zone, language and clock (the second nine days ahead): the artifacts
# must be the same bytes. Then each artifact is checked.
. "$(dirname "$0")/../lib.sh"
. .ci/check_packages.sh
need git mmdebstrap faketime unzip lintian dpkg-dev file binutils-mingw-w64-x86-64 \
  qemu-user-static libc6-arm64-cross cmake
first=$CI_SCRATCH/release/filelen
second=$CI_SCRATCH/other/place/for/the/release/filelen-clone
rm -rf "$CI_SCRATCH/release" "$CI_SCRATCH/other"
clone_at "$first"
clone_at "$second"
(cd "$first" && umask 022 && env -u LANGUAGE -u LC_ALL TZ=UTC LANG=C.UTF-8 packaging/release) \
  >"$CI_SCRATCH/release-first.log" 2>&1 ||
  { tail -n 40 "$CI_SCRATCH/release-first.log"; fail "packaging/release"; }
(cd "$second" && umask 002 && env TZ=XST-9:30 LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=fr:de \
  faketime -f +9d packaging/release) \
  >"$CI_SCRATCH/release-second.log" 2>&1 ||
  { tail -n 40 "$CI_SCRATCH/release-second.log"; fail "packaging/release, varied"; }
grep -h '^== building' "$CI_SCRATCH"/release-*.log
[ "$(ls "$first/dist")" = "$(ls "$second/dist")" ] || fail "the two releases made different files"
differing=()
for artifact in "$first"/dist/*; do
  name=${artifact##*/}
  cmp -s "$artifact" "$second/dist/$name" && continue
  differing+=("$name")
  if command -v diffoscope >/dev/null; then
    diffoscope --text - "$artifact" "$second/dist/$name" | head -n 60 || true
  fi
done
[ ${#differing[@]} = 0 ] || fail "the two releases differ in ${differing[*]}"
cat "$first/dist/SHA256SUMS"

echo "== the artifacts"
dist=$first/dist
version=$(sed -n 's/^Version: //p' "$dist/BUILDINFO")
grep -qx "Commit: $commit" "$dist/BUILDINFO" || fail "BUILDINFO does not name $commit"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(ls "$dist")" = "BUILDINFO
SHA256SUMS
filelen-$version-linux-aarch64.tar.gz
filelen-$version-linux-x86_64.tar.gz
filelen-$version-win64.zip
filelen-$version.tar.gz
filelen_${version}_amd64.deb
filelen_${version}_arm64.deb" ] || fail "dist holds other files than the release's"
check_packages "$dist/filelen-$version-linux-x86_64.tar.gz" "$dist/filelen_${version}_amd64.deb" amd64 x86-64
check_packages "$dist/filelen-$version-linux-aarch64.tar.gz" "$dist/filelen_${version}_arm64.deb" arm64 \
  "ARM aarch64" "qemu-aarch64-static -L /usr/aarch64-linux-gnu"
win64=$CI_SCRATCH/win64
rm -rf "$win64"
mkdir "$win64"
(cd "$win64" && unzip -q "$dist/filelen-$version-win64.zip")
[ "$(cd "$win64" && find . -type f | LC_ALL=C sort)" = "./filelen-$version-win64/LICENSE
./filelen-$version-win64/README.txt
./filelen-$version-win64/filelen.exe" ] || fail "the .zip holds other files than expected"
for document in windows/README.txt LICENSE; do
  [ "$(grep -c $'\r$' "$win64/filelen-$version-win64/${document##*/}")" = "$(wc -l <"$first/$document")" ] ||
    fail "$document in the .zip does not end every line in CRLF"
done
cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXE="$win64/filelen-$version-win64/filelen.exe" \
  -P cmake/check_pe_file.cmake
[ "$(tar -tzf "$dist/filelen-$version.tar.gz" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)" = \
  "$(git ls-tree -r --name-only HEAD | LC_ALL=C sort)" ] ||
  fail "the source package holds other files than those Git tracks"
