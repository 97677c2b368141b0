#!/usr/bin/env bash
# Inside a fresh Debian root: the README's lines that verify a download and
# install the .tar.gz, taken from it, typed as written by a normal user with
# sudo in the folder where the release's files of /root/dist are; then a new
# login finds filelen on PATH. The verification must also refuse a tarball
# and a SHA256SUMS that are not those signed.
set -euxo pipefail
export DEBIAN_FRONTEND=noninteractive
readme=/root/filelen/README.md
read -r version archive </root/dist/release
# The first ```sh block after the line that matches $1, VERSION and the
# architecture those of the files here. (Read to its end: a command that
# stopped reading early would end the one writing to it, and so the pipe.)
block_after() {
  heading=$1 awk '!seen && $0 ~ ENVIRON["heading"] { seen = 1; next }
    seen == 1 && $0 == "```sh" { seen = 2; next }
    seen == 2 && $0 == "```" { seen = 3 }
    seen == 2 { print }' "$readme" | sed "s/VERSION/$version/g; s/linux-x86_64/linux-$archive/g"
}
verify=$(block_after '^## Verifying a download')
install=$(block_after '^\*\*The `\.tar\.gz`\*\*')
if [ -z "$verify" ] || [ -z "$install" ]; then
  echo "the README has no verify block or no .tar.gz block" >&2
  exit 1
fi
# What the minimal root holds of the tools, as the README finds it.
for tool in gpg gpgv sqv; do
  command -v "$tool" || echo "no $tool"
done
apt-get install --no-install-recommends sudo passwd
useradd -m newcomer
echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/newcomer
downloads=/home/newcomer/Downloads
mkdir "$downloads"
cp /root/dist/*.tar.gz /root/dist/SHA256SUMS /root/dist/SHA256SUMS.asc /root/dist/signing-key.asc "$downloads"
chown -R newcomer: "$downloads"
as_user() {
  runuser -u newcomer -- bash -ex -c "cd ~/Downloads && $1"
}
as_user "$verify" | tee /root/verified
grep -qx "$(cat /root/dist/fingerprint)" /root/verified
# Each tampering refused: a byte of the tarball, a line of SHA256SUMS.
tarball=$(ls "$downloads"/*.tar.gz)
cp "$tarball" /root/tarball
printf x >>"$tarball"
if as_user "$verify"; then exit 1; fi
cp /root/tarball "$tarball"
cp "$downloads/SHA256SUMS" /root/sums
echo "0000000000000000000000000000000000000000000000000000000000000000  other" >>"$downloads/SHA256SUMS"
if as_user "$verify"; then exit 1; fi
cp /root/sums "$downloads/SHA256SUMS"
as_user "$verify"

[ ! -e /home/newcomer/.local ]
as_user "$install"
# A new login: Debian's ~/.profile puts ~/.local/bin on PATH.
[ "$(runuser -l newcomer -c 'command -v filelen')" = /home/newcomer/.local/bin/filelen ]
[ "$(runuser -l newcomer -c 'cd ~/Downloads && filelen SHA256SUMS')" = "$(stat -c %s "$downloads/SHA256SUMS")" ]
[ "$(/usr/local/bin/filelen /root/dist/SHA256SUMS)" = "$(stat -c %s /root/dist/SHA256SUMS)" ]
[ -f /home/newcomer/.local/share/man/man1/filelen.1 ] || [ -f /home/newcomer/.local/share/man/man1/filelen.1.gz ]
