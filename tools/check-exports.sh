#!/usr/bin/env bash
# Checks that libkelvor.so and Kelvor.dll export exactly the entry points
# listed in tests/e2e/kelvor_exports.txt, by plain undecorated name.
#
#   tools/check-exports.sh <native-build-dir> <win64-build-dir>
set -euo pipefail
source "$(dirname "$0")/script-args.sh"
script_args 2 "$@"
native=$1
win64=$2
expected=$(grep -v '^#' tests/e2e/kelvor_exports.txt | sort)
so_exports=$(nm -D --defined-only "$native/lib/libkelvor.so" | awk '$2 ~ /^[TDBRVWi]$/ {print $3}' \
  | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort)
dll_exports=$(x86_64-w64-mingw32-objdump -p "$win64/lib/Kelvor.dll" \
  | awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF} t && /^$/ {t=0}' | sort)
status=0
if [ "$so_exports" != "$expected" ]; then
  echo "libkelvor.so exports differ:"; diff <(echo "$expected") <(echo "$so_exports") || true; status=1
fi
if [ "$dll_exports" != "$expected" ]; then
  echo "Kelvor.dll exports differ:"; diff <(echo "$expected") <(echo "$dll_exports") || true; status=1
fi
if ! x86_64-w64-mingw32-objdump -f "$win64/lib/Kelvor.dll" | grep -q 'file format pei-x86-64'; then
  echo "Kelvor.dll is not a 64-bit PE file"; status=1
fi
[ $status -eq 0 ] && echo "exports: $(echo "$expected" | tr '\n' ' ')"
exit $status
