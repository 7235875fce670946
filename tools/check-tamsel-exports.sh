#!/usr/bin/env bash
# Checks that a build of the feature library exports GetNumers and nothing
# else, under its plain name. Tamsel.dll must also be a 32-bit Windows file
# (PE32, i386); libtamsel.so is checked through its dynamic symbol table.
#
#   tools/check-tamsel-exports.sh <Tamsel.dll | libtamsel.so>
set -euo pipefail
source "$(dirname "$0")/script-args.sh"
script_args 1 "$@"
if [ ! -f "$1" ]; then
  echo "$(basename "$0"): no file $1" >&2
  exit 2
fi
lib=$1
if [ "$(head -c 2 "$lib")" = "MZ" ]; then
  head=$(i686-w64-mingw32-objdump -f "$lib" 2>&1 || true)
  if ! grep -q 'file format pei-i386$' <<<"$head"; then
    echo "$lib is not a 32-bit PE file (PE32, i386)" >&2
    exit 1
  fi
  private=$(i686-w64-mingw32-objdump -p "$lib")
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {t=1; next} t && /^\t\[/ {print $NF} t && /^$/ {t=0}' \
    <<<"$private")
  count=$(awk '/^\tExport Address Table[ \t]+[0-9a-fA-F]+$/ {print $NF; exit}' <<<"$private")
  if [ "$count" != "00000001" ]; then
    echo "$lib has $count entries in its export address table, not 1" >&2
    exit 1
  fi
else
  # Every defined dynamic symbol, whatever its type (unique, weak, absolute
  # and indirect ones included), but the linker's own section marks.
  exports=$(nm -D --defined-only "$lib" | awk 'NF >= 3 {print $NF}' \
    | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' || true)
fi
if [ "$exports" != "GetNumers" ]; then
  echo "$lib exports:" >&2
  echo "${exports:-(nothing)}" >&2
  echo "expected exactly GetNumers" >&2
  exit 1
fi
echo "$lib exports exactly GetNumers"
