#!/usr/bin/env bash
# In a fresh Debian 13 root: the .deb built there by a user with umask 002,
# and it and the release's .debs checked by Debian 13's lintian.
. "$(dirname "$0")/../lib.sh"
debs=("$CI_SCRATCH"/release/filelen/dist/filelen_*.deb)
[ -e "${debs[0]}" ] || fail "no release's .deb: run the release step first (.ci/run release deb-trixie)"
hooks=()
for deb in "${debs[@]}"; do
  hooks+=(--customize-hook="copy-in ${deb@Q} /root")
done
in_fresh_root trixie .ci/roots/deb-trixie.sh "${hooks[@]}"
