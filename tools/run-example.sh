#!/usr/bin/env bash
# Builds the native libraries and the stand-in host, then runs the example
# data file through the converter filters (and a viewer fed by one) and
# prints the rows as CSV.
set -euo pipefail
cd "$(dirname "$0")/.."
generator=()
# Ninja when the machine has it (the test command installs it), else make.
if [ ! -f build/native/CMakeCache.txt ] && command -v ninja >/dev/null; then generator=(-G Ninja); fi
cmake -S . -B build/native "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/native -j "$(nproc)" --target kelvor kelvor-host >/dev/null
host=build/native/bin/kelvor-host
lib=build/native/lib/libkelvor.so
while read -r args; do
  case "$args" in ''|'#'*) continue ;; esac
  echo "### kelvor-host $args"
  # shellcheck disable=SC2086
  eval "$host $lib $args"
  echo
done < examples/run-example.txt

# The training examples: each examples/train/*.cmd run by the command runner,
# and the files its .show lists.
bash tools/run-train-examples.sh
