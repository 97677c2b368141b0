# shellcheck shell=bash
# The checks of the packages, sourced by the steps that make them: what each
# kind holds, and the checks of the release's Linux packages.

# The files a package of the kind $1 holds, sorted by name: deb, rpm (as
# installed), tgz (in its folder), zip (in its folder).
files_of() {
  case $1 in
  deb) printf '%s\n' usr/bin/filelen usr/share/doc/filelen/README.md.gz \
    usr/share/doc/filelen/changelog.Debian.gz usr/share/doc/filelen/copyright \
    usr/share/lintian/overrides/filelen usr/share/man/man1/filelen.1.gz ;;
  rpm) printf '%s\n' usr/bin/filelen usr/share/doc/filelen/README.md usr/share/licenses/filelen/LICENSE \
    usr/share/man/man1/filelen.1.gz ;;
  tgz) printf '%s\n' bin/filelen share/doc/filelen/LICENSE share/doc/filelen/README.md \
    share/man/man1/filelen.1.gz ;;
  zip) printf '%s\n' LICENSE README.txt filelen.exe ;;
  esac
}

# Fails unless the folder $2, where the package $3 of the kind $1 is unpacked
# or installed, holds its files and no others (but for those in its folder
# $4, the installer's own).
holds_files_of() {
  local kind=$1 dir=$2 package=$3 own=${4:-none} held
  held=$(cd "$dir" && find . -type f ! -path "./$own/*" | sed 's|^\./||' | LC_ALL=C sort)
  [ "$held" = "$(files_of "$kind")" ] || fail "$package holds other files than a $kind should: $held"
}

# Checks the .tar.gz $1 and the .deb $2 of the Debian architecture $3: lintian,
# the files they hold, programs for the machine that file(1) calls $4
# (static-pie in the one, hardened in the other), both measuring README.md
# right (run through the command in $5, an emulator, when that is given), and
# the .deb's fields.
check_packages() {
  local tgz=$1 deb=$2 arch=$3 machine=$4 run=${5:-} dir headers root field
  dir=$(mktemp -d -p "$CI_SCRATCH")
  lintian --fail-on error,warning --display-info "$deb"
  dpkg-deb -x "$deb" "$dir/deb"
  mkdir "$dir/tgz"
  tar -xzf "$tgz" -C "$dir/tgz" --strip-components=1
  holds_files_of tgz "$dir/tgz" "$tgz"
  holds_files_of deb "$dir/deb" "$deb"
  for root in "$dir/deb/usr" "$dir/tgz"; do
    [ "$($run "$root/bin/filelen" README.md)" = "$(wc -c <README.md)" ] ||
      fail "$root/bin/filelen does not measure README.md right"
    file -L "$root/bin/filelen" | grep -q ", $machine," || fail "$root/bin/filelen is not for $machine"
  done
  file -L "$dir/tgz/bin/filelen" | grep -q 'static-pie linked' || fail "$tgz's program is not static-pie"
  # Read once: grep -q ends a pipe early, which pipefail counts as a failure.
  headers=$(readelf -W -h -l -d --dyn-syms "$dir/deb/usr/bin/filelen")
  grep -q 'Type: *DYN' <<<"$headers" || fail "$deb's program is not position-independent"
  grep -q 'BIND_NOW' <<<"$headers" || fail "$deb's program is not bound now"
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$deb's program has no RELRO"
  grep -q '__stack_chk_fail' <<<"$headers" || fail "$deb's program has no stack protector"
  for field in Package Version Architecture Maintainer Section Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "$deb has no $field"
  done
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
    fail "$deb does not depend on a version of libc6"
  echo "$deb: Architecture $arch, Depends $(dpkg-deb -f "$deb" Depends)"
}
