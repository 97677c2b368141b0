#!/usr/bin/env bash
# Followable releases: uscan finds a new release through debian/watch and
# checks its OpenPGP signature against debian/upstream/signing-key.asc. Shown
# with a key made for this run, standing for the maintainer's, and a release
# directory served on the loopback address: a copy of debian/ whose watch file
# points there and whose signing key is the run's. uscan takes the good
# tarball, with its signature verified, and refuses it with one byte changed.
. "$(dirname "$0")/../lib.sh"
work=$CI_SCRATCH/uscan
rm -rf "$work"
mkdir -p "$work/site/filelen/releases" "$work/package/filelen"
# The next release: newer than debian/changelog's version.
next=${version%.*}.$((${version##*.} + 1))

export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'filelen release (CI) <release@ci.invalid>' \
  ed25519 sign never
releases=$work/site/filelen/releases
tarball=$releases/filelen-$next.tar.gz
source_tarball "$tarball" "$next"
gpg --batch --quiet --armor --detach-sign --output "$tarball.asc" "$tarball"

# A web server on 127.0.0.1, on a port the system picks; it says which.
python3 -u -m http.server --bind 127.0.0.1 --directory "$work/site" 0 >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server"' EXIT
port=
for _ in $(seq 50); do
  port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.2
done
[ -n "$port" ] || fail "the web server did not start: $(cat "$work/server.log")"

# The package as a maintainer has it, pointed at the server and the run's key.
package=$work/package/filelen
cp -r debian "$package/"
sed -i "s|https://[^ ]*/filelen/releases/|http://127.0.0.1:$port/filelen/releases/|" "$package/debian/watch"
grep -q "127.0.0.1:$port" "$package/debian/watch" || fail "debian/watch names no release directory to replace"
gpg --batch --armor --export >"$package/debian/upstream/signing-key.asc"

# Runs uscan in the package, downloading into the new folder $1.
run_uscan() {
  mkdir "$1"
  (cd "$package" && uscan --no-conf --verbose --destdir "$1")
}

echo "== the good release"
run_uscan "$work/good" >"$work/good.log" 2>&1 || { cat "$work/good.log"; fail "uscan refused the good release"; }
grep -E 'Newest version|Good signature|orig' "$work/good.log"
grep -q 'Good signature' "$work/good.log" || fail "uscan did not verify the signature"
cmp "$tarball" "$work/good/filelen_$next.orig.tar.gz" || fail "uscan did not take the release's tarball"

echo "== the release with one byte changed"
printf '\xff' | dd of="$tarball" bs=1 seek=1000 conv=notrunc status=none
if run_uscan "$work/tampered" >"$work/tampered.log" 2>&1; then
  cat "$work/tampered.log"
  fail "uscan took a tarball whose signature does not match"
fi
grep -E 'BAD signature|did not verify|uscan die' "$work/tampered.log" || tail -n 5 "$work/tampered.log"
[ ! -e "$work/tampered/filelen_$next.orig.tar.gz" ] || fail "uscan left the tampered tarball as the .orig.tar.gz"
echo "uscan refused the tampered tarball"
