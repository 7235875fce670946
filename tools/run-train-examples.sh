#!/usr/bin/env bash
# The training part of the run command: builds the command runner, then runs
# every training example examples/train/NAME.cmd as kelvor-nn "cmd(NAME.cmd)"
# in a fresh copy of examples/train/ (build/native/train-example/NAME, left
# there to look at) and prints the files that NAME.show lists, one name a
# line. Set KELVOR_CLOCK_SEED to repeat a run's initial weights exactly. The
# Model command's files go into the copy (KELVOR_GA_DIRECTORY=./), not /ram/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-common.sh
kelvor_configure build/native >/dev/null
cmake --build build/native -j "$(nproc)" --target kelvor-nn >/dev/null
runner=$PWD/build/native/bin/kelvor-nn
export KELVOR_GA_DIRECTORY=./
for cmd in examples/train/*.cmd; do
  [ -f "$cmd" ] || continue
  name=$(basename "$cmd" .cmd)
  dir=build/native/train-example/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -R examples/train/. "$dir/"
  echo "### kelvor-nn \"cmd($name.cmd)\" (in a copy of examples/train: $dir)"
  (cd "$dir" && "$runner" "cmd($name.cmd)") 2>&1 || echo "kelvor-nn exit status $?"
  echo
  show=examples/train/$name.show
  [ -f "$show" ] || continue
  while IFS= read -r f || [ -n "$f" ]; do
    case "$f" in ''|'#'*) continue ;; esac
    echo "### $dir/$f"
    if [ -f "$dir/$f" ]; then cat "$dir/$f"; else echo "(not written)"; fi
    echo
  done < "$show"
done
