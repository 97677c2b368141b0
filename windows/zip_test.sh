#!/usr/bin/env bash
# The .zip installed by the steps windows/README.txt gives for cmd, under
# Wine: windows/zip_test.sh WINE CPACK CONFIG VERSION README SCRATCH, run by
# CTest (cmake/windows.cmake) in the environment it gives Wine. The .zip is
# the windows preset's package step's, or one CPACK makes from the build's
# CONFIG (CPackConfig.cmake) as that step does. The README's cmd lines of its .zip steps (the
# indented lines after a paragraph that says "in cmd", VERSION this version)
# are typed into cmd, in the folder that holds the .zip, in a fresh prefix;
# then a new cmd, elsewhere, must find filelen on PATH by name. Wine has no
# tar, which Windows 10 and later have (libarchive's bsdtar): a tar of the
# test's, in C:\windows, notes its folder and arguments, and bsdtar runs them
# on the prefix's files once cmd is done. Each case starts from a fresh
# prefix; one has a PATH of the user's own, which must stay. (Wine's cmd
# expands a variable in it, %USERPROFILE% say, which Windows' cmd keeps as
# it is: that PATH holds none.)
set -euo pipefail
wine=$1 cpack=$2 config=$3 version=$4 readme=$5 scratch=$6
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver) || {
  echo "no wineserver beside $wine nor on PATH" >&2
  exit 1
}
command -v bsdtar >/dev/null || {
  echo "no bsdtar (libarchive-tools), which does what tar does on Windows" >&2
  exit 1
}
failures=0
fail() {
  echo "FAILED ($case): $*"
  failures=$((failures + 1))
}

rm -rf "$scratch"
mkdir -p "$scratch"
zip=filelen-$version-win64.zip
# The .zip the package step made, where it is newer than each file it
# holds (as in Wine 10's root, which has the build but no compiler for
# cpack's build of it); else a new one, made by cpack as that step makes it.
# The description file the configuration names is one of the CMake that
# configured the build; a .zip holds no description.
built=$(dirname "$config")
packaged=$built/$zip
for file in "$built/filelen.exe" "$built/crlf/README.txt" "$built/crlf/LICENSE"; do
  [ "$packaged" -nt "$file" ] || packaged=
done
mkdir "$scratch/cpack"
if [ -n "$packaged" ]; then
  echo "== $zip of the package step"
  cp "$packaged" "$scratch/cpack/"
else
  echo "== $zip made by cpack"
  "$cpack" --config "$config" -B "$scratch/cpack" -D "CPACK_PACKAGE_DESCRIPTION_FILE=$readme" \
    >"$scratch/cpack.log" 2>&1 || {
    cat "$scratch/cpack.log"
    exit 1
  }
fi
[ -f "$scratch/cpack/$zip" ] || {
  echo "cpack made no $zip: $(ls "$scratch/cpack")" >&2
  exit 1
}

# The README's cmd lines for the .zip, between "Without the installer" and
# "To remove it": each code block (indented by five spaces or more) whose
# paragraph before says "in cmd".
typed=$(tr -d '\r' <"$readme" | awk -v RS= '
  /^Without the installer/ { on = 1 }
  /^To remove it/ { on = 0 }
  !on { next }
  {
    n = split($0, lines, "\n")
    code = 1
    for (i = 1; i <= n; i++) if (lines[i] !~ /^     /) code = 0
    if (!code) {
      prose = $0
      gsub(/[ \n]+/, " ", prose)
    } else if (prose ~ /[Ii]n cmd/) {
      for (i = 1; i <= n; i++) { sub(/^ +/, "", lines[i]); print lines[i] }
    }
  }')
typed=${typed//VERSION/$version}
[[ $typed == *"$zip"* ]] || {
  printf 'the README gives no cmd lines that use %s:\n%s\n' "$zip" "$typed" >&2
  exit 1
}
printf '%s\n' "== the README's cmd lines" "$typed"

wineboot_fresh() {
  WINEPREFIX=$scratch/fresh "$wine" wineboot -i >/dev/null 2>&1
  WINEPREFIX=$scratch/fresh "$wineserver" -w
}
wineboot_fresh

# Runs Wine in the case's prefix.
in_prefix() {
  WINEPREFIX=$prefix "$wine" "$@"
}
user_path() {
  in_prefix reg query 'HKCU\Environment' /v Path 2>/dev/null | sed -n 's/\r$//; s/^    Path    REG_[A-Z_]*    //p'
}

# The case $1, in a fresh prefix whose user PATH is $2 (none if empty).
run_case() {
  local before=$2 home downloads work status out call dir
  case=$1
  prefix=$scratch/$case
  echo "== $case"
  rm -rf "$prefix"
  cp -a "$scratch/fresh" "$prefix"
  [ -z "$before" ] || in_prefix reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$before" /f >/dev/null 2>&1
  home=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
  downloads=$home/Downloads
  mkdir -p "$downloads"
  cp "$scratch/cpack/$zip" "$downloads/"
  printf '@echo %%CD%%>>C:\\tar-calls.txt\r\n@echo %%*>>C:\\tar-calls.txt\r\n' >"$prefix/drive_c/windows/tar.cmd"
  printf '%s\r\n' "${typed//$'\n'/$'\r\n'}" exit >"$scratch/typed.txt"
  (cd "$downloads" && in_prefix cmd <"$scratch/typed.txt" >"$scratch/$case.out" 2>&1) ||
    fail "cmd: status $?: $(tr -d '\r' <"$scratch/$case.out")"
  tr -d '\r' <"$scratch/$case.out"
  rm "$prefix/drive_c/windows/tar.cmd"
  # Each tar the lines ran: the folder, then the arguments, C: the prefix's.
  [ -f "$prefix/drive_c/tar-calls.txt" ] || fail "the lines run no tar"
  while IFS= read -r dir && IFS= read -r call; do
    unix() {
      sed "s|[Cc]:\\\\|$prefix/drive_c/|g; s|\\\\|/|g" <<<"${1%$'\r'}"
    }
    dir=$(unix "$dir")
    mapfile -t words < <(unix "$call" | xargs printf '%s\n')
    (cd "$dir" && bsdtar "${words[@]}") || fail "tar ${call%$'\r'} in $dir: status $?"
  done <"$prefix/drive_c/tar-calls.txt"
  rm -f "$prefix/drive_c/tar-calls.txt"
  WINEPREFIX=$prefix "$wineserver" -w

  # A new cmd, in a folder without the program, finds it on PATH.
  work=$prefix/drive_c/work
  mkdir -p "$work"
  printf 'filelen, found on PATH\n' >"$work/measured.txt"
  status=0
  out=$(cd "$work" && in_prefix cmd /c filelen measured.txt 2>/dev/null && echo .) || status=$?
  [ "$status:$out" = "0:$(stat -c %s "$work/measured.txt")"$'\n.' ] ||
    fail "filelen measured.txt in a new cmd: status $status, output '${out%.}'; the user's PATH: '$(user_path)'"
  [ -z "$before" ] || [[ $(user_path) == "$before;"* ]] ||
    fail "the user's PATH is '$(user_path)', no longer begins with '$before'"
  WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null || true
  WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null || true
  rm -rf "$prefix"
}

run_case "no PATH of the user's" ""
run_case "a PATH of the user's" 'C:\Other tools;C:\bin'
rm -rf "$scratch/fresh"
[ "$failures" = 0 ] || {
  echo "$failures failed"
  exit 1
}
echo "every case passed"
