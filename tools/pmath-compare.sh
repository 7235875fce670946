#!/usr/bin/env bash
# Runs pmath-check natively and from the 64-bit and 32-bit Windows builds
# under wine: the portable elementary functions must give the same bits.
#
#   tools/pmath-compare.sh <native-build-dir> <win64-build-dir> <win32-build-dir>
set -euo pipefail
source "$(dirname "$0")/script-args.sh"
script_args 3 "$@"
native=$1
win64=$2
win32=$3
source "$(dirname "$0")/wine-env.sh"
"$native/bin/pmath-check" > "$native/pmath-native.txt"
status=0
for build in "$win64" "$win32"; do
  wine "$build/bin/pmath-check.exe" > "$build/pmath-wine.txt"
  if cmp -s "$native/pmath-native.txt" "$build/pmath-wine.txt"; then
    echo "pmath same as native: $build ($(wc -l < "$native/pmath-native.txt") calls)"
  else
    echo "pmath DIFFERENT: $build"; { diff "$native/pmath-native.txt" "$build/pmath-wine.txt" || true; } | head -10
    status=1
  fi
done
exit $status
