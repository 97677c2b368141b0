#!/usr/bin/env bash
# The README's lines for the release's .tar.gz and for verifying a download,
# taken from it and typed as written by a normal user in fresh Debian 12 and
# 13 roots (.ci/inside/readme-install.sh), against files made as a release
# makes them: this machine's static program, packed by packaging/pack.sh as
# the release packs it, a SHA256SUMS of it signed with a key made for this
# run, and that key armoured as signing-key.asc.
. "$(dirname "$0")/../lib.sh"
own=$(dpkg --print-architecture)
architecture "$own"
SOURCE_DATE_EPOCH=$(date -u -d "$release_date" +%s)
export SOURCE_DATE_EPOCH
cmake --preset release >/dev/null
cmake --build --preset release
dist=$CI_SCRATCH/dist
stage=$CI_SCRATCH/stage
rm -rf "$dist" "$stage"
mkdir -p "$dist" "$stage"
. packaging/pack.sh
# shellcheck disable=SC2154 # arch_archive: set by architecture
folder=filelen-$version-linux-$arch_archive
stage_install build/release "$folder"
pack_tar "$folder"
(cd "$dist" && sha256sum -- "$folder.tar.gz" >SHA256SUMS)

export GNUPGHOME=$CI_SCRATCH/gnupg
rm -rf "$GNUPGHOME"
mkdir -m 700 "$GNUPGHOME"
trap 'gpgconf --kill gpg-agent || true' EXIT
gpg --batch --quiet --passphrase '' --quick-gen-key 'filelen CI release <release@filelen.invalid>' ed25519 sign never
gpg --batch --armor --detach-sign -o "$dist/SHA256SUMS.asc" "$dist/SHA256SUMS"
gpg --batch --armor --export >"$dist/signing-key.asc"
gpg --batch --with-colons --list-keys | awk -F: '$1 == "fpr" { print $10; exit }' >"$dist/fingerprint"
echo "$version $arch_archive" >"$dist/release"

for suite in bookworm trixie; do
  echo "== Debian $suite"
  in_fresh_root "$suite" .ci/inside/readme-install.sh amd64 "$dist"
done
