#!/usr/bin/env bash
# clang-format on the C++ sources, shellcheck on every shell script Git tracks.
. "$(dirname "$0")/../lib.sh"
git ls-files '*.cc' '*.h' | xargs clang-format --dry-run --Werror
# The shell scripts: those named *.sh, makepkg's PKGBUILD (bash), and those
# whose first line names a shell.
scripts=()
while IFS= read -r path; do
  case $path in
  *.sh | */PKGBUILD) scripts+=("$path") ;;
  *) head -n1 "$path" | grep -Eq '^#!.*\b(ba|da)?sh\b' && scripts+=("$path") ;;
  esac
done < <(git ls-files)
echo "shellcheck: ${scripts[*]}"
shellcheck "${scripts[@]}"
