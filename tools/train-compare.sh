#!/usr/bin/env bash
# Runs every training example (examples/train/*.cmd) with the native command
# runner and with kelvor-nn.exe under wine64, each in a fresh scratch copy of
# examples/train/ with the calendar clock fixed (KELVOR_CLOCK_SEED), and
# compares every file the two runs leave, and what they print, byte for
# byte. Any difference is listed and makes the exit status 1.
#
#   tools/train-compare.sh NATIVE_BUILD WIN64_BUILD [EXAMPLES]
#
# NATIVE_BUILD and WIN64_BUILD hold bin/kelvor-nn and bin/kelvor-nn.exe (build
# folders or installation prefixes); EXAMPLES is the folder of the training
# examples (default: examples/train of this tree).
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: tools/train-compare.sh NATIVE_BUILD WIN64_BUILD [EXAMPLES]" >&2
  exit 2
fi
native=$(cd "$1" && pwd)
win64=$(cd "$2" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
examples=$(cd "${3:-$top/examples/train}" && pwd)
out=$win64/train-compare
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Fixed clock (initial weights, date lines) and time zone (the date lines
# are local time) for both runs.
export KELVOR_CLOCK_SEED=12345 TZ=UTC
# The Model command's files in the scratch copy, not in /ram/.
export KELVOR_GA_DIRECTORY=./
# The first start of wine sets up its prefix and says so; do it before comparing.
wine "$win64/bin/kelvor-nn.exe" >/dev/null 2>&1 || true

# run_in DIR COMMAND...: a fresh copy of the examples folder in DIR, the command
# run there; its output and exit status land beside DIR.
run_in() {
  local dir=$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -R "$examples/." "$dir/"
  local rc=0
  (cd "$dir" && "$@") > "$dir.out" 2>&1 || rc=$?
  echo "exit $rc" >> "$dir.out"
}

status=0
report_difference() {
  echo "DIFFERENT: $1"
  { diff "$2" "$3" || true; } | head -20
  status=1
}

shopt -s nullglob
cmds=("$examples"/*.cmd)
if [ ${#cmds[@]} -eq 0 ]; then
  echo "no $examples/*.cmd" >&2
  exit 1
fi
for cmd in "${cmds[@]}"; do
  name=$(basename "$cmd" .cmd)
  line="cmd($name.cmd)"
  run_in "$out/$name/native" "$native/bin/kelvor-nn" "$line"
  run_in "$out/$name/wine" wine "$win64/bin/kelvor-nn.exe" "$line"
  cmp -s "$out/$name/native.out" "$out/$name/wine.out" ||
    report_difference "$name: printed output" "$out/$name/native.out" "$out/$name/wine.out"
  # Every file that either run left, the copied inputs included.
  files=$( (cd "$out/$name/native" && find . -type f; cd "$out/$name/wine" && find . -type f) |
           sed 's|^\./||' | sort -u)
  n=0
  while IFS= read -r f; do
    [ -n "$f" ] || continue
    n=$((n + 1))
    a=$out/$name/native/$f
    b=$out/$name/wine/$f
    if [ ! -f "$a" ]; then
      echo "DIFFERENT: $name: $f left by the wine run only"; status=1
    elif [ ! -f "$b" ]; then
      echo "DIFFERENT: $name: $f left by the native run only"; status=1
    elif ! cmp -s "$a" "$b"; then
      report_difference "$name: $f" "$a" "$b"
    fi
  done <<< "$files"
  echo "compared: $name ($n files, $(tail -n 1 "$out/$name/native.out"))"
done
exit $status
