#!/usr/bin/env bash
# The README's quick start, exactly as written, on a clean clone in a fresh
# Debian 13 root (or the suite named in FILELEN_CI_SUITE), run by a normal
# user with sudo.
. "$(dirname "$0")/../lib.sh"
in_fresh_root "${FILELEN_CI_SUITE:-trixie}" .ci/inside/readme-quick-start.sh amd64
