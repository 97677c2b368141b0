# shellcheck shell=bash
# Debian roots, as CI, packaging/release, packaging/remake-root and bench/run
# make and use them: making one (mmdebstrap), the machine's kernel in it, a
# root layered on another, the C and C++ runtimes of an architecture, and
# the tests a build in one skipped. Sourced; needs bash.

# Makes a Debian root: mmdebstrap with the arguments given, in a locale that
# every system has (perl's tools, mmdebstrap and dpkg and debconf under it,
# warn about one that is not installed), without a faked clock.
make_root() {
  env -u LD_PRELOAD -u LANGUAGE LC_ALL=C.UTF-8 mmdebstrap "$@"
}

# Mounts what a program in the root $1 needs of the machine's kernel: /proc,
# /sys and /dev (with its pseudo-terminals), and the name servers' address.
mount_kernel() {
  mount -t proc proc "$1/proc"
  mount -t sysfs sys "$1/sys"
  mount --rbind /dev "$1/dev"
  mount --make-rslave "$1/dev"
  cp /etc/resolv.conf "$1/etc/resolv.conf" 2>/dev/null || true
}

# Unmounts everything mounted at or below the root $1, deepest first.
unmount_all() {
  local point
  while read -r point; do
    umount -l "$point" 2>/dev/null || true
  done < <(awk -v root="$1/" 'index($2 "/", root) == 1 { print $2 }' /proc/self/mounts | sort -r)
}

# Makes the folder $1 a root layered on the root $2, which stays as it is:
# what is written in $1 goes to the folder $3. An overlay, or a copy where
# the kernel has no overlay file system.
layer_on() {
  mkdir -p "$1" "$3/upper" "$3/work"
  mount -t overlay overlay -o "lowerdir=$2,upperdir=$3/upper,workdir=$3/work" "$1" 2>/dev/null ||
    cp -a "$2/." "$1"
}

# Prints the C and C++ runtimes of the Debian architecture $1, one a line:
# with $2 cross, the cross toolchain's (libc6-ARCH-cross, ..., in
# /usr/TRIPLET, where qemu-user's -L finds them); with $2 multiarch, the
# architecture's own (libc6:ARCH, ..., whose symbols dpkg-shlibdeps reads).
cross_runtimes() {
  local package
  for package in libc6 libstdc++6 libgcc-s1; do
    case $2 in
    cross) echo "$package-$1-cross" ;;
    multiarch) echo "$package:$1" ;;
    *) return 1 ;;
    esac
  done
}

# Prints the tests that the build folder $1 skipped, each with its reason
# (CTest's last log), or that it skipped none.
skipped() {
  # GoogleTest's reason follows the line ": Skipped"; the test's name comes
  # on the next line "[  SKIPPED ] NAME" (after a blank line in newer ones).
  awk '/: Skipped$/ { getline reason; waiting = 1; next }
       waiting && /^\[ *SKIPPED *\] / { name = $0; sub(/^\[ *SKIPPED *\] /, "", name); sub(/ \(.*/, "", name)
                                        print "skipped " name ": " reason; n++; waiting = 0 }
       END { if (!n) print "nothing skipped" }' "$1/Testing/Temporary/LastTest.log"
}

# This machine's own Debian mirror, from its APT sources, or deb.debian.org.
machine_mirror() {
  local mirror
  mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources \
    2>/dev/null | sed -nE 's,^(URIs:|deb) +(https?://[^ ]+/debian)/?( .*)?$,\2,p' | head -1) || true
  echo "${mirror:-http://deb.debian.org/debian}"
}

# Makes the root that the field Build-Root-Command of the file $1 records (a
# paragraph of BUILDINFO: mmdebstrap's command line, quoted for the shell,
# where TARGET stands for where the root goes) into $2: a folder, a .tar
# file, or /dev/null. Further arguments are mmdebstrap options that go before
# the recorded ones (hooks).
make_recorded_root() {
  local recorded=$1 target=$2 command_line word words=() arguments=()
  shift 2
  command_line=$(sed -n 's/^Build-Root-Command: //p' "$recorded")
  eval "words=($command_line)"
  if [ "${words[0]:-}" != mmdebstrap ]; then
    echo "$recorded: Build-Root-Command does not run mmdebstrap: $command_line" >&2
    return 1
  fi
  for word in "${words[@]:1}"; do
    if [ "$word" = TARGET ]; then arguments+=("$target"); else arguments+=("$word"); fi
  done
  make_root "$@" "${arguments[@]}"
}
