# The release's folders, made and packed as packaging/release-in-root makes
# them, the same bytes from the same files: sourced with `stage` (the folder
# they are made in), `dist` (where the archives go) and SOURCE_DATE_EPOCH
# (the release date) set.
# shellcheck shell=bash
# shellcheck disable=SC2154 # stage, dist: set by the caller

# Gives everything in the folder $1 of the stage the release date as its time
# and modes 0644 and 0755.
stage_settle() {
  chmod -R u=rwX,go=rX "$stage/$1"
  find "$stage/$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# Installs the build directory $1 (stripped) into the folder $2 of the stage,
# settled.
stage_install() {
  cmake --install "$1" --prefix "$stage/$2" --strip >/dev/null
  stage_settle "$2"
}

# Packs the folder $1 of the stage into dist/$1.tar.gz: entries sorted by
# name, owned by root, no name or time in the gzip header.
pack_tar() {
  tar -C "$stage" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - "$1" | gzip -9 -n >"$dist/$1.tar.gz"
}

# Packs the folder $1 of the stage into dist/$1.zip: the files sorted by name,
# no owners nor extra times (-X); zip stores local times, so the time zone is
# UTC.
pack_zip() {
  (cd "$stage" && find "$1" -type f | LC_ALL=C sort |
    TZ=UTC zip -q -X -9 -D "$dist/$1.zip" -@)
}
