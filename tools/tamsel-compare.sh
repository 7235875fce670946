#!/usr/bin/env bash
# Runs tamsel-host over the test cycles (tests/features/cycles.txt) with the
# native libtamsel.so, with the 64-bit Tamsel.dll under wine64 and with the
# 32-bit Tamsel.dll under 32-bit wine (wine picks the loader from the PE
# file), and compares the three outputs byte for byte.
#
#   tools/tamsel-compare.sh <native-build-dir> <win64-build-dir> <win32-build-dir>
#
# Exits non-zero when a run fails or any output differs from the native one.
set -euo pipefail
source "$(dirname "$0")/script-args.sh"
script_args 3 "$@"
src=$(cd "$(dirname "$0")/.." && pwd)
cycles=$src/tests/features/cycles.txt
native=$(cd "$1" && pwd)
win64=$(cd "$2" && pwd)
win32=$(cd "$3" && pwd)

# A Unix path as the Windows program sees it through wine's Z: drive.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

check_pe() {
  local objdump=$1 dll=$2 format=$3
  local head
  head=$("$objdump" -f "$dll" 2>&1 || true)
  if ! grep -q "file format $format\$" <<<"$head"; then
    echo "$dll is not a $format file" >&2
    exit 1
  fi
}

source "$src/tools/wine-env.sh"

run_wine() {
  local dir=$1 out=$2
  wine "$dir/bin/tamsel-host.exe" "$(winpath "$dir/lib/Tamsel.dll")" "$(winpath "$cycles")" \
    > "$out"
}

check_pe x86_64-w64-mingw32-objdump "$win64/lib/Tamsel.dll" pei-x86-64
check_pe i686-w64-mingw32-objdump "$win32/lib/Tamsel.dll" pei-i386

"$native/bin/tamsel-host" "$native/lib/libtamsel.so" "$cycles" > "$native/tamsel-native.txt"
run_wine "$win64" "$win64/tamsel-win64.txt"
run_wine "$win32" "$win32/tamsel-win32.txt"

status=0
for out in "$win64/tamsel-win64.txt" "$win32/tamsel-win32.txt"; do
  if cmp -s "$native/tamsel-native.txt" "$out"; then
    echo "same as native: $out ($(tail -n 1 "$out"))"
  else
    echo "DIFFERENT from native: $out"
    diff "$native/tamsel-native.txt" "$out" | head -40 || true
    status=1
  fi
done
exit $status
