#!/usr/bin/env bash
# The installer under Wine: windows/msi_test.sh WINE MSI VERSION FOLDER
# OLDER_MSI OLDER_VERSION SCRATCH CMAKE, run by CTest (cmake/windows.cmake)
# in the environment it gives Wine. MSI is this version's installer, made by
# packaging/make-msi from the installed FOLDER, as the release makes it;
# OLDER_MSI the same program as an older version, whose README differs. Each
# case starts from a fresh prefix: a copy, in SCRATCH, of one that wineboot
# made and nothing has run in since. With no MSI (the build found no wixl),
# says in GoogleTest's words that it skipped, which the test's
# SKIP_REGULAR_EXPRESSION matches.
set -euo pipefail
wine=$1 msi=$2 version=$3 folder=$4 older_msi=$5 older_version=$6 scratch=$7 cmake=$8
if [ ! -f "$msi" ] || [ ! -f "$older_msi" ]; then
  printf 'msi_test.sh: Skipped\n%s\n[  SKIPPED ] msi\n' \
    "no installer to test: the build found no wixl, msibuild or libfaketime to make one"
  exit 0
fi
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver) || {
  echo "no wineserver beside $wine nor on PATH" >&2
  exit 1
}
# The line the program prints first for a file it cannot open, from where
# the tests hold the program's texts (CMAKE runs the script that reads them).
notice=$("$cmake" "-DSOURCE_DIR=$(dirname "$0")/.." -DTEXT=openFailureNotice \
  -P "$(dirname "$0")/../cmake/program_texts.cmake") || {
  echo "no openFailureNotice in src/test_support.h" >&2
  exit 1
}
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
failures=0

fail() {
  echo "FAILED ($case): $*"
  failures=$((failures + 1))
}

# Runs Wine in the case's prefix.
in_prefix() {
  WINEPREFIX=$prefix "$wine" "$@"
}

# The system PATH as reg shows it: its type and value, byte for byte but the
# line end.
system_path() {
  in_prefix reg query "$environment_key" /v PATH | sed -n 's/\r$//; s/^    PATH    //p'
}

# A line for each entry of Add/Remove Programs named filelen: its key, then
# DisplayVersion, Publisher and HelpLink.
uninstall_entries() {
  in_prefix reg query "$uninstall_key" /s | sed 's/\r$//' | awk '
    /^HKEY_/ { key = $0; name = version = publisher = help = ""; next }
    $1 == "DisplayName" { name = substr($0, index($0, "REG_SZ") + 10) }
    $1 == "DisplayVersion" { version = substr($0, index($0, "REG_SZ") + 10) }
    $1 == "Publisher" { publisher = substr($0, index($0, "REG_SZ") + 10) }
    $1 == "HelpLink" { help = substr($0, index($0, "REG_SZ") + 10) }
    /^$/ && name == "filelen" { print key "|" version "|" publisher "|" help; name = "" }'
}

# msiexec with the arguments given; its status.
msiexec() {
  local status=0
  in_prefix msiexec "$@" >/dev/null 2>&1 || status=$?
  echo "$status"
}

# Starts the case $1 in a fresh prefix.
start_case() {
  case=$1
  prefix=$scratch/$case
  rm -rf "$prefix"
  cp -a "$scratch/fresh" "$prefix"
  echo "== $case"
}
end_case() {
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null || true
  rm -rf "$prefix"
}

# The Unix path of the Windows path $1 of the prefix's drive C.
unix_path() {
  local path=${1#C:\\}
  echo "$prefix/drive_c/${path//\\//}"
}

# What a new cmd, started in a folder that does not hold the program, gets
# from `filelen` found on PATH: the exact length of a file, and the two
# failure lines for one that is missing.
check_run_by_name() {
  local work=$prefix/drive_c/work out status
  mkdir -p "$work"
  printf 'filelen, found on PATH\n' >"$work/measured.txt"
  [ ! -e "$work/filelen.exe" ] || fail "the folder the test runs in holds the program"
  status=0
  out=$(cd "$work" && in_prefix cmd /c filelen measured.txt 2>/dev/null && echo .) || status=$?
  [ "$status:$out" = "0:$(stat -c %s "$work/measured.txt")"$'\n.' ] ||
    fail "filelen measured.txt in a new cmd: status $status, output '${out%.}'"
  status=0
  out=$(cd "$work" && in_prefix cmd /c filelen missing.txt 2>/dev/null && echo .) || status=$?
  [[ $status = 0 && $out == "$notice"$'\nopen missing.txt: '?*$'\n.' && $out != *$'\n'*$'\n'*$'\n'*$'\n'* ]] ||
    fail "filelen missing.txt in a new cmd: status $status, output '${out%.}'"
}

# The installed folder $1 (a Windows path) holds the files of the folder $2,
# byte for byte.
check_installed() {
  local dir file
  dir=$(unix_path "$1")
  for file in filelen.exe README.txt LICENSE; do
    cmp -s "$dir/$file" "$2/$file" || fail "$1\\$file is not the one of $2"
  done
}

# The PATH shown as $1 (its type and value, as system_path gives them)
# without empty entries: its type, then each entry on a line of its own.
path_entries() {
  local type=${1%%    *} value=${1#*    }
  echo "$type"
  tr ';' '\n' <<<"$value" | sed '/^$/d'
}

# PATH is $1 after $2 (as system_path gives it), entry for entry. Windows
# Installer appends the folder with a separator, and takes both off at
# uninstall, leaving every other entry as it was; Wine's uninstall leaves
# the separator, an empty entry, which is said, not failed. reg shows
# letters beyond ASCII in a code page of Wine's choosing: each is compared
# as a question mark.
check_path() {
  local now
  now=$(system_path)
  [ "$(ascii "$now")" = "$(ascii "$1")" ] && return
  if [ "$(ascii "$(path_entries "$now")")" = "$(ascii "$(path_entries "$1")")" ]; then
    echo "note: PATH holds an empty entry after $2, the separator Wine's uninstall left: '$now'"
  else
    fail "PATH is '$now' after $2, not '$1'"
  fi
}

# Nothing of the install is left: the folder $1, the PATH entry (PATH is $2,
# as before the install) and the Add/Remove Programs entry.
check_removed() {
  [ ! -e "$(unix_path "$1")" ] || fail "$1 is left after the uninstall: $(ls -A "$(unix_path "$1")")"
  check_path "$2" "the uninstall"
  [ -z "$(uninstall_entries)" ] || fail "Add/Remove Programs entries are left: $(uninstall_entries)"
}

# $1 with each run of letters beyond ASCII (bytes, in any encoding) as one
# question mark.
ascii() {
  # shellcheck disable=SC2001 # bytes, whatever the locale, which sed in C's sees
  LC_ALL=C sed 's/[^ -~]\{1,\}/?/g' <<<"$1"
}

# Installs the MSI $1 with the further msiexec arguments given.
install() {
  local status
  status=$(msiexec /i "$@" /qn)
  [ "$status" = 0 ] || fail "msiexec /i $*: status $status"
}

# This version is installed in the folder $1 alone, and PATH is $2, as
# before, with that folder last: the files, PATH, one Add/Remove Programs
# entry, of this version, with a publisher and a help link.
check_installed_in() {
  local entries
  check_installed "$1" "$folder"
  check_path "$2;$1" "the install"
  entries=$(uninstall_entries)
  [[ $(wc -l <<<"$entries") = 1 && $entries == *"|$version|"?*"|"?* ]] ||
    fail "Add/Remove Programs does not hold one entry, of $version, with a publisher and a help link: $entries"
}

# Uninstalls this version, installed in the folder $1, and checks that
# nothing is left of it, and PATH is $2 again.
uninstall() {
  local status
  status=$(msiexec /x "$msi" /qn)
  [ "$status" = 0 ] || fail "msiexec /x: status $status"
  check_removed "$1" "$2"
}

# A fresh prefix, copied for each case.
mkdir -p "$scratch"
rm -rf "$scratch/fresh"
WINEPREFIX=$scratch/fresh "$wine" wineboot -i >/dev/null 2>&1
WINEPREFIX=$scratch/fresh "$wineserver" -w
# shellcheck disable=SC1003 # a folder's backslash at the end
default_dir='C:\Program Files\filelen\'

start_case "install, run by name, uninstall"
before=$(system_path)
install "$msi"
check_installed_in "$default_dir" "$before"
check_run_by_name
uninstall "$default_dir" "$before"
end_case

start_case "$older_version, then $version: upgraded"
before=$(system_path)
install "$older_msi"
[[ $(uninstall_entries) == *"|$older_version|"* ]] || fail "$older_version is not installed: $(uninstall_entries)"
install "$msi"
check_installed_in "$default_dir" "$before"
uninstall "$default_dir" "$before"
end_case

start_case "$version, then $older_version: refused"
before=$(system_path)
install "$msi"
# 1603, a fatal error, of which Unix sees the low byte.
status=$(msiexec /i "$older_msi" /qn)
[ "$status" = $((1603 % 256)) ] || fail "msiexec /i $older_version over $version: status $status, not 1603 (refused)"
check_installed_in "$default_dir" "$before"
end_case

# A folder whose name has a space and letters beyond ASCII, in a folder the
# install makes too (and leaves, empty, as Windows Installer does a folder
# above INSTALLDIR).
# shellcheck disable=SC1003 # a folder's backslash at the end
dir='C:\Outils partagés\filelen ü\'
start_case "INSTALLDIR with a space and letters beyond ASCII"
before=$(system_path)
# Given as a user of cmd gives it, INSTALLDIR="FOLDER", from a batch file,
# with the MSI and the folder in the environment: Wine 10's msiexec refuses
# the argument Wine makes of a Unix one with a space, "INSTALLDIR=FOLDER", in
# quotes whole (status 1639, a bad command line). The folder goes without
# its last backslash, which would escape the quote; Windows Installer adds
# it again.
printf '@msiexec /i "%%FILELEN_MSI%%" /qn INSTALLDIR="%%FILELEN_DIR%%"\r\n' >"$prefix/drive_c/install.cmd"
status=0
FILELEN_MSI="Z:${msi//\//\\}" FILELEN_DIR=${dir%\\} in_prefix cmd /c 'C:\install.cmd' >/dev/null 2>&1 || status=$?
[ "$status" = 0 ] || fail "msiexec /i INSTALLDIR=\"${dir%\\}\" from cmd: status $status"
check_installed_in "$dir" "$before"
[ ! -e "$(unix_path "$default_dir")" ] || fail "installed in $default_dir too"
check_run_by_name
uninstall "$dir" "$before"
end_case

rm -rf "$scratch/fresh"
[ "$failures" = 0 ] || {
  echo "$failures failed"
  exit 1
}
echo "every case passed"
