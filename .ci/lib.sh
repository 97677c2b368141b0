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
# that holds a clean clone of HEAD in /root/filelen, made by mmdebstrap with
# the further options given (architectures, hooks that copy more in). What
# the script leaves in /root/out comes back in $CI_SCRATCH/SCRIPT.out/out.
in_fresh_root() {
  local suite=$1 script=$2 name clean=$CI_SCRATCH/clean/filelen
  shift 2
  if [ "$(git -C "$clean" rev-parse HEAD 2>/dev/null)" != "$commit" ]; then
    rm -rf "$clean"
    clone_at "$clean"
  fi
  name=$(basename "$script")
  rm -rf "$CI_SCRATCH/$name.out"
  mkdir "$CI_SCRATCH/$name.out"
  make_root --variant=minbase --include=git \
    --customize-hook='echo "APT::Get::Assume-Yes \"true\";" >"$1/etc/apt/apt.conf.d/90yes"' \
    --customize-hook="copy-in ${clean@Q} ${script@Q} /root" \
    --customize-hook='mkdir "$1/root/out"' \
    "$@" \
    --customize-hook="chroot \"\$1\" bash /root/${name@Q}" \
    --customize-hook="copy-out /root/out ${CI_SCRATCH@Q}/${name@Q}.out" \
    "$suite" /dev/null "$mirror"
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
