#!/usr/bin/env bash
# The installer's own tables against what Windows Installer documents of
# them, which Wine's msiexec does not hold an installer to:
# windows/msi_tables_test.sh MSIINFO MSI reads the tables of MSI with
# msiinfo (msitools), run by CTest (cmake/windows.cmake). With no MSI or no
# msiinfo, says in GoogleTest's words that it skipped, which the test's
# SKIP_REGULAR_EXPRESSION matches.
#
# - The Environment table (its page in the Windows Installer reference): a
#   Name's prefix is made of = + - ! * in any order, but not =+, !+ or !=;
#   [~] stands once, first or last, never with +; a per-machine package
#   (ALLUSERS=1) writes the machine's variables (*); a variable written at
#   install is taken off at uninstall (-), which Wine's uninstall does
#   whatever the prefix. The program's folder goes last on PATH ([~];...):
#   first, a folder that someone other than an administrator may write to
#   would be searched before the system's own by every service and shell.
# - The sequence tables: the order that the standard actions' sequence
#   restrictions and ICE27 require, in the table below; Windows Installer
#   refuses a package that breaks it, Wine runs the actions in any order.
# - SecureCustomProperties: each public property that a per-machine
#   install takes from the command line (INSTALLDIR) or that FindRelatedProducts sets
#   (the Upgrade table's ActionProperty); Windows Installer drops any other
#   that a user who is not an administrator gives.
set -euo pipefail
msiinfo=$1 msi=$2
if [ ! -f "$msi" ] || ! command -v "$msiinfo" >/dev/null; then
  printf 'msi_tables_test.sh: Skipped\n%s\n[  SKIPPED ] msi_tables\n' \
    "no installer or no msiinfo to read it with: the build found no wixl, msibuild, libfaketime or msiinfo"
  exit 0
fi
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# The rows of the table $1, tab-separated, without the three lines of
# column names, types and keys.
rows() {
  "$msiinfo" export "$msi" "$1" | sed '1,3d; s/\r$//'
}

# The value of the property $1.
property() {
  rows Property | awk -F '\t' -v name="$1" '$1 == name { print $2 }'
}

# Sequences: in each table, each action of a row comes after the one before
# it, where both are there. The standard actions' documented restrictions:
# costing before InstallValidate, InstallValidate before InstallInitialize,
# and every action that changes the system between InstallInitialize and
# InstallFinalize, each removal before the writing it undoes.
sequence_rules='
InstallUISequence InstallExecuteSequence AdminExecuteSequence | CostInitialize FileCost CostFinalize InstallValidate
InstallUISequence InstallExecuteSequence | AppSearch LaunchConditions
InstallUISequence InstallExecuteSequence | FindRelatedProducts MigrateFeatureStates
InstallExecuteSequence AdminExecuteSequence | InstallValidate InstallInitialize InstallFiles InstallFinalize
InstallExecuteSequence | InstallValidate InstallInitialize ProcessComponents InstallFinalize
InstallExecuteSequence | InstallValidate InstallInitialize RemoveEnvironmentStrings InstallFinalize
InstallExecuteSequence | InstallValidate InstallInitialize WriteEnvironmentStrings InstallFinalize
InstallExecuteSequence | InstallInitialize RemoveRegistryValues WriteRegistryValues InstallFinalize
InstallExecuteSequence | InstallInitialize RemoveFiles InstallFiles InstallFinalize
InstallExecuteSequence | InstallInitialize UnpublishFeatures PublishFeatures PublishProduct InstallFinalize
InstallExecuteSequence | InstallInitialize RegisterUser RegisterProduct InstallFinalize
InstallExecuteSequence | FindRelatedProducts InstallValidate RemoveExistingProducts
'
while IFS='|' read -r tables actions; do
  [ -n "$tables" ] || continue
  for table in $tables; do
    previous='' previous_at=''
    for action in $actions; do
      at=$(rows "$table" | awk -F '\t' -v action="$action" '$1 == action { print $3 }')
      [ -n "$at" ] || continue
      if [ -n "$previous" ] && [ "$at" -le "$previous_at" ]; then
        fail "$table: $action ($at) is not after $previous ($previous_at)"
      fi
      previous=$action previous_at=$at
    done
  done
done <<<"$sequence_rules"
# The Environment table's rows need both of its actions.
if [ -n "$(rows Environment)" ]; then
  for action in WriteEnvironmentStrings RemoveEnvironmentStrings; do
    rows InstallExecuteSequence | cut -f 1 | grep -qx "$action" ||
      fail "InstallExecuteSequence: no $action for the Environment table"
  done
fi

# The Environment table.
per_machine=$([ "$(property ALLUSERS)" = 1 ] && echo yes || echo no)
while IFS=$'\t' read -r key name value _; do
  prefix=${name%%[!=+!*-]*}
  variable=${name#"$prefix"}
  what="Environment $key ($name, $value)"
  for pair in '=+' '!+' '!='; do
    [[ $prefix != *"${pair:0:1}"* || $prefix != *"${pair:1:1}"* ]] ||
      fail "$what: the prefix $pair is not one Windows Installer takes"
  done
  [ "$per_machine" = no ] || [[ $prefix == *'*'* ]] ||
    fail "$what: a per-machine package writes the user's variable (no * prefix)"
  [[ $prefix == *!* || $prefix == *-* ]] ||
    fail "$what: written at install and kept after the uninstall (no - prefix)"
  rest=${value//'[~]'/}
  case $((${#value} - ${#rest})) in
  0) ;;
  3)
    [[ $value == '[~]'?* || $value == ?*'[~]' ]] ||
      fail "$what: [~] is neither first nor last"
    [[ $prefix != *+* ]] || fail "$what: [~] with the + prefix"
    ;;
  *) fail "$what: [~] more than once" ;;
  esac
  if [ "$variable" = PATH ]; then
    [[ $value == '[~];'?* ]] || fail "$what: the folder does not go last on PATH ([~];FOLDER)"
  fi
done < <(rows Environment)

# SecureCustomProperties.
secure=";$(property SecureCustomProperties);"
for name in INSTALLDIR $(rows Upgrade | cut -f 7); do
  [[ $secure == *";$name;"* ]] || fail "SecureCustomProperties ($secure) does not hold $name"
done

[ "$failures" = 0 ] || {
  echo "$failures failed"
  exit 1
}
echo "every table holds what Windows Installer documents"
