#!/usr/bin/env bash
# Runs the stand-in host's end-to-end scenarios (tests/e2e/scenarios.txt) with
# the native library and with Kelvor.dll under wine64, and compares the output.
#
#   tools/wine-compare.sh <native-build-dir> <win64-build-dir>
set -euo pipefail
source "$(dirname "$0")/script-args.sh"
script_args 2 "$@"
native=$1
win64=$2
out=$win64/wine-compare
mkdir -p "$out"
source "$(dirname "$0")/wine-env.sh"
status=0
n=0
while read -r args; do
  case "$args" in ''|'#'*) continue ;; esac
  n=$((n + 1))
  eval "set -- $args"
  "$native/bin/kelvor-host" "$native/lib/libkelvor.so" "$@" > "$out/$n.native" 2>&1 || echo "exit $?" >> "$out/$n.native"
  wine "$win64/bin/kelvor-host.exe" "$win64/lib/Kelvor.dll" "$@" > "$out/$n.wine" 2>&1 || echo "exit $?" >> "$out/$n.wine"
  if cmp -s "$out/$n.native" "$out/$n.wine"; then
    echo "same: $args ($(wc -l < "$out/$n.native") lines)"
  else
    echo "DIFFERENT: $args"; { diff "$out/$n.native" "$out/$n.wine" || true; } | head -20; status=1
  fi
done < tests/e2e/scenarios.txt
[ $status -eq 0 ] && echo "all $n scenarios give the same output natively and under wine64"
exit $status
