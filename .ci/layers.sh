# shellcheck shell=bash disable=SC2154 # top, mirror and fail come from .ci/lib.sh
# The layers and step roots that .ci/run runs its steps in, sourced by it
# after .ci/lib.sh: how and why, .ci/README.md. Made with packaging/roots.sh.

CI_CACHE=${CI_CACHE:-/var/cache/filelen-ci}
CI_ROOTS=${CI_ROOTS:-/var/tmp/filelen-ci-roots}
suite=bookworm
# Seconds spent making layers and copying them into step roots.
root_seconds=0

# Makes the base root of this run, once: minimal Debian 12, git, dpkg told to
# skip the syncs that only guard against a power cut.
base_root() {
  local base=$CI_ROOTS/base-$$
  if [ ! -f "$base/.done" ]; then
    rm -rf "$base"
    mkdir -p "$CI_CACHE/archives" "$CI_ROOTS"
    make_root --quiet --variant=minbase --include=git --dpkgopt=force-unsafe-io \
      --aptopt='APT::Install-Recommends "false"' --skip=essential/unlink \
      --setup-hook='mkdir -p "$1/var/cache/apt/archives/"' \
      --setup-hook="sync-in ${CI_CACHE@Q}/archives /var/cache/apt/archives/" \
      --customize-hook="sync-out /var/cache/apt/archives ${CI_CACHE@Q}/archives" \
      "$suite" "$base" "$mirror" >"$CI_ROOTS/base-$$.log" 2>&1 ||
      { tail -n 20 "$CI_ROOTS/base-$$.log"; fail "the base root"; }
    touch "$base/.done"
  fi
  echo "$base"
}

# Prints the packages of the step row's package words: package names, @LIST
# for the list LIST of .ci/packages, and @build-deps for the Debian names of
# packaging/build-deps.
packages() {
  local word
  for word in "$@"; do
    case $word in
    @build-deps) awk '!/^#/ && NF { print $2 }' "$top/packaging/build-deps" ;;
    @*)
      local line
      line=$(grep -E "^${word#@}:" "$top/.ci/packages") || fail "no list ${word#@} in .ci/packages"
      # shellcheck disable=SC2086 # the list's words
      packages ${line#*:}
      ;;
    *) echo "$word" ;;
    esac
  done
}

# Prints the packages that the words name (as packages does) each once, in
# order, on one line: the form a layer's key is made of, so that a row's list
# and the same list below another row give the same layer.
package_list() {
  packages "$@" | sort -u | tr '\n' ' '
}

# Prints the path of the layer that holds the packages $2 (a space-separated
# list) on the layer of the packages $1 (empty: on the base root), making them
# if there are none yet. Steps whose lists begin alike share what they share
# (.ci/run: a row's first list is the layer below).
layer_root() {
  local lock layer
  mkdir -p "$CI_CACHE/layers"
  # One run at a time makes layers: they share the downloaded packages.
  exec {lock}>"$CI_CACHE/layers/.lock"
  flock "$lock"
  # shellcheck disable=SC2086 # the lists' words
  layer=$(make_layer "$1" $2)
  exec {lock}>&-
  echo "$layer"
}

# Prints the path of the layer of the packages that follow on the layer of
# the packages $1, making it (and the one below) if there is none yet.
make_layer() {
  local below=$1 key layer from new word
  shift
  key=$(printf '%s\n' "$suite" "$mirror" "$below" -- "$@" | sha256sum | cut -c 1-16)
  layer=$CI_CACHE/layers/$key
  if [ ! -f "$layer/.done" ]; then
    if [ -n "$below" ]; then
      # shellcheck disable=SC2086 # the list's words
      from=$(make_layer "" $below)
    else
      from=$(base_root)
    fi
    new=$layer.new-$$
    rm -rf "$new"
    cp -a "$from" "$new"
    rm "$new/.done"
    mount_kernel "$new"
    mount --bind "$CI_CACHE/archives" "$new/var/cache/apt/archives"
    # A package NAME/SUITE: that suite of the mirror in the sources.
    for word in "$@"; do
      [[ $word != */* ]] || echo "deb $mirror ${word#*/} main" >"$new/etc/apt/sources.list.d/${word#*/}.list"
    done
    # A package NAME:ARCH is another architecture's: dpkg is told of it first.
    chroot "$new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      bash -c 'for package; do [[ $package != *:* ]] || { arch=${package#*:} && dpkg --add-architecture "${arch%%/*}"; }; done &&
        apt-get update -qq && apt-get install -y -qq "$@" >/dev/null' _ "$@" ||
      { unmount_all "$new"; fail "installing $* into a root"; }
    unmount_all "$new"
    printf '%s\n' "$@" >"$new/.packages"
    touch "$new/.done"
    # A layer left unfinished is made anew.
    rm -rf "$layer"
    mv -T "$new" "$layer"
  fi
  touch "$layer" # in use: kept by the clean-up below
  echo "$layer"
}

# Makes the fresh root $CI_ROOTS/$1, for a step, holding the packages $3 on
# those of $2 (space-separated lists; see layer_root) and this clone at the
# same path.
make_step_root() {
  local root=$CI_ROOTS/$1 start=$SECONDS layer common
  layer=$(layer_root "$2" "$3")
  rm -rf "$root" "$root.rw"
  # The layer below, unchanged; what the step writes goes to $root.rw.
  layer_on "$root" "$layer" "$root.rw"
  mount_kernel "$root"
  mkdir -p "$root$top"
  mount --bind "$top" "$root$top"
  # A worktree's Git data lies outside it.
  common=$(git rev-parse --path-format=absolute --git-common-dir)
  if [[ $common != "$top"/* ]]; then
    mkdir -p "$root$common"
    mount --bind "$common" "$root$common"
  fi
  root_seconds=$((root_seconds + SECONDS - start))
}

# Runs the command that follows as root in the step root $CI_ROOTS/$1, in this
# clone, with the scratch folder $2 and an environment of its own: nothing of
# the caller's gets in. Builds and tests use every processor.
in_step_root() {
  local root=$CI_ROOTS/$1 scratch=$2 processors
  shift 2
  processors=$(nproc)
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 CI=true \
    TERM=dumb CI_SCRATCH="$scratch" CMAKE_BUILD_PARALLEL_LEVEL="$processors" \
    bash -c 'cd "$1" && shift && exec "$@"' _ "$top" "$@"
}

# Removes the step root $CI_ROOTS/$1.
remove_step_root() {
  local root=$CI_ROOTS/$1 start=$SECONDS
  unmount_all "$root"
  rm -rf --one-file-system "$root" "$root.rw"
  root_seconds=$((root_seconds + SECONDS - start))
}

# Removes a layer this run left unfinished (a step stopped while it was made),
# the layers no run has used for two weeks, and this run's base. Never into
# what is mounted below them (the machine's /dev), should an unmount fail.
clean_roots() {
  local new
  for new in "$CI_CACHE/layers/"*".new-$$"; do
    [ ! -e "$new" ] || { unmount_all "$new" && rm -rf --one-file-system "$new"; }
  done
  find "$CI_CACHE/layers" -mindepth 1 -maxdepth 1 -mtime +14 -exec rm -rf --one-file-system {} + 2>/dev/null ||
    true
  unmount_all "$CI_ROOTS/base-$$"
  rm -rf --one-file-system "$CI_ROOTS/base-$$" "$CI_ROOTS/base-$$.log" || true
}
