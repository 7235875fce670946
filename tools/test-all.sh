#!/usr/bin/env bash
# The test command: builds and runs every test of the tree, one stage after
# another: the native suite (each test in a process of its own, then each
# test program whole in a shuffled order), the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, a brief run of every
# libFuzzer target on its seed corpus, the Windows builds (64-bit
# Kelvor.dll, 32-bit Tamsel.dll) and their output under wine compared with
# the native output, the training examples under wine, the installations.
#
#   bash tools/test-all.sh            every stage, from installing what is missing
#   bash tools/test-all.sh STAGE...   only these stages (after a full run)
#   bash tools/test-all.sh --list     the stage names
#
# Each stage prints one line; its whole output goes to build/test-logs/STAGE.log.
# KELVOR_JOBS sets the number of parallel build and test jobs (default: all cores).
# The run stops at the first stage that fails, shows the end of its log and
# says how to rerun it. A stage that exits with status 77 is skipped; the last
# line of its output says why.
set -uo pipefail
cd "$(dirname "$0")/.."
source tools/build-common.sh
jobs=${KELVOR_JOBS:-$(nproc)}
logs=build/test-logs
export WINEPREFIX=$PWD/build/wineprefix

build() {
  local dir=$1
  shift
  kelvor_configure "$dir" "$@" && cmake --build "$dir" -j "$jobs"
}

# Runs a build's ctest suite (every test in a process of its own). Tests
# that skipped themselves are noted for the summary at the end of the run.
ctest_summary=
run_ctest() {
  local out status=0
  out=$(ctest --test-dir "$1" -j "$jobs" --output-on-failure 2>&1) || status=$?
  printf '%s\n' "$out"
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' <<<"$out" |
    while read -r name; do echo "$name ($1)"; done >>"$logs/skipped-tests.txt"
  ctest_summary=$(grep -m1 'tests passed' <<<"$out")
  echo "$ctest_summary"
  return $status
}

# Runs every test program of a build once more whole, all its tests in one
# process in a shuffled order: a test that leaves state behind for another,
# or that ends the process in the middle (which a process of its own would
# show as passed), fails here. The closing line of a whole run must be there.
whole_runs() {
  local dir=$1 path program out status n=0 seed=$((RANDOM % 99999 + 1))
  for path in "$dir"/tests/test_*; do
    [ -f "$path" ] && [ -x "$path" ] || continue
    program=$(basename "$path")
    n=$((n + 1))
    status=0
    out=$(cd "$dir/tests" && TZ=UTC LC_ALL=C "./$program" --gtest_shuffle --gtest_random_seed=$seed 2>&1) ||
      status=$?
    if [ $status -ne 0 ] || ! grep -q '^\[  PASSED  \] ' <<<"$out"; then
      tail -n 30 <<<"$out"
      echo "$program run whole did not pass (exit $status; rerun: cd $dir/tests &&" \
           "TZ=UTC LC_ALL=C ./$program --gtest_shuffle --gtest_random_seed=$seed)"
      return 1
    fi
  done
  echo "$ctest_summary; $n test programs pass run whole and shuffled"
}

native_stage() { build build/native -DKELVOR_TESTS=ON && run_ctest build/native && whole_runs build/native; }

asan_stage() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1
  build build/asan -DKELVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DKELVOR_TESTS=ON &&
    run_ctest build/asan && whole_runs build/asan
}

win_build_stage() {
  build "build/$1" "-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$2-w64-mingw32.cmake" &&
    echo "built build/$1 ($2)"
}

# The stages, in order. One line each: stage NAME COMMAND [ARGS...]; the
# command runs from the top of the tree with set -e.
stages() {
  stage deps           bash tools/install-deps.sh
  stage native         native_stage
  stage asan           asan_stage
  stage fuzz           bash tools/fuzz-smoke.sh
  stage win64          win_build_stage win64 x86_64
  stage win32          win_build_stage win32 i686
  stage exports        bash tools/check-exports.sh build/native build/win64
  stage wine-e2e       bash tools/wine-compare.sh build/native build/win64
  stage tamsel-exports bash tools/check-tamsel-exports.sh build/win32/lib/Tamsel.dll
  stage tamsel-wine    bash tools/tamsel-compare.sh build/native build/win64 build/win32
  stage pmath-wine     bash tools/pmath-compare.sh build/native build/win64 build/win32
  stage train-wine     bash tools/train-compare.sh build/native build/win64
  stage install        bash tools/install-check.sh build/native build/win64
}

mode=collect
names=()
passed=()
skipped=()
started=$SECONDS

stage() {
  local name=$1
  shift
  if [ "$mode" = collect ]; then
    names+=("$name")
    return 0
  fi
  if [ ${#selected[@]} -gt 0 ] && [[ " ${selected[*]} " != *" $name "* ]]; then
    return 0
  fi
  local log=$logs/$name.log t0=$SECONDS status note
  printf '%-16s ' "$name"
  ( set -e; "$@" ) >"$log" 2>&1 </dev/null
  status=$?
  note=$(grep -v '^[[:space:]]*$' "$log" | tail -n 1 | cut -c1-100)
  if [ $status -eq 0 ]; then
    echo "passed ($((SECONDS - t0))s) ${note}"
    passed+=("$name")
  elif [ $status -eq 77 ]; then
    echo "skipped: ${note}"
    skipped+=("$name")
  else
    echo "FAILED (exit $status, $((SECONDS - t0))s); the end of $log:"
    tail -n 25 "$log" | sed 's/^/    /'
    echo "test-all: stage $name FAILED${passed[*]:+ (passed: ${passed[*]})}; its output: $log;" \
         "rerun it: bash tools/test-all.sh $name"
    exit 1
  fi
}

stages
case "${1-}" in
  -h|--help) sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"; exit 0 ;;
  --list) printf '%s\n' "${names[@]}"; exit 0 ;;
  -*) echo "test-all.sh: unknown option '$1' (see bash tools/test-all.sh --help)" >&2; exit 2 ;;
esac
selected=("$@")
for want in "${selected[@]}"; do
  if [[ " ${names[*]} " != *" $want "* ]]; then
    echo "test-all.sh: no stage '$want'; the stages: ${names[*]}" >&2
    exit 2
  fi
done
mkdir -p "$logs"
rm -f "$logs/skipped-tests.txt"
mode=run
stages
echo "test-all: passed: ${passed[*]:-none}${skipped[*]:+; skipped: ${skipped[*]}}" \
     "($((SECONDS - started))s; logs in $logs/)"
if [ -s "$logs/skipped-tests.txt" ]; then
  echo "test-all: tests that skipped themselves:"
  sed 's/^/    /' "$logs/skipped-tests.txt"
fi
