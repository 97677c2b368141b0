#!/usr/bin/env bash
# Inside a fresh root of the Debian release that built them: the release's
# .debs in /root/debs, each installed by apt (which installs the C and C++
# libraries of its architecture, a foreign one of the root), its program run
# under qemu-user as installed, then checked as every .deb is
# (.ci/check_packages.sh), and removed.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=/dev/null # the clone in the root
. /root/filelen/.ci/lib.sh
. .ci/check_packages.sh
apt-get install -qq --no-install-recommends qemu-user-static file binutils >/dev/null
for deb in /root/debs/*.deb; do
  arch=$(dpkg-deb -f "$deb" Architecture)
  architecture "$arch"
  # Where qemu-user-static has become qemu-user, its programs lack -static.
  command -v "qemu-$arch_qemu-static" >/dev/null ||
    ln -s "$(command -v "qemu-$arch_qemu")" "/usr/local/bin/qemu-$arch_qemu-static"
  apt-get install -qq --no-install-recommends "$deb" >/dev/null
  [ "$("qemu-$arch_qemu-static" /usr/bin/filelen README.md)" = "$(wc -c <README.md)" ] ||
    fail "$deb, installed: the program does not measure README.md right"
  check_deb "$deb" "$arch"
  apt-get remove -qq filelen >/dev/null
done
