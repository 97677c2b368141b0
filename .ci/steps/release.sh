#!/usr/bin/env bash
# shellcheck disable=SC2154 # arch_*: set by architecture (packaging/architectures.sh)
# packaging/release run twice: from a clone, then from that release's own
# source package, unpacked without Git, at a path with spaces and characters
# that shells and mmdebstrap's hooks treat specially, and with another umask,
# time zone, language, locale (ones that neither this machine nor the build
# root has, which must draw no warning) and clock (nine days ahead). The two
# must make the same bytes, but for the signature of SHA256SUMS: the second
# rebuilds the first, given its signature of the sources, which the Debian
# source package holds. Every release is signed with a key made for this run:
# a user's checks (gpgv, and sqv) accept the release as made and refuse each
# tampering in a table; Debian 13's lintian finds nothing to say about its
# signed source package. The second builds in the root that BUILDINFO alone
# makes again, which must hold the first root's packages, while each artifact
# of the first is checked. A release that fails leaves the last dist/ as it
# was.
. "$(dirname "$0")/../lib.sh"
. .ci/check_packages.sh

# The run's signing key, and another key whose signatures must be refused.
keys=$(mktemp -d)
export GNUPGHOME=$keys/gnupg
# (And the checks of the first release, should the second fail first.)
trap '[ -z "${checks:-}" ] || kill "$checks" 2>/dev/null || true; gpgconf --kill gpg-agent || true; rm -rf "$keys"' EXIT
mkdir -m 700 "$GNUPGHOME"
for user in 'filelen CI release <release@filelen.invalid>' 'someone else <other@filelen.invalid>'; do
  gpg --batch --quiet --passphrase '' --quick-gen-key "$user" ed25519 sign never
done
fingerprint() {
  gpg --batch --with-colons --list-secret-keys "$1" | awk -F: '$1 == "fpr" { print $10; exit }'
}
key=$(fingerprint release@filelen.invalid)
other=$(fingerprint other@filelen.invalid)
export FILELEN_RELEASE_KEY=$key
# What a user holds: the public key alone, for gpgv (binary) and for sqv.
gpg --batch --export "$key" >"$keys/keyring.gpg"
gpg --batch --armor --export "$key" >"$keys/key.asc"

first=$CI_SCRATCH/release/filelen
unpacked=$CI_SCRATCH/"other place/it's a \"source package\" & \$HOME; [x] *ü"
rm -rf "$CI_SCRATCH/release" "$CI_SCRATCH/other place"
clone_at "$first"

# Runs packaging/release in the folder $2 with the environment that follows,
# its output in $CI_SCRATCH/release-$1.log.
release() {
  local name=$1 dir=$2 log=$CI_SCRATCH/release-$1.log start=$SECONDS
  shift 2
  (cd "$dir" && "$@" packaging/release) >"$log" 2>&1 || {
    tail -n 40 "$log"
    fail "packaging/release, $name"
  }
  echo "release $name: $((SECONDS - start)) s"
}
release first "$first" env -u LANGUAGE -u LC_ALL TZ=UTC LANG=C.UTF-8 bash -c 'umask 022 && exec "$0"'
dist=$first/dist
version=$(sed -n 's/^Version: //p' "$dist/BUILDINFO")

# A user's check of the download in the current folder: the signature of
# SHA256SUMS by the maker's key with gpgv (or sqv), then the files against
# SHA256SUMS; and the source package's own signature, as uscan checks it.
check_gpgv() {
  gpgv --keyring "$keys/keyring.gpg" SHA256SUMS.asc SHA256SUMS &&
    sha256sum --ignore-missing -c SHA256SUMS &&
    gpgv --keyring "$keys/keyring.gpg" "filelen-$version.tar.gz.asc" "filelen-$version.tar.gz" &&
    gpgv --keyring "$keys/keyring.gpg" "filelen_$version.orig.tar.gz.asc" "filelen_$version.orig.tar.gz"
}
check_sqv() {
  sqv --keyring "$keys/key.asc" SHA256SUMS.asc SHA256SUMS &&
    sha256sum --ignore-missing -c SHA256SUMS &&
    sqv --keyring "$keys/key.asc" "filelen-$version.tar.gz.asc" "filelen-$version.tar.gz" &&
    sqv --keyring "$keys/key.asc" "filelen_$version.orig.tar.gz.asc" "filelen_$version.orig.tar.gz"
}
# Changes one bit of the byte at $2 (the middle by default) in the file $1.
flip_byte() {
  local offset=${2:-$(($(stat -c %s "$1") / 2))} byte
  byte=$(od -An -tu1 -j "$offset" -N 1 "$1" | tr -d ' ')
  # shellcheck disable=SC2059 # the format is the byte
  printf "$(printf '\\%03o' $((byte ^ 1)))" | dd of="$1" bs=1 seek="$offset" conv=notrunc status=none
}
# Replaces the armoured signature $1 by itself unarmoured, its last byte
# changed: the armour is whole, the signature is not.
break_signature() {
  gpg --batch --dearmor <"$1" >"$1.bin"
  flip_byte "$1.bin" $(($(stat -c %s "$1.bin") - 1))
  mv "$1.bin" "$1"
}
sign_with_other_key() {
  gpg --batch --yes --local-user "$other" --armor --detach-sign --output "$1.asc" "$1"
}

# The checks of the first release's artifacts, which need nothing of the
# second: made beside the second release, their output shown after it.
check_first_release() {
  echo "== the signed source package: its .dsc lists the signature; lintian, Debian 13"
  grep -q " filelen_$version\.orig\.tar\.gz\.asc\$" "$dist/filelen_$version-1.dsc" ||
    fail "the .dsc lists no signature of the .orig.tar.gz: $(cat "$dist/filelen_$version-1.dsc")"
  source_files=$CI_SCRATCH/signed-source
  rm -rf "$source_files"
  mkdir "$source_files"
  cp "$dist"/filelen_"$version"{-1.dsc,-1.debian.tar.xz,.orig.tar.gz,.orig.tar.gz.asc} "$source_files"
  in_fresh_root trixie .ci/inside/lintian-signed-source.sh amd64 "$source_files"

  echo "== signatures: the release as made verifies, every tampering is refused"
  [ "$(cat "$dist/signing-key.asc")" = "$(cat "$keys/key.asc")" ] ||
    fail "dist/signing-key.asc is not the key that signed the release"
  source_package=filelen-$version.tar.gz
  cases=("as made|true|verifies")
  while read -r _ artifact; do
    cases+=("a byte of $artifact|flip_byte $artifact|refused")
  done <"$dist/SHA256SUMS"
  cases+=(
    "a byte of SHA256SUMS|flip_byte SHA256SUMS|refused"
    "a byte of SHA256SUMS.asc's armour|flip_byte SHA256SUMS.asc|refused"
    "a byte of SHA256SUMS.asc's signature|break_signature SHA256SUMS.asc|refused"
    "a byte of $source_package.asc's signature|break_signature $source_package.asc|refused"
    "a byte of the .orig.tar.gz.asc's signature|break_signature filelen_$version.orig.tar.gz.asc|refused"
    "SHA256SUMS signed by another key|sign_with_other_key SHA256SUMS|refused"
    "$source_package signed by another key|sign_with_other_key $source_package|refused"
    "the signatures swapped|cp $source_package.asc SHA256SUMS.asc|refused"
  )
  tampered=$CI_SCRATCH/tampered
  wrong=()
  for entry in "${cases[@]}"; do
    IFS='|' read -r name change expected <<<"$entry"
    for check in check_gpgv check_sqv; do
      rm -rf "$tampered"
      cp -a "$dist" "$tampered"
      (cd "$tampered" && $change)
      if (cd "$tampered" && $check) >/dev/null 2>&1; then outcome=verifies; else outcome=refused; fi
      printf '%-9s %-8s %s\n' "$outcome" "${check#check_}" "$name"
      [ "$outcome" = "$expected" ] || wrong+=("$name (${check#check_}): $outcome")
    done
  done
  rm -rf "$tampered"
  [ ${#wrong[@]} = 0 ] || fail "wrong outcomes: ${wrong[*]}"

  echo "== the artifacts"
  (cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
  # For each architecture of packaging/architectures: its static program and,
  # where the table says so, its .deb and its RPM.
  expected=(BUILDINFO SHA256SUMS SHA256SUMS.asc "filelen-$version-win64.zip" "filelen-$version-x64.msi" "filelen-$version.tar.gz"
    "filelen-$version-archlinux.tar.gz"
    "filelen-$version.tar.gz.asc" "filelen_$version-1.debian.tar.xz" "filelen_$version-1.dsc"
    "filelen_$version.orig.tar.gz" "filelen_$version.orig.tar.gz.asc" signing-key.asc)
  for arch in $(architectures); do
    architecture "$arch"
    expected+=("filelen-$version-linux-$arch_archive.tar.gz")
    [ "$arch_deb" = - ] || expected+=("filelen_$version-1_$arch.deb")
    [ "$arch_rpm" = - ] || expected+=("filelen-$version-1.$arch_rpm.rpm")
  done
  [ "$(LC_ALL=C ls "$dist")" = "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ] ||
    fail "dist holds other files than the release's: $(ls "$dist")"
  cmp -s "$dist/filelen-$version.tar.gz" "$dist/filelen_$version.orig.tar.gz" ||
    fail "the Debian source package's .orig.tar.gz is not the source tarball"
  cmp -s "$dist/filelen-$version.tar.gz.asc" "$dist/filelen_$version.orig.tar.gz.asc" ||
    fail "the Debian source package's .orig.tar.gz.asc is not the source tarball's signature"
  covered=()
  for artifact in "$dist"/*; do
    [[ $artifact == *.asc || $artifact == */SHA256SUMS ]] || covered+=("${artifact##*/}")
  done
  [ "$(cut -d ' ' -f 3 "$dist/SHA256SUMS" | LC_ALL=C sort)" = "$(printf '%s\n' "${covered[@]}" | LC_ALL=C sort)" ] ||
    fail "SHA256SUMS does not cover every artifact and BUILDINFO"
  # lintian on every .deb in one run, which reads its checks once.
  lintian --fail-on error,warning --display-info "$dist"/*.deb
  # A .deb built on this Debian release is checked here; one built on another
  # (newer: its program needs that C library) in a fresh root of that release.
  here=$(. /etc/os-release && echo "$VERSION_CODENAME")
  declare -A debs_of=() # Debian release: its .debs' architectures
  for arch in $(architectures); do
    architecture "$arch"
    check_static_program "$dist/filelen-$version-linux-$arch_archive.tar.gz" "$arch"
    if [ "$arch_deb" = "$here" ]; then
      check_deb "$dist/filelen_$version-1_$arch.deb" "$arch"
    elif [ "$arch_deb" != - ]; then
      debs_of[$arch_deb]+=" $arch"
    fi
  done
  for release in "${!debs_of[@]}"; do
    debs=$CI_SCRATCH/debs
    rm -rf "$debs"
    mkdir "$debs"
    architectures=amd64
    for arch in ${debs_of[$release]}; do
      cp "$dist/filelen_$version-1_$arch.deb" "$debs/"
      architectures+=",$arch"
    done
    echo "== the .debs built on Debian $release:${debs_of[$release]}, installed and run there"
    in_fresh_root "$release" .ci/inside/check-debs.sh "$architectures" "$debs"
  done
  win64=$CI_SCRATCH/win64
  rm -rf "$win64"
  mkdir "$win64"
  (cd "$win64" && unzip -q "$dist/filelen-$version-win64.zip")
  [ "$(ls "$win64")" = "filelen-$version-win64" ] || fail "the .zip's folder is not filelen-$version-win64"
  holds_files_of zip "$win64/filelen-$version-win64" "the .zip"
  for document in windows/README.txt LICENSE; do
    [ "$(grep -c $'\r$' "$win64/filelen-$version-win64/${document##*/}")" = "$(wc -l <"$first/$document")" ] ||
      fail "$document in the .zip does not end every line in CRLF"
  done
  cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXE="$win64/filelen-$version-win64/filelen.exe" \
    -P cmake/check_pe_file.cmake
  # The MSI (which the windows and wine10 steps install under Wine): this
  # version, the .zip's files, the folder last on PATH, and its tables as
  # Windows Installer documents them (windows/msi_tables_test.sh).
  msi=$dist/filelen-$version-x64.msi
  msi_table() {
    msiinfo export "$msi" "$1" | tr -d '\r'
  }
  msi_table Property | grep -qFx "ProductVersion"$'\t'"$version" ||
    fail "the MSI is not of version $version: $(msi_table Property)"
  msi_table Environment | grep -qFx "PATH"$'\t''*=-PATH'$'\t''[~];[INSTALLDIR]'$'\t''Program' ||
    fail "the MSI puts no folder last on PATH: $(msi_table Environment)"
  bash windows/msi_tables_test.sh msiinfo "$msi" || fail "the MSI's tables break what Windows Installer documents"
  rm -rf "$CI_SCRATCH/msi"
  msiextract -C "$CI_SCRATCH/msi" "$msi" >/dev/null
  for file in filelen.exe README.txt LICENSE; do
    cmp "$win64/filelen-$version-win64/$file" "$(find "$CI_SCRATCH/msi" -name "$file")" ||
      fail "the MSI's $file is not the .zip's"
  done
  # The Arch Linux recipe checks the source tarball (CI's arch step builds it).
  recipe=$CI_SCRATCH/archlinux
  rm -rf "$recipe"
  mkdir "$recipe"
  tar -xzf "$dist/filelen-$version-archlinux.tar.gz" -C "$recipe"
  [ "$(ls "$recipe")" = "filelen-$version-archlinux" ] ||
    fail "the Arch Linux recipe's folder is not filelen-$version-archlinux"
  holds_files_of recipe "$recipe/filelen-$version-archlinux" "the Arch Linux recipe"
  grep -qx "sha256sums=('$(sha256sum <"$dist/$source_package" | cut -d ' ' -f 1)')" \
    "$recipe/filelen-$version-archlinux/PKGBUILD" || fail "the Arch Linux recipe does not check $source_package"
  [ "$(tar -tzf "$dist/$source_package" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)" = \
    "$(git ls-tree -r --name-only HEAD | LC_ALL=C sort)" ] ||
    fail "the source package holds other files than those Git tracks"
  [ "$(sed -n 's/^Commit: //p' "$unpacked/filelen-$version/packaging/source-commit")" = "$commit" ] ||
    fail "the source package does not name its commit"
}
mkdir -p "$unpacked"
tar -xzf "$dist/filelen-$version.tar.gz" -C "$unpacked"
[ ! -e "$unpacked/filelen-$version/.git" ] || fail "the source package holds .git"
check_first_release >"$CI_SCRATCH/checks.log" 2>&1 &
checks=$!

echo "== BUILDINFO makes the build root again, and the second release builds in it"
grep -qx "Commit: $commit" "$dist/BUILDINFO" || fail "BUILDINFO does not name $commit"
grep -qx "Build-Root-Mirror: $FILELEN_RELEASE_MIRROR" "$dist/BUILDINFO" || fail "BUILDINFO does not name the mirror"
# The same packages and .deb files; and since the second release must give
# the first one's bytes, a root made from BUILDINFO alone builds the release.
rm -rf "$CI_SCRATCH/release-root"
mkdir "$CI_SCRATCH/release-root"
packaging/remake-root "$dist/BUILDINFO" "$CI_SCRATCH/release-root"
export FILELEN_RELEASE_ROOT=$CI_SCRATCH/release-root
# The second release rebuilds the first: its signature of the sources, made
# at its own time, goes into its source package in place of a new one.
export FILELEN_RELEASE_SOURCE_SIGNATURE=$CI_SCRATCH/release-sources.asc
cp "$dist/filelen-$version.tar.gz.asc" "$FILELEN_RELEASE_SOURCE_SIGNATURE"
release "from its source package" "$unpacked/filelen-$version" env TZ=XST-9:30 LANG=fr_FR.UTF-8 \
  LC_MESSAGES=de_DE.UTF-8 LC_CTYPE=C LANGUAGE=fr:de faketime -f +9d bash -c 'umask 002 && exec "$0"'
grep -h '^== building' "$CI_SCRATCH"/release-*.log
if grep -HiE 'setlocale|locale.*(fail|cannot)|perl: warning' "$CI_SCRATCH"/release-*.log; then
  fail "locale warnings in a release"
fi
grep -q '^packaging/release: building in the root kept in' "$CI_SCRATCH/release-from its source package.log" ||
  fail "the release from its source package did not build in the root remade from BUILDINFO"
unset FILELEN_RELEASE_ROOT
rm -rf "$CI_SCRATCH/release-root"

# The release in $2 must hold the same files as the first, with the same
# bytes, but for the signature of SHA256SUMS (made at its own time).
same_as_first() {
  local name artifact differing=()
  [ "$(ls "$dist")" = "$(ls "$2")" ] || fail "the release $1 made other files than the first"
  for artifact in "$dist"/*; do
    name=${artifact##*/}
    [ "$name" != SHA256SUMS.asc ] || continue
    cmp -s "$artifact" "$2/$name" && continue
    differing+=("$name")
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$artifact" "$2/$name" | head -n 60 || true
    fi
  done
  [ ${#differing[@]} = 0 ] || fail "the release $1 differs from the first in ${differing[*]}"
}
same_as_first "from its source package" "$unpacked/filelen-$version/dist"
cat "$dist/SHA256SUMS"

echo "== the checks of the first release, made beside the second"
wait "$checks" || { cat "$CI_SCRATCH/checks.log"; fail "the checks of the first release"; }
cat "$CI_SCRATCH/checks.log"

echo "== a release that fails leaves the last dist/ as it was"
before=$(cd "$first" && find dist -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
if (cd "$first" && FILELEN_RELEASE_MIRROR=http://127.0.0.1:9/debian packaging/release) \
  >"$CI_SCRATCH/failed-release.log" 2>&1; then
  fail "a release from an unreachable mirror succeeded"
fi
[ "$(cd "$first" && find dist -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)" = "$before" ] ||
  fail "a failed release changed dist/"
[ -z "$(cd "$first" && find . -maxdepth 1 -name 'dist?*')" ] || fail "a failed release left a folder behind"
