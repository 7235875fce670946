#!/usr/bin/env bash
# The run command: builds the native libraries and the stand-in host, then
# runs the example data file through the converter filters, a viewer, the
# extractors, the tracker and network filters and an analyser, and prints the
# rows as CSV (the runs are listed in examples/run-example.txt).
#
#   bash tools/run-example.sh
#
# A fresh machine first gets what the native build needs (tools/install-deps.sh
# --build). It builds into build/native, set up exactly as the test command
# sets it up, so the two commands run in either order.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  sed -n '2,11s/^# \{0,1\}//p' "$0"
  case "$1" in -h|--help) exit 0 ;; *) echo "run-example.sh: takes no arguments" >&2; exit 2 ;; esac
fi
source tools/build-common.sh
bash tools/install-deps.sh --build
kelvor_configure build/native >/dev/null
cmake --build build/native -j "$(nproc)" --target kelvor kelvor-host >/dev/null
host=build/native/bin/kelvor-host
lib=build/native/lib/libkelvor.so
runs=0
while read -r args; do
  case "$args" in ''|'#'*) continue ;; esac
  echo "### kelvor-host $args"
  # shellcheck disable=SC2086
  eval "$host $lib $args"
  echo
  runs=$((runs + 1))
done < examples/run-example.txt
echo "run-example: $runs runs of $host with $lib (listed in examples/run-example.txt)"

# The training examples: each examples/train/*.cmd run by the command runner,
# and the files its .show lists.
bash tools/run-train-examples.sh
