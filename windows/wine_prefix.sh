#!/usr/bin/env bash
# The Wine prefix that the Windows tests share, made ready before any of them
# starts Wine and let go after the last: windows/wine_prefix.sh WINE ready|done,
# run by CTest (the fixture wine_prefix of cmake/windows.cmake) in the
# environment it gives Wine, WINEPREFIX among it.
#
# Wine makes a prefix that is missing as a program first starts in it, with
# wineboot, and its server ends a few seconds after the last program in it
# has, stopping the services wineboot started. Tests that started Wine while
# another had it make the prefix, or while the server was ending, could fail
# to start a program ("error 1359", an internal error). So:
# - ready: wineboot makes the prefix (or brings it up to date) and every
#   process of Wine's in it is waited for, then a server is started that
#   stays (-p) however long no program runs, and Wine's services in it,
#   which stay with it: started by a test, they would hold its output open,
#   which CTest reads until every writer has closed it;
# - done: that server is ended, and waited for.
set -euo pipefail
wine=$1
server=
for candidate in "$(dirname "$wine")/wineserver" "$(dirname "$wine")/wineserver64" \
  "$(command -v wineserver || true)"; do
  if [ -x "$candidate" ]; then
    server=$candidate
    break
  fi
done
[ -n "$server" ] || {
  echo "no wineserver beside $wine nor on PATH" >&2
  exit 1
}
case $2 in
ready)
  "$wine" wineboot -i
  "$server" -w
  "$server" -p </dev/null >/dev/null 2>&1
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  ;;
done)
  "$server" -k || true
  "$server" -w
  ;;
*)
  echo "usage: windows/wine_prefix.sh WINE ready|done" >&2
  exit 2
  ;;
esac
