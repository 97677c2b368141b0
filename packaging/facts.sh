# shellcheck shell=bash
# The project's facts that its scripts need, read from their home,
# CMakeLists.txt: the version, the release date, the maintainer and the
# homepage; the source tarball, made from Git; and the Arch Linux recipe
# filled in for a tarball. Sourced from the project's root folder by
# packaging/release-in-root, packaging/make-msi and by CI.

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

# Writes the Arch Linux recipe for the source tarball $1
# (filelen-VERSION.tar.gz) into the folder $2: packaging/arch/PKGBUILD and its
# .SRCINFO, each with the tarball's SHA-256 in place of SKIP. Their version is
# already the project's (the test packaging_versions).
arch_recipe() {
  local sum
  [ "${1##*/}" = "filelen-$version.tar.gz" ] || {
    echo "arch_recipe: $1 is not filelen-$version.tar.gz" >&2
    return 1
  }
  sum=$(sha256sum "$1" | cut -d ' ' -f 1)
  mkdir -p "$2"
  sed "s/^sha256sums=('SKIP')\$/sha256sums=('$sum')/" packaging/arch/PKGBUILD >"$2/PKGBUILD"
  sed "s/^\tsha256sums = SKIP\$/\tsha256sums = $sum/" packaging/arch/.SRCINFO >"$2/.SRCINFO"
  if ! grep -qx "sha256sums=('$sum')" "$2/PKGBUILD" || ! grep -qx $'\t'"sha256sums = $sum" "$2/.SRCINFO"; then
    echo "arch_recipe: packaging/arch/PKGBUILD or its .SRCINFO has no sha256sums of SKIP" >&2
    return 1
  fi
}
