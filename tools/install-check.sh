#!/usr/bin/env bash
# Checks what an installation and the release packages hold:
# - installs the native and the 64-bit Windows build (with the 32-bit
#   Tamsel.dll) into scratch prefixes, and finds there exactly the intended
#   files;
# - runs the installed host on the installed example data, natively and the
#   Windows one under wine64, with the rows of the run command
#   (examples/run-example.txt), and compares every output with the same run
#   from the build tree;
# - runs the installed runners (native, and the Windows one under wine64) on
#   the installed training examples, comparing every file they leave
#   (tools/train-compare.sh);
# - checks that the installed Windows files depend on system DLLs only, that
#   Kelvor.dll and the tools are 64-bit and that Tamsel.dll is the 32-bit one
#   exporting GetNumers alone;
# - makes the packages with cpack and lists their contents against the same
#   intended files.
#
#   tools/install-check.sh NATIVE_BUILD WIN64_BUILD
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: tools/install-check.sh NATIVE_BUILD WIN64_BUILD" >&2
  exit 2
fi
top=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "$1" && pwd)
win64=$(cd "$2" && pwd)
out=$native/install-check
export WINEPREFIX=${WINEPREFIX:-$top/build/wineprefix}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
status=0
fail() { echo "FAILED: $*"; status=1; }

rm -rf "$out"
mkdir -p "$out"
cmake --install "$native" --prefix "$out/native" >/dev/null
cmake --install "$win64" --prefix "$out/win64" >/dev/null

# The intended files of each installation: its own and the example tree.
share=share/kelvor
examples_list() { (cd "$top/examples" && find . -type f | sed "s|^\./|$share/examples/|"); }
expected_native=$(
  printf '%s\n' bin/kelvor-host bin/kelvor-nn lib/libkelvor.so lib/libtamsel.so "$share/README.txt"
  examples_list)
expected_win64=$(
  printf '%s\n' bin/Kelvor.dll bin/Tamsel.dll bin/kelvor-host.exe bin/kelvor-nn.exe "$share/README.txt"
  examples_list)

# compare_list WHAT EXPECTED ACTUAL
compare_list() {
  if [ "$(sort <<<"$2")" = "$(sort <<<"$3")" ]; then
    echo "same: $1 ($(wc -l <<<"$3") files)"
  else
    fail "$1 holds other files than intended (< intended, > found):"
    diff <(sort <<<"$2") <(sort <<<"$3") || true
  fi
}
prefix_list() { (cd "$1" && find . -type f | sed 's|^\./||'); }
compare_list "native installation" "$expected_native" "$(prefix_list "$out/native")"
compare_list "Windows installation" "$expected_win64" "$(prefix_list "$out/win64")"

# The Windows files: system DLLs only, and the right machine for each.
system_dlls='^(kernel32|msvcrt|user32|advapi32|ntdll|ws2_32|shell32|ole32|oleaut32|bcrypt|gdi32)\.dll$'
check_windows_files() {
  local dir=$1 f dep
  for f in "$dir"/bin/*.dll "$dir"/bin/*.exe; do
    while read -r dep; do
      if ! grep -qiE "$system_dlls" <<<"$dep"; then
        fail "$(basename "$f") depends on $dep, not a system DLL"
      fi
    done < <(x86_64-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ {print $3}')
  done
  for f in Kelvor.dll kelvor-host.exe kelvor-nn.exe; do
    x86_64-w64-mingw32-objdump -f "$dir/bin/$f" | grep -q 'file format pei-x86-64$' ||
      fail "$f is not a 64-bit Windows file"
  done
  bash "$top/tools/check-tamsel-exports.sh" "$dir/bin/Tamsel.dll" >/dev/null ||
    fail "$dir/bin/Tamsel.dll is not the 32-bit Tamsel.dll exporting GetNumers alone"
}
check_windows_files "$out/win64"

# The run command's host rows: build tree against installation. Paths are
# relative to the folder each run starts in, so the Windows runs see plain
# relative names; the installation's example data replace examples/.
wine "$win64/bin/kelvor-host.exe" >/dev/null 2>&1 || true
rel_win64=$(realpath --relative-to="$top" "$win64")
n=0
while read -r args; do
  case "$args" in ''|'#'*) continue ;; esac
  n=$((n + 1))
  installed_args=${args//examples\//$share/examples/}
  eval "set -- $args"
  (cd "$top" && "$native/bin/kelvor-host" "$native/lib/libkelvor.so" "$@") > "$out/$n.build" 2>&1 ||
    echo "exit $?" >> "$out/$n.build"
  (cd "$top" && wine "$win64/bin/kelvor-host.exe" "$rel_win64/lib/Kelvor.dll" "$@") \
    > "$out/$n.build-wine" 2>&1 || echo "exit $?" >> "$out/$n.build-wine"
  eval "set -- $installed_args"
  (cd "$out/native" && bin/kelvor-host lib/libkelvor.so "$@") > "$out/$n.installed" 2>&1 ||
    echo "exit $?" >> "$out/$n.installed"
  (cd "$out/win64" && wine bin/kelvor-host.exe bin/Kelvor.dll "$@") > "$out/$n.installed-wine" 2>&1 ||
    echo "exit $?" >> "$out/$n.installed-wine"
  for side in "" -wine; do
    if cmp -s "$out/$n.build$side" "$out/$n.installed$side"; then
      echo "same${side:+ under wine}: $installed_args ($(wc -l < "$out/$n.installed$side") lines)"
    else
      fail "installed host${side:+ under wine}: $installed_args"
      { diff "$out/$n.build$side" "$out/$n.installed$side" || true; } | head -20
    fi
  done
done < "$top/examples/run-example.txt"

# The installed runners on the installed training examples.
bash "$top/tools/train-compare.sh" "$out/native" "$out/win64" "$out/native/$share/examples/train" ||
  fail "installed runners differ on the training examples"

# The packages: the same intended files under one top folder each.
rm -rf "$native/packages" "$win64/packages"
(cd "$native" && cpack -G TGZ >/dev/null)
(cd "$win64" && cpack -G ZIP >/dev/null)
tgz=$(ls "$native"/packages/*.tar.gz)
zip=$(ls "$win64"/packages/*.zip)
# Files only (directory entries end in "/"), top folder dropped.
tgz_list=$(tar tzf "$tgz" | grep -v '/$' | sed 's|^[^/]*/||')
zip_list=$(python3 -c 'import sys, zipfile; print("\n".join(zipfile.ZipFile(sys.argv[1]).namelist()))' "$zip" |
           grep -v '/$' | sed 's|^[^/]*/||')
compare_list "$(basename "$tgz")" "$expected_native" "$tgz_list"
compare_list "$(basename "$zip")" "$expected_win64" "$zip_list"
mkdir -p "$out/zip"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$out/zip"
check_windows_files "$(ls -d "$out"/zip/*/)"

[ $status -eq 0 ] && echo "install-check: installations and packages as intended"
exit $status
