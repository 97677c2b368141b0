# shellcheck shell=bash disable=SC2154 # arch_*: set by architecture (.ci/lib.sh)
# The checks of the packages, sourced by the steps that make them: what each
# kind holds, and the checks of the release's Linux packages.

# The files a package of the kind $1 holds, sorted by name: deb, rpm and arch
# (as installed), tgz, zip and recipe (the Arch Linux recipe; each in its
# folder).
files_of() {
  case $1 in
  deb) printf '%s\n' usr/bin/filelen usr/share/doc/filelen/README.md.gz \
    usr/share/doc/filelen/changelog.Debian.gz usr/share/doc/filelen/copyright \
    usr/share/lintian/overrides/filelen usr/share/man/man1/filelen.1.gz ;;
  rpm | arch) printf '%s\n' usr/bin/filelen usr/share/doc/filelen/README.md usr/share/licenses/filelen/LICENSE \
    usr/share/man/man1/filelen.1.gz ;;
  tgz) printf '%s\n' bin/filelen share/doc/filelen/LICENSE share/doc/filelen/README.md \
    share/man/man1/filelen.1.gz ;;
  zip) printf '%s\n' LICENSE README.txt filelen.exe ;;
  recipe) printf '%s\n' .SRCINFO PKGBUILD ;;
  esac
}

# Fails unless the folder $2, where the package $3 of the kind $1 is unpacked
# or installed, holds its files and no others (but for those in its folder
# $4, the installer's own).
holds_files_of() {
  local kind=$1 dir=$2 package=$3 own=${4:-none} held
  held=$(cd "$dir" && find . -type f ! -path "./$own/*" | sed 's|^\./||' | LC_ALL=C sort)
  [ "$held" = "$(files_of "$kind")" ] || fail "$package holds other files than a $kind should: $held"
}

# The checks of a package of the Debian architecture $1, whose row in
# packaging/architectures says the rest: run, the command that runs its
# programs (qemu-user with the architecture's libraries, where it is not this
# machine's), and a scratch folder, dir.
package_check_setup() {
  architecture "$1"
  run=()
  [ "$1" = "$(dpkg --print-architecture)" ] || run=("qemu-$arch_qemu-static" -L "/usr/$arch_triplet")
  dir=$(mktemp -d -p "$CI_SCRATCH")
}

# Checks the program in the folder $1 (bin/filelen), run with the command
# in run: for the machine that file(1) names in the row, measuring README.md
# right.
check_program() {
  [ "$("${run[@]}" "$1/bin/filelen" README.md)" = "$(wc -c <README.md)" ] ||
    fail "$1/bin/filelen does not measure README.md right"
  file -L "$1/bin/filelen" | grep -q ", $arch_machine," || fail "$1/bin/filelen is not for $arch_machine"
}

# Checks the .tar.gz $1 of the Debian architecture $2: the files it holds, its
# program (see check_program) linked as the row says (static-pie or static)
# against musl, and measuring sparse files at 2^31 and past 2^32 bytes right.
check_static_program() {
  local tgz=$1 run dir size sparse program headers
  package_check_setup "$2"
  # Under qemu-user without -L: a program that wanted the architecture's
  # loader or libraries would not find them.
  run=("${run[@]:0:1}")
  mkdir "$dir/tgz"
  tar -xzf "$tgz" -C "$dir/tgz" --strip-components=1
  holds_files_of tgz "$dir/tgz" "$tgz"
  check_program "$dir/tgz"
  program=$dir/tgz/bin/filelen
  if [ "$arch_link" = static-pie ]; then
    file -L "$program" | grep -q 'static-pie linked' || fail "$tgz's program is not static-pie"
  else
    file -L "$program" | grep -q 'statically linked' || fail "$tgz's program is not static"
  fi
  file -L "$program" | grep -q ', stripped$' || fail "$tgz's program is not stripped"
  # Nothing for a loader: no program interpreter, no library needed. Read
  # once: grep -q ends a pipe early, which pipefail counts as a failure.
  headers=$(readelf -W -l -d "$program")
  ! grep -qE '^ +INTERP ' <<<"$headers" || fail "$tgz's program names a program interpreter"
  ! grep -q '(NEEDED)' <<<"$headers" || fail "$tgz's program needs a shared library"
  # musl's C library, not glibc's: none of the version and tunable names
  # that glibc's start-up carries (GLIBC_TUNABLES, GLIBC_PRIVATE, ...), and
  # musl's text for an error number it has no text for.
  ! grep -qa 'GLIBC_' "$program" || fail "$tgz's program links glibc, not musl"
  grep -qa 'No error information' "$program" || fail "$tgz's program holds no musl C library"
  # The program throws nothing and uses no memory from the heap on its way:
  # a C++ runtime's exception handling (libstdc++'s terminate handler
  # carries the first text, libc++abi's messages the second) would only be
  # carried and relocated at every start.
  if grep -qaE 'terminate called|libc\+\+abi' "$program"; then
    fail "$tgz's program links a C++ runtime's exception handling, which nothing it does uses"
  fi
  # Where a count or an offset of 32 bits would go wrong.
  sparse=$dir/sparse
  for size in $((1 << 31)) $(((1 << 32) + 300)); do
    truncate -s "$size" "$sparse" 2>/dev/null ||
      { echo "skipped: measuring a sparse file of $size bytes (the file system holds none)"; break; }
    [ "$("${run[@]}" "$program" "$sparse")" = "$size" ] ||
      fail "$tgz's program does not measure a file of $size bytes right"
  done
  echo "$tgz: $arch_link musl program, for $arch_machine, stripped, no interpreter nor library, without a C++ runtime;" \
    "measures README.md and sparse files of 2^31 and 2^32 + 300 bytes"
  rm -rf "$dir"
}

# Checks the .deb $1 of the Debian architecture $2: the files it holds, its
# program (see check_program), hardened, and its fields. (The release step
# runs lintian on all its .debs at once.)
check_deb() {
  local deb=$1 arch=$2 run dir headers field
  package_check_setup "$arch"
  dpkg-deb -x "$deb" "$dir/deb"
  holds_files_of deb "$dir/deb" "$deb"
  check_program "$dir/deb/usr"
  # Read once: grep -q ends a pipe early, which pipefail counts as a failure.
  headers=$(readelf -W -h -l -d --dyn-syms "$dir/deb/usr/bin/filelen")
  grep -q 'Type: *DYN' <<<"$headers" || fail "$deb's program is not position-independent"
  grep -q 'BIND_NOW' <<<"$headers" || fail "$deb's program is not bound now"
  grep -q 'GNU_RELRO' <<<"$headers" || fail "$deb's program has no RELRO"
  grep -q '__stack_chk_fail' <<<"$headers" || fail "$deb's program has no stack protector"
  for field in Package Version Architecture Maintainer Section Description Depends; do
    [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "$deb has no $field"
  done
  [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb is not for $arch"
  dpkg-deb -f "$deb" Depends | grep -Eq '(^|, )libc6 \(>= [0-9.]+\)' ||
    fail "$deb does not depend on a version of libc6"
  echo "$deb: Architecture $arch, Depends $(dpkg-deb -f "$deb" Depends)"
  rm -rf "$dir"
}
