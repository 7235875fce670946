#!/usr/bin/env bash
# The training part of the run command: builds the command runner, then runs
# every training example examples/train/NAME.cmd as kelvor-nn "cmd(NAME.cmd)"
# in a fresh copy of examples/train/ (build/native/train-example/NAME, left
# there to look at) and prints the files that NAME.show lists, one name a
# line. Set KELVOR_CLOCK_SEED to repeat a run's initial weights exactly. The
# Model command's files go into the copy (KELVOR_GA_DIRECTORY=./), not /ram/.
# The exit status is 1 when a run did not end with status 0.
set -euo pipefail
source "$(dirname "$0")/script-args.sh"
script_args 0 "$@"
cd "$(dirname "$0")/.."
source tools/build-common.sh
kelvor_configure build/native >/dev/null
cmake --build build/native -j "$(nproc)" --target kelvor-nn >/dev/null
runner=$PWD/build/native/bin/kelvor-nn
status=0
export KELVOR_GA_DIRECTORY=./
for cmd in examples/train/*.cmd; do
  [ -f "$cmd" ] || continue
  name=$(basename "$cmd" .cmd)
  dir=build/native/train-example/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -R examples/train/. "$dir/"
  echo "### kelvor-nn \"cmd($name.cmd)\" (in a copy of examples/train: $dir)"
  rc=0
  (cd "$dir" && "$runner" "cmd($name.cmd)") 2>&1 || rc=$?
  if [ $rc -ne 0 ]; then
    echo "kelvor-nn exit status $rc"
    status=1
  fi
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
exit $status
