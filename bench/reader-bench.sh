#!/usr/bin/env bash
# The matrix reader's benchmark natively and with the 64-bit Windows build
# under wine64, side by side: Release builds in build/bench-native and
# build/bench-win64 (target kelvor_reader_bench only), each run on files it
# writes itself into a scratch folder.
#
#   bench/reader-bench.sh [READS]   best of READS reads of each file (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-common.sh
source tools/script-args.sh
script_args 0-1 "$@"
reads=${1:-5}
case $reads in
  ''|*[!0-9]*) echo "reader-bench.sh: READS must be a whole number (usage: bench/reader-bench.sh [READS])" >&2; exit 2 ;;
esac
jobs=${KELVOR_JOBS:-4}

kelvor_configure build/bench-native -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCH=ON -DKELVOR_TESTS=OFF >/dev/null
cmake --build build/bench-native -j "$jobs" --target kelvor_reader_bench >/dev/null
kelvor_configure build/bench-win64 -DCMAKE_BUILD_TYPE=Release -DKELVOR_BENCH=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake >/dev/null
cmake --build build/bench-win64 -j "$jobs" --target kelvor_reader_bench >/dev/null

scratch=build/bench-reader-files
mkdir -p "$scratch/native" "$scratch/win64"
native=$(build/bench-native/bin/kelvor_reader_bench "$scratch/native" "$reads")
source tools/wine-env.sh
windows=$(wine build/bench-win64/bin/kelvor_reader_bench.exe "$scratch/win64" "$reads" | tr -d '\r')
rmdir "$scratch/native" "$scratch/win64" "$scratch" 2>/dev/null || true

printf '%-20s %10s %14s %8s\n' "file" "native" "win64 (wine)" "ratio"
paste -d'|' <(printf '%s\n' "$native") <(printf '%s\n' "$windows") |
  while IFS='|' read -r n w; do
    shape=${n%%:*}
    ns=$(sed 's/.*: \([0-9.]*\) s/\1/' <<<"$n")
    ws=$(sed 's/.*: \([0-9.]*\) s/\1/' <<<"$w")
    ratio=$(awk -v a="$ws" -v b="$ns" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }')
    printf '%-20s %9ss %13ss %8s\n' "$shape" "$ns" "$ws" "$ratio"
  done
