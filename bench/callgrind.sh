#!/bin/sh
# Instructions per operation of the benchmark cases, counted by callgrind:
# a noise-free second measure beside the timings of kelvor_bench. Each case
# runs twice, with a few and with many operations, and the difference of
# the two totals divided by the difference of the counts is the cost of one
# operation without the set-up.
#
#   bench/callgrind.sh [path/to/kelvor_bench [--sse2]]
#
# --sse2: the engine's cases with the SSE2 loops where the processor would
# take the four-lane ones (kelvor_bench --sse2).
#
# Needs valgrind. Cases missing from the binary (the peer's, when it was
# built without FANN) are skipped.
set -eu
bench=${1:-build/bench/bench/kelvor_bench}
paths=${2-}
case "$paths" in '' | --sse2) ;; *) echo "usage: bench/callgrind.sh [path/to/kelvor_bench [--sse2]]" >&2; exit 2 ;; esac
command -v valgrind >/dev/null 2>&1 || { echo "valgrind not found" >&2; exit 2; }
[ -x "$bench" ] || { echo "no benchmark binary at $bench" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Total instructions of one run of CASE with N operations.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file="$work/out" "$bench" $paths --calls "$1" "$2" \
    >/dev/null 2>"$work/log" || return 1
  sed -n 's/^summary: *\([0-9]*\).*/\1/p; s/^totals: *\([0-9]*\).*/\1/p' "$work/out" | head -n 1
}

# Instructions per operation of CASE, from runs of LOW and HIGH operations.
per_call() {
  low=$(instructions "$1" "$2") || return 1
  high=$(instructions "$1" "$3") || return 1
  echo $(( (high - low) / ($3 - $2) ))
}

report() {
  if value=$(per_call "$1" "$3" "$4"); then
    printf '%-12s %14s instructions per %s\n' "$1" "$value" "$2"
    eval "ir_$1=$value"
  else
    printf '%-12s %14s (not in this build)\n' "$1" "-"
    eval "ir_$1=0"
  fi
}

report eval call 200 2200
report fann_run call 200 2200
report epoch epoch 2 12
report fann_epoch epoch 2 12
report getnumers call 200 2200

ratio() {
  if [ "$2" -gt 0 ] && [ "$3" -gt 0 ]; then
    awk -v a="$2" -v b="$3" -v n="$1" 'BEGIN { printf "%-12s %14.3f\n", n, a / b }'
  fi
}
ratio "eval/fann" "$ir_eval" "$ir_fann_run"
ratio "epoch/fann" "$ir_epoch" "$ir_fann_epoch"
