# shellcheck shell=bash
# The project's facts that its scripts need, read from their home,
# CMakeLists.txt: the version, the release date, the maintainer and the
# homepage; and the source tarball, made from Git. Sourced from the project's
# root folder by packaging/release-in-root, packaging/make-msi and by CI.

version=$(sed -n 's/^project(filelen VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
release_date=$(sed -n 's/^set(FILELEN_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)
maintainer=$(sed -n 's/^set(FILELEN_MAINTAINER "\(.*\)"$/\1/p' CMakeLists.txt)
homepage=$(sed -n 's/^ *HOMEPAGE_URL "\([^"]*\)".*/\1/p' CMakeLists.txt)
if [ -z "$version" ] || [ -z "$release_date" ] || [ -z "$maintainer" ] || [ -z "$homepage" ]; then
  echo "packaging/facts.sh: no version, release date, maintainer or homepage in CMakeLists.txt" >&2
  exit 1
fi

# Makes the source tarball of the Git checkout in the current folder at $1:
# the files Git tracks, in the folder filelen-$2 (by default the version).
source_tarball() {
  cmake -DGIT=git -DGZIP=gzip -DSOURCE_DIR="$PWD" "-DPREFIX=filelen-${2:-$version}/" "-DOUTPUT=$1" \
    -P cmake/dist.cmake
}
