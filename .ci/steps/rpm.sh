#!/usr/bin/env bash
# The RPMs, built by rpmbuild from the release's source tarball: x86_64 with
# its tests, aarch64 cross-built without them (the test-arm64 step runs them
# under qemu-user). rpmlint finds nothing beyond the committed filters
# (packaging/filelen.rpmlintrc). Each requires nothing but rpm's own features
# (rpmlib(...)): its program is a static musl program, which needs no C
# library nor dynamic loader. So each installs with a plain rpm -i into an
# empty root, which holds no package of a C library, and its program runs
# there (chroot, or qemu-user for another architecture), measures a file
# right and names its package in its note; rpm -V finds nothing, and rpm -e
# leaves no file behind.
. "$(dirname "$0")/../lib.sh"
. .ci/check_packages.sh
rpm_version=$(rpmspec -q --qf '%{version}-%{release}\n' packaging/filelen.spec 2>/dev/null | head -1)
[ "${rpm_version%-*}" = "$version" ] || fail "packaging/filelen.spec is for $rpm_version, not $version"
work=$CI_SCRATCH/rpm
rm -rf "$work"
mkdir -p "$work/sources"
source_tarball "$work/sources/filelen-$version.tar.gz"

for build in x86_64:--with aarch64:--without; do
  IFS=: read -r target tests <<<"$build"
  echo "== rpmbuild, $target, $tests tests"
  SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s) rpmbuild -bb --nodeps --target "$target" "$tests" tests \
    --define "_topdir $work/top" --define "_sourcedir $work/sources" --define "packager $maintainer" \
    packaging/filelen.spec >"$work/$target.log" 2>&1 ||
    { tail -n 60 "$work/$target.log"; fail "rpmbuild for $target"; }
  # rpmbuild removes its build folder, and CTest's log with it: what the log
  # of rpmbuild shows.
  grep -h -e '^%check skipped' -e 'tests passed' -e '^\[  SKIPPED \]' "$work/$target.log" || true
done
rpms=("$work"/top/RPMS/*/filelen-*.rpm)
rpmlint -r packaging/filelen.rpmlintrc "${rpms[@]}"

for rpm in "${rpms[@]}"; do
  arch=$(rpm -qp --qf '%{arch}' "$rpm")
  requires=$(rpm -qp --requires "$rpm")
  unneeded=$(grep -v '^rpmlib(' <<<"$requires" || true)
  [ -z "$unneeded" ] || fail "$rpm requires what its static program does not need: $unneeded"
  echo "== $rpm in an empty root; it requires: $(tr '\n' ' ' <<<"$requires")"
  root=$work/root-$arch
  in_root=(rpm --root "$root" --dbpath /var/lib/rpm)
  mkdir -p "$root"
  "${in_root[@]}" --ignorearch -i "$rpm"
  # Its own README, in the root: the program finds no loader nor library
  # there, nor (under qemu-user, which has no -L) on this machine's paths.
  readme=/usr/share/doc/filelen/README.md
  if [ "$arch" = "$(uname -m)" ]; then
    measured=$(chroot "$root" /usr/bin/filelen "$readme")
  else
    measured=$("qemu-$arch-static" "$root/usr/bin/filelen" "$root$readme")
  fi
  [ "$measured" = "$(wc -c <README.md)" ] || fail "$rpm: the program in the empty root does not measure $readme right"
  cmake -DREADELF=readelf -DPROGRAM="$root/usr/bin/filelen" -DTYPE=rpm -DNAME=filelen \
    "-DVERSION=$rpm_version" "-DPROJECT_VERSION=$version" "-DARCHITECTURE=$arch" \
    -P cmake/package_note_test.cmake
  holds_files_of rpm "$root" "$rpm" var/lib/rpm
  verified=$("${in_root[@]}" -V filelen) || fail "$rpm: rpm -V: ${verified:-failed}"
  [ -z "$verified" ] || fail "$rpm: rpm -V finds $verified"
  "${in_root[@]}" -e filelen
  left=$(cd "$root" && find . ! -type d ! -path './var/lib/rpm/*')
  [ -z "$left" ] || fail "$rpm: rpm -e leaves $left"
done
