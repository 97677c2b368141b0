# shellcheck shell=bash disable=SC2034,SC2154 # arch_*: set by printf -v, read by the callers
# Reads packaging/architectures by the names of its columns (its header row),
# never by their position. Sourced by CI, packaging/release,
# packaging/release-in-root and the RPM spec.

architectures_table=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/architectures

# Prints the columns named (debian, triplet, ...) of every row, in the table's
# order, one row a line, separated by spaces; machine, which holds spaces,
# should come last.
architecture_columns() {
  awk -v wanted="$*" -v table="$architectures_table" '
    /^#/ || !NF { next }
    !columns {
      columns = NF
      for (i = 1; i <= NF; i++) column[$i] = i
      count = split(wanted, want)
      for (i = 1; i <= count; i++)
        if (!(want[i] in column)) { print table ": no column " want[i] > "/dev/stderr"; failed = 1; exit 1 }
      next
    }
    {
      line = ""
      for (i = 1; i <= count; i++) {
        c = column[want[i]]
        if (c == columns) { value = $0; for (j = 1; j < c; j++) sub(/^[ \t]*[^ \t]+[ \t]+/, "", value) }
        else value = $c
        line = line (i > 1 ? " " : "") value
      }
      print line
    }
    END { if (failed) exit 1 }' "$architectures_table"
}

# Prints the Debian architectures of the table, one a line.
architectures() {
  architecture_columns debian
}

# Sets arch_COLUMN for each column of the Debian architecture $1's row
# (arch_debian, arch_triplet, ...), and arch_compiler to its cross compiler's
# Debian package. Fails where the table has no such row.
architecture() {
  local names name values
  read -r -a names < <(awk '!/^#/ && NF { print; exit }' "$architectures_table")
  values=$(architecture_columns "${names[@]}" | awk -v arch="$1" '$1 == arch')
  if [ -z "$values" ]; then
    echo "$architectures_table: no architecture $1" >&2
    return 1
  fi
  for name in "${names[@]}"; do
    if [ "$name" = "${names[-1]}" ]; then
      printf -v "arch_$name" %s "$values"
    else
      printf -v "arch_$name" %s "${values%% *}"
      values=${values#* }
      values=${values#"${values%%[! ]*}"}
    fi
  done
  arch_compiler=g++-${arch_triplet//_/-}
}
