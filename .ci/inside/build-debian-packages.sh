#!/usr/bin/env bash
# Inside a fresh Debian root: builds the source package from the release's
# source tarball in /root (filelen-VERSION.tar.gz, taken as
# filelen_VERSION.orig.tar.gz) as a build daemon would, as a user and with
# only the declared build dependencies installed: the source and the amd64
# .deb natively, its tests run by dh_auto_test; then checks them with lintian
# --pedantic: no error or warning. Everything built lands in /root/out.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=/dev/null # the clone in the root
. /root/filelen/packaging/roots.sh
tarball=$(echo /root/filelen-*.tar.gz)
version=${tarball#/root/filelen-}
version=${version%.tar.gz}
mkdir /build
cp "$tarball" "/build/filelen_$version.orig.tar.gz"
tar -xzf "$tarball" -C /build
source=/build/filelen-$version
apt-get install -qq --no-install-recommends build-essential passwd >/dev/null
apt-get build-dep -qq "$source" >/dev/null
useradd -m builder
chown -R builder: /build

runuser -u builder -- bash -c "cd $source && dpkg-buildpackage -us -uc" >/root/out/amd64.log 2>&1 ||
  { tail -n 60 /root/out/amd64.log; exit 1; }
skipped "$(echo "$source"/obj-*)"
grep -E '^ *[0-9]+/[0-9]+ Test +#' /root/out/amd64.log

cd /build
cp ./*.dsc ./*.debian.tar.xz ./*.orig.tar.gz ./*.deb ./*.changes ./*.buildinfo /root/out
apt-get install -qq --no-install-recommends lintian >/dev/null
for changes in ./*.changes; do
  echo "== lintian --pedantic $changes (the source package, the .changes and the .deb)"
  # orig-tarball-missing-upstream-signature: this package is built from a
  # source tarball that CI makes here and no one signs. A release signs its
  # tarball before building the source package, whose .dsc then lists the
  # .asc: CI's release step checks that one with lintian, without this.
  runuser -u builder -- lintian --pedantic --display-info --show-overrides --fail-on error,warning \
    --suppress-tags orig-tarball-missing-upstream-signature "$changes"
done
