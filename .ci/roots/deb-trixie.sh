#!/usr/bin/env bash
# Inside a fresh Debian 13 root: builds the .deb as a user with umask 002 and
# checks it and the .debs in /root with Debian 13's lintian.
set -e
export DEBIAN_FRONTEND=noninteractive
apt-get install -qq --no-install-recommends lintian cmake make g++ dpkg-dev file passwd >/dev/null
useradd -m builder
cp -r /root/filelen /home/builder/filelen
chown -R builder: /home/builder/filelen
su builder -c 'umask 002 && cd ~/filelen && cmake --workflow --preset deb | grep -e flags: -e package:'
for deb in /root/filelen_*.deb /home/builder/filelen/build/deb/filelen_*.deb; do
  echo "lintian $deb"
  lintian --fail-on error,warning --display-info "$deb"
done
