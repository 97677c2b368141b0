#!/usr/bin/env bash
# The Arch Linux package, built by makepkg from the release's source tarball
# with the recipe filled in as the release fills it in (arch_recipe in
# packaging/facts.sh), as a user (makepkg refuses root) and with Arch Linux's
# compiler and linker flags and package options, its check() running the
# tests (some, and the end-to-end ones among them, not none); the .SRCINFO
# beside each recipe, the tree's and the filled-in one, is what makepkg
# --printsrcinfo prints for it. --nodeps: Debian has no pacman
# database of the build dependencies. The package is installed by pacman into
# a scratch root with a database of its own, where the program measures a file
# right, says that a missing one cannot be opened, names its package in its
# note, and needs the libraries of exactly the package's dependencies and
# carries the marks of Arch's flags; pacman -Ql lists exactly its files,
# pacman -Qkk finds them as packed, and pacman -R leaves nothing but pacman's
# own database.
. "$(dirname "$0")/../lib.sh"
. .ci/check_packages.sh
# The user works in a folder of its own: the clone may lie where only root
# can go (/root).
id builder >/dev/null 2>&1 || useradd -m builder
work=/home/builder/arch
rm -rf "$work"
mkdir -p "$work"
# An empty pacman database, made by pacman (whose -Q fails, as it finds no
# package), which makepkg lists in each package's .BUILDINFO.
pacman -Q || [ -f /var/lib/pacman/local/ALPM_DB_VERSION ] || fail "pacman made no database"
tarball=$work/filelen-$version.tar.gz
source_tarball "$tarball"
arch_recipe "$tarball" "$work/recipe"
cp packaging/arch/PKGBUILD packaging/arch/.SRCINFO "$work/"
chown -R builder: "$work"

# Arch Linux's makepkg.conf for x86-64, where it differs from Debian's.
conf=$work/makepkg.conf
cat /etc/makepkg.conf - >"$conf" <<'EOF'
CFLAGS="-march=x86-64 -mtune=generic -O2 -pipe -fno-plt -fexceptions \
        -Wp,-D_FORTIFY_SOURCE=3 -Wformat -Werror=format-security \
        -fstack-clash-protection -fcf-protection \
        -fno-omit-frame-pointer -mno-omit-leaf-frame-pointer"
CXXFLAGS="$CFLAGS -Wp,-D_GLIBCXX_ASSERTIONS"
LDFLAGS="-Wl,-O1 -Wl,--sort-common -Wl,--as-needed -Wl,-z,relro -Wl,-z,now \
         -Wl,-z,pack-relative-relocs"
LTOFLAGS="-flto=auto"
DEBUG_CFLAGS="-g"
DEBUG_CXXFLAGS="$DEBUG_CFLAGS"
OPTIONS=(strip docs !libtool !staticlibs emptydirs zipman purge debug lto)
EOF
# Runs makepkg as the user builder in the folder $1, with the arguments that
# follow.
makepkg_in() {
  local dir=$1
  shift
  runuser -u builder -- bash -c 'cd "$1" && shift && exec makepkg --config "$0" "$@"' "$conf" "$dir" "$@"
}

echo "== the .SRCINFO of the tree's recipe and of the filled-in one: makepkg --printsrcinfo"
for dir in "$work" "$work/recipe"; do
  diff -u "$dir/.SRCINFO" <(makepkg_in "$dir" --printsrcinfo) ||
    fail "$dir/.SRCINFO is not what makepkg --printsrcinfo prints for its PKGBUILD"
done

echo "== makepkg, with the tests"
# The source tarball beside the recipe: makepkg takes it, checked against
# the checksum, in place of the download.
cp "$tarball" "$work/recipe/"
chown builder: "$work/recipe/${tarball##*/}"
makepkg_in "$work/recipe" --nodeps >"$work/makepkg.log" 2>&1 || {
  tail -n 60 "$work/makepkg.log"
  fail "makepkg"
}
grep -E '^==> |tests passed' "$work/makepkg.log"
# check() ran the tests: some, the end-to-end ones among them, and all passed.
ran=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$work/makepkg.log")
[ "${ran:-0}" -gt 0 ] || fail "makepkg's check() ran no test"
grep -Eq '^ *[0-9]+/[0-9]+ Test +#[0-9]+: end_to_end_tests \.+ +Passed' "$work/makepkg.log" ||
  fail "makepkg's check() did not run end_to_end_tests"
skipped "$work/recipe/src/build"
# The packages keep warnings out of the way of a newer compiler; CI does not.
if grep -E ': warning: ' "$work/makepkg.log"; then
  fail "the build with Arch Linux's flags draws warnings"
fi
# But for the one that --nodeps asks for.
if grep -E '^(==> WARNING|error:)' "$work/makepkg.log" | grep -v 'Skipping dependency checks'; then
  fail "makepkg warns"
fi
package=$(makepkg_in "$work/recipe" --packagelist | grep -v -- '-debug-')
[ -f "$package" ] || fail "makepkg made no $package"

echo "== $package in a scratch root"
root=$work/root
mkdir -p "$root/var/lib/pacman" "$work/pacman-cache"
# No repositories, and a package built here that no one signed.
printf '[options]\nArchitecture = auto\nSigLevel = Never\n' >"$work/pacman.conf"
in_root=(pacman --config "$work/pacman.conf" --root "$root" --dbpath "$root/var/lib/pacman"
  --logfile "$work/pacman.log" --cachedir "$work/pacman-cache" --noconfirm)
# --nodeps twice: no dependency checks, as the scratch root holds no glibc.
"${in_root[@]}" -U --nodeps --nodeps "$package"
info=$("${in_root[@]}" -Qi filelen)
echo "$info"
"${in_root[@]}" -Qkk filelen

program=$root/usr/bin/filelen
[ "$("$program" README.md)" = "$(wc -c <README.md)" ] ||
  fail "$package: the program does not measure README.md right"
# The notice where the tests hold it, with the failure line of the open.
notice=$(cmake -DSOURCE_DIR=. -DTEXT=openFailureNotice -P cmake/program_texts.cmake) ||
  fail "no openFailureNotice in src/test_support.h"
status=0
said=$("$program" "$work/missing" 2>"$work/missing.err") || status=$?
if [ "$said" != "$notice"$'\n'"open $work/missing: No such file or directory" ] || [ "$status" != 0 ] ||
  [ -s "$work/missing.err" ]; then
  fail "$package: a missing file gives status $status, '$said', errors '$(cat "$work/missing.err")'"
fi
cmake -DREADELF=readelf -DPROGRAM="$program" -DTYPE=alpm -DNAME=filelen \
  "-DVERSION=$(sed -n 's/^Version *: //p' <<<"$info")" "-DPROJECT_VERSION=$version" \
  -DARCHITECTURE=x86_64 -P cmake/package_note_test.cmake
# Read once: grep -q ends a pipe early, which pipefail counts as a failure.
headers=$(readelf -W -d -l -n "$program")
# The packages of Arch Linux that hold the libraries the program needs.
declare -A holder=([libc.so.6]=glibc [libm.so.6]=glibc [libstdc++.so.6]=gcc-libs [libgcc_s.so.1]=gcc-libs)
needs=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$headers" |
  while read -r library; do echo "${holder[$library]:-$library}"; done | LC_ALL=C sort -u)
read -r -a depends <<<"$(sed -n 's/^Depends On *: //p' <<<"$info")"
[ "$needs" = "$(printf '%s\n' "${depends[@]}" | LC_ALL=C sort -u)" ] ||
  fail "$package depends on ${depends[*]}, but its program needs the libraries of ${needs//$'\n'/ }"
# Arch Linux's flags reached the program.
grep -q 'BIND_NOW' <<<"$headers" || fail "$package: the program is not bound now (-z now)"
grep -q 'GNU_RELRO' <<<"$headers" || fail "$package: the program has no RELRO"
grep -q '(RELR)' <<<"$headers" || fail "$package: the program has no packed relative relocations"
# -fcf-protection marks each object it compiles; the program keeps the mark
# only where the C library's start-up objects carry it too (Debian 12's do
# not), so it is read from the program's main object.
objects=$work/recipe/src/build/CMakeFiles/filelen.dir/src
grep -q 'IBT, SHSTK' <(readelf -n "$objects/main.cc.o") ||
  fail "$package: the program is not compiled with Arch Linux's -fcf-protection"

listed=$("${in_root[@]}" -Qlq filelen | sed "s|^$root/||; s|^/||" | grep -v '/$' | LC_ALL=C sort)
[ "$listed" = "$(files_of arch)" ] || fail "$package: pacman -Ql lists $listed"
holds_files_of arch "$root" "$package" var/lib/pacman
"${in_root[@]}" -R filelen
left=$(cd "$root" && find . -mindepth 1 ! -path ./var ! -path ./var/lib ! -path ./var/lib/pacman \
  ! -path './var/lib/pacman/*')
[ -z "$left" ] || fail "$package: pacman -R leaves $left"
echo "$package: installed, run, listed and removed; $(ls "$root/var/lib/pacman/local")"
