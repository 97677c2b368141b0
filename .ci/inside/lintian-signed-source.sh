#!/usr/bin/env bash
# Inside a fresh Debian root: checks the signed source package of a release,
# its .dsc and the files it lists in /root/signed-source, with lintian
# --pedantic: no error or warning, and nothing suppressed but what the
# package's own overrides say (orig-tarball-missing-upstream-signature
# included: the signature is there). As a user, as lintian asks.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get install -qq --no-install-recommends lintian passwd >/dev/null
useradd -m checker
cp -r /root/signed-source /home/checker/
chown -R checker: /home/checker/signed-source
cd /home/checker/signed-source
dsc=$(echo ./*.dsc)
echo "== lintian --pedantic $dsc"
grep -A3 '^Checksums-Sha256:' "$dsc"
runuser -u checker -- lintian --pedantic --display-info --show-overrides --fail-on error,warning "$dsc"
