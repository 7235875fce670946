#!/usr/bin/env bash
# The fuzz stage of the test command: builds the libFuzzer targets with clang
# into build/fuzz and runs each one briefly on its seed corpus
# (tests/fuzz/corpus/NAME), so that a regression on outside input fails the
# tests. The long runs are made by hand (README, "Fuzzing").
#
#   tools/fuzz-smoke.sh [SECONDS]   seconds per target (default 4)
#
# New inputs a run finds go to build/fuzz/smoke/NAME, never into the tree;
# an input that fails is written to build/fuzz/artifacts/NAME-*.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-common.sh
source tools/script-args.sh
script_args 0-1 "$@"
seconds=${1:-4}
case $seconds in
  ''|*[!0-9]*) echo "fuzz-smoke.sh: SECONDS must be a whole number (usage: tools/fuzz-smoke.sh [SECONDS])" >&2; exit 2 ;;
esac
jobs=${KELVOR_JOBS:-$(nproc)}

CC=clang CXX=clang++ kelvor_configure build/fuzz -DKELVOR_FUZZ=ON -DKELVOR_TESTS=OFF >/dev/null
cmake --build build/fuzz -j "$jobs"

mkdir -p build/fuzz/artifacts
count=0
for seeds in tests/fuzz/corpus/*/; do
  name=$(basename "$seeds")
  target=build/fuzz/bin/$name
  [ -x "$target" ] || { echo "fuzz-smoke.sh: no target $name for the seeds in $seeds" >&2; exit 1; }
  work=build/fuzz/smoke/$name
  rm -rf "$work"
  mkdir -p "$work"
  extra=()
  case $name in
    fuzz_options|fuzz_resume|fuzz_build_net) extra=(-dict=tests/fuzz/fuzz_engine.dict -close_fd_mask=3) ;;
  esac
  log=build/fuzz/smoke/$name.log
  if ! "$target" -seed=1 -max_total_time="$seconds" "${extra[@]}" \
       -artifact_prefix="$PWD/build/fuzz/artifacts/$name-" "$PWD/$work" "$PWD/$seeds" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz-smoke.sh: $name failed; its log: $log" >&2
    exit 1
  fi
  runs=$(grep -o 'Done [0-9]* runs' "$log" | tail -n 1 | cut -d' ' -f2)
  echo "$name: ${runs:-?} inputs in ${seconds}s, no finding"
  count=$((count + 1))
done
# Every target has seeds.
for target in build/fuzz/bin/fuzz_*; do
  name=$(basename "$target")
  [ -d "tests/fuzz/corpus/$name" ] || { echo "fuzz-smoke.sh: $name has no seed corpus in tests/fuzz/corpus/" >&2; exit 1; }
done
echo "fuzzed $count targets for ${seconds}s each without a finding"
