# Shared pieces of the CI steps, sourced by .ci/run and by every step in
# .ci/steps: failing with a message, a scratch folder shared by the steps of
# one run, the project's version and source tarball, the table of
# architectures, clean clones of HEAD, Debian roots (packaging/roots.sh) and
# fresh ones that run a script of .ci/inside.
# shellcheck shell=bash
set -Eeuo pipefail # -E: the ERR trap names failures inside functions too
shopt -s inherit_errexit # and inside $(...)
trap 'echo "FAILED: ${BASH_SOURCE[0]##*/} line $LINENO: $BASH_COMMAND" >&2' ERR

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
# Shared by the steps of one run: .ci/run empties it before a whole run.
CI_SCRATCH=${CI_SCRATCH:-$top/build/ci}
export CI_SCRATCH
mkdir -p "$CI_SCRATCH"
commit=$(git rev-parse HEAD)
. packaging/facts.sh

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The table of architectures, read by its columns' names: architecture,
# architectures, architecture_columns.
. packaging/architectures.sh

# Makes a clean clone of HEAD at the new path $1.
clone_at() {
  mkdir -p "$(dirname "$1")"
  git clone -q --no-checkout "$top" "$1"
  git -C "$1" checkout -q "$commit"
}

# Debian roots: make_root, mount_kernel, layer_on, cross_runtimes, skipped.
. packaging/roots.sh
# This machine's own Debian mirror, for the roots (and packaging/release's).
mirror=$(machine_mirror)
export FILELEN_RELEASE_MIRROR=${FILELEN_RELEASE_MIRROR:-$mirror}

# Runs the bash script $2 as root in a fresh, minimal Debian root of suite $1
# for the architectures $3 (comma-separated, the root's own first), holding a
# clean clone of HEAD in /root/filelen and the further files given in /root.
# What the script leaves in /root/out comes back in $CI_SCRATCH/SCRIPT.out/out.
# Each call unpacks a copy of its own of the suite's root (fresh_root), so
# that nothing one script leaves reaches another.
in_fresh_root() {
  local suite=$1 script=$2 architectures=$3 name clean=$CI_SCRATCH/clean/filelen tarball root status=0
  shift 3
  if [ "$(git -C "$clean" rev-parse HEAD 2>/dev/null)" != "$commit" ]; then
    rm -rf "$clean"
    clone_at "$clean"
  fi
  name=$(basename "$script")
  rm -rf "$CI_SCRATCH/$name.out"
  mkdir "$CI_SCRATCH/$name.out"
  tarball=$(fresh_root "$suite" "$architectures")
  root=$(mktemp -d -p /var/tmp fresh-root.XXXXXX)
  tar -xf "$tarball" -C "$root" --numeric-owner
  mount_kernel "$root"
  cp -a "$clean" "$script" "$@" "$root/root/"
  mkdir "$root/root/out"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 LC_ALL=C.UTF-8 \
    CI=true TERM=dumb "CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    ${http_proxy:+"http_proxy=$http_proxy" "no_proxy=$no_proxy"} bash "/root/$name" || status=$?
  cp -a "$root/root/out" "$CI_SCRATCH/$name.out/"
  unmount_all "$root"
  rm -rf --one-file-system "$root"
  return "$status"
}

# Prints the path of a tarball of a fresh, minimal Debian root of suite $1
# for the architectures $2, with git, its package lists and APT told to
# answer yes: made by mmdebstrap once a run (CI_RUN, from .ci/run), by the
# first step that asks for it while the others wait, in build/ci, which the
# steps share.
fresh_root() {
  local dir=$top/build/ci/fresh-roots-${CI_RUN:-$$} key=$1-${2//,/-} lock
  mkdir -p "$dir"
  exec {lock}>"$dir/$key.lock"
  flock "$lock"
  if [ ! -f "$dir/$key.tar" ]; then
    # dpkg skips the syncs that guard only against a power cut, in the
    # scripts' installs too.
    make_root --variant=minbase --include=git "--architectures=$2" --skip=cleanup/apt/lists --dpkgopt=force-unsafe-io \
      --customize-hook='echo "APT::Get::Assume-Yes \"true\";" >"$1/etc/apt/apt.conf.d/90yes"' \
      --format=tar "$1" "$dir/$key.new.tar" "$mirror" >"$dir/$key.log" 2>&1 ||
      { tail -n 20 "$dir/$key.log" >&2; fail "a fresh Debian $1 root for $2"; }
    mv "$dir/$key.new.tar" "$dir/$key.tar"
  fi
  exec {lock}>&-
  echo "$dir/$key.tar"
}

# Prints gcovr's report of which lines and branches of the program (src/
# without its tests) the tests of the build directory $1 ran: the summary,
# then each file with the lines and the branches no test runs. Further
# arguments go to gcovr (the gcov to use). gcovr follows links as it looks for
# coverage data, so it keeps out of the build's Wine folder, whose drive Z: is
# a link to the whole file system (/proc, other trees' data and all).
coverage_report() {
  local build=$1 name
  shift
  name=$(basename "$build")
  report() {
    gcovr --root . --object-directory "$build" --exclude-directories '.*/CompilerIdCXX' \
      --exclude-directories '.*/wine$' \
      --filter 'src/' --exclude '.*_test\.cc$' --exclude 'src/test_support.*' \
      --exclude-unreachable-branches --exclude-throw-branches "$@" "$build"
  }
  report "$@" --print-summary --txt "$CI_SCRATCH/$name.txt"
  report "$@" --branches --txt "$CI_SCRATCH/$name-branches.txt"
  cat "$CI_SCRATCH/$name.txt" "$CI_SCRATCH/$name-branches.txt"
}
