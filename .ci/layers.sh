# shellcheck shell=bash disable=SC2154 # top, mirror and fail come from .ci/lib.sh
# The layers and step roots that .ci/run runs its steps in, sourced by it
# after .ci/lib.sh: how and why, .ci/README.md. Made with packaging/roots.sh.

CI_CACHE=${CI_CACHE:-/var/cache/filelen-ci}
CI_ROOTS=${CI_ROOTS:-/var/tmp/filelen-ci-roots}
suite=bookworm
# Seconds spent making layers and copying them into step roots.
root_seconds=0

# The download cache: apt-cacher-ng, a caching proxy of Debian packages, on
# loopback for the length of the run. Every root of the run downloads through
# it (the base, the layers and the steps' own roots, whose mmdebstrap and apt
# follow http_proxy), so a package is downloaded once however many roots want
# it, at once or one after another. Its cache is kept for the next run in
# $CI_CACHE/apt-cacher-ng, or while another run of this machine uses that, in
# one of this run's own. Sets apt_proxy, the proxy's environment.
start_downloads() {
  local cache=$CI_CACHE/apt-cacher-ng own=$CI_ROOTS/downloads-$$ port=3142 lock tries=0
  mkdir -p "$CI_CACHE" "$own"
  exec {downloads_lock}>"$CI_CACHE/apt-cacher-ng.lock"
  flock -n "$downloads_lock" || cache=$own/cache
  : >"$own/acng.conf" # every setting is on the command line
  # The first port from 3142 that nothing listens on, chosen by one run at a
  # time.
  exec {lock}>"$CI_ROOTS/.port.lock"
  flock "$lock"
  while listening "$port"; do port=$((port + 1)); done
  apt-cacher-ng -c "$own" ForeGround=1 BindAddress=127.0.0.1 "Port=$port" "CacheDir=$cache" \
    "LogDir=$own" "SocketPath=$own/socket" "PidFile=$own/pid" SupportDir=/usr/lib/apt-cacher-ng \
    >"$own/output" 2>&1 </dev/null {lock}>&- &
  downloads_pid=$!
  until listening "$port"; do
    tries=$((tries + 1))
    { [ "$tries" -lt 100 ] && kill -0 "$downloads_pid" 2>/dev/null; } ||
      { cat "$own/output"; fail "apt-cacher-ng does not listen on 127.0.0.1:$port"; }
    sleep 0.1
  done
  exec {lock}>&-
  export http_proxy=http://127.0.0.1:$port no_proxy=127.0.0.1,localhost
  apt_proxy=("http_proxy=$http_proxy" "no_proxy=$no_proxy")
}
apt_proxy=()
downloads_pid=

# Whether a program listens on the TCP port $1 of this machine.
listening() {
  local tables=(/proc/net/tcp)
  [ ! -r /proc/net/tcp6 ] || tables+=(/proc/net/tcp6) # none where IPv6 is off
  awk -v port="$(printf ':%04X' "$1")" '$4 == "0A" && substr($2, length($2) - 4) == port { found = 1 }
    END { exit !found }' "${tables[@]}"
}

# Stops the download cache, and removes its folder of this run.
stop_downloads() {
  [ -z "$downloads_pid" ] || { kill "$downloads_pid" 2>/dev/null && wait "$downloads_pid" 2>/dev/null; } || true
  rm -rf "${CI_ROOTS:?}/downloads-$$"
}

# Makes the base root of this run, once, for all its steps: minimal Debian
# 12, git, dpkg told to skip the syncs that only guard against a power cut,
# man-db told to keep no index of the manual pages (which takes it seconds on
# every install, and man -l needs none), and APT's lists kept for the layers.
base_root() {
  local base=$CI_ROOTS/base-$$ lock
  mkdir -p "$CI_ROOTS"
  exec {lock}>"$base.lock"
  flock "$lock"
  if [ ! -f "$base/.done" ]; then
    rm -rf "$base"
    make_root --quiet --variant=minbase --include=git --dpkgopt=force-unsafe-io \
      --aptopt='APT::Install-Recommends "false"' --skip=cleanup/apt/lists \
      --customize-hook='echo "man-db man-db/auto-update boolean false" | chroot "$1" debconf-set-selections' \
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

# Prints the path of the layer of the packages that follow on the layer of
# the packages $1 (a space-separated list; empty: on the base root), making
# it (and the one below) if there is none yet. Steps whose lists begin alike
# share what they share (.ci/run: a row's first list is the layer below).
# Layers are made side by side, each by one run and step at a time: one that
# another is making is waited for, then used.
make_layer() {
  local below=$1 key layer from new lock word
  shift
  key=$(printf '%s\n' "$suite" "$mirror" "$below" -- "$@" | sha256sum | cut -c 1-16)
  layer=$CI_CACHE/layers/$key
  mkdir -p "$CI_CACHE/layers"
  exec {lock}>"$layer.lock"
  flock "$lock"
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
    # A package NAME/SUITE: that suite of the mirror in the sources.
    for word in "$@"; do
      [[ $word != */* ]] || echo "deb $mirror ${word#*/} main" >"$new/etc/apt/sources.list.d/${word#*/}.list"
    done
    # A package NAME:ARCH is another architecture's: dpkg is told of it first.
    chroot "$new" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      "${apt_proxy[@]}" bash -c 'for package; do
          [[ $package != *:* ]] || { arch=${package#*:} && dpkg --add-architecture "${arch%%/*}"; }
        done && apt-get update -qq && apt-get install -y -qq "$@" >/dev/null && apt-get clean' \
      _ "$@" || { unmount_all "$new"; fail "installing $* into a root"; }
    unmount_all "$new"
    printf '%s\n' "$@" >"$new/.packages"
    touch "$new/.done"
    # A layer left unfinished is made anew.
    rm -rf "$layer"
    mv -T "$new" "$layer"
  fi
  touch "$layer" "$layer.lock" # in use: kept by the clean-up below
  exec {lock}>&-
  echo "$layer"
}

# Makes the fresh root $CI_ROOTS/$1, for a step, holding the packages $3 on
# those of $2 (space-separated lists; see make_layer) and this clone at the
# same path.
make_step_root() {
  local root=$CI_ROOTS/$1 start=$SECONDS layer common
  # shellcheck disable=SC2086 # the list's words
  layer=$(make_layer "$2" $3)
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
    TERM=dumb CI_SCRATCH="$scratch" CI_RUN=$$ CMAKE_BUILD_PARALLEL_LEVEL="$processors" "${apt_proxy[@]}" \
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
# the layers no run has used for two weeks, this run's base and fresh roots
# (fresh_root in .ci/lib.sh), and the packages that runs kept before the
# download cache, once none has added to them for two weeks. Never into what
# is mounted below them (the machine's /dev), should an unmount fail.
clean_roots() {
  local new
  for new in "$CI_CACHE/layers/"*".new-$$"; do
    [ ! -e "$new" ] || { unmount_all "$new" && rm -rf --one-file-system "$new"; }
  done
  find "$CI_CACHE/layers" -mindepth 1 -maxdepth 1 -mtime +14 -exec rm -rf --one-file-system {} + 2>/dev/null ||
    true
  find "$CI_CACHE" -mindepth 1 -maxdepth 1 -name archives -mtime +14 -exec rm -rf --one-file-system {} + || true
  unmount_all "$CI_ROOTS/base-$$"
  rm -rf --one-file-system "$CI_ROOTS/base-$$" "$CI_ROOTS/base-$$".{log,lock} "$top/build/ci/fresh-roots-$$" || true
}
