#!/usr/bin/env bash
# Inside a fresh Debian root: the README's quick start, exactly as written,
# on the clean clone in /root/filelen. As a newcomer would, a normal user runs
# it with real sudo; where /root/quick-start-as says "root", root runs it,
# typing each line without its sudo, as the README tells root to.
set -eux
export DEBIAN_FRONTEND=noninteractive
# shellcheck source=/dev/null # the clone in the root
. /root/filelen/packaging/roots.sh
quick=$(sed -n '/^## Quick start/,/^## /p' /root/filelen/README.md | sed -n '/^```sh$/,/^```$/p' | sed '1d;$d')
case $quick in
"sudo apt-get update && sudo apt-get install --no-install-recommends "*) ;;
*)
  echo "the README's quick start does not begin with its install line" >&2
  exit 1
  ;;
esac
if [ "$(cat /root/quick-start-as 2>/dev/null)" = root ]; then
  cd /root/filelen
  bash -ex -c "${quick//sudo /}"
  build=/root/filelen/build/test
else
  apt-get install --no-install-recommends sudo passwd
  useradd -m newcomer
  echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/newcomer
  cp -r /root/filelen /home/newcomer/filelen
  chown -R newcomer: /home/newcomer/filelen
  runuser -u newcomer -- bash -ex -c "cd ~/filelen && $quick"
  build=/home/newcomer/filelen/build/test
fi
skipped "$build" | tee /root/skipped
# Each of the build's tests (CTest's, not the GoogleTest cases within, which
# skip by what the machine lacks, each saying why) that the quick start
# skipped or did not run is one the README's quick start names, and so says
# why.
told=$(sed -n '/^## Quick start/,/^## /p' /root/filelen/README.md)
for name in $(sed -n 's/^skipped \([^ :.]*\): .*/\1/p' /root/skipped) \
  $(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: \(.*\) (Disabled)$/\1/p'); do
  [[ $told == *"\`$name\`"* ]] || {
    echo "the quick start skips $name, which the README's quick start does not name" >&2
    exit 1
  }
done
