#!/usr/bin/env bash
# Builds the release packages from a fresh clone, with CPack:
#   build/native/packages/kelvor-VERSION-Linux-x86_64.tar.gz
#   build/win64/packages/kelvor-VERSION-win64.zip  (64-bit Kelvor.dll and
#       tools, and the 32-bit Tamsel.dll of build/win32)
# The builds are the ones the test command tests (same folders, same
# options). VERSION is set in the top CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/build-common.sh
bash tools/install-deps.sh
jobs=$(nproc)
configure_and_build() {
  local dir=$1
  shift
  kelvor_configure "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
configure_and_build build/native
# The 32-bit build first: the Windows package takes its Tamsel.dll.
configure_and_build build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
configure_and_build build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake \
  -DKELVOR_WIN32_TAMSEL="$PWD/build/win32/lib/Tamsel.dll"
for dir in build/native build/win64; do
  rm -rf "$dir/packages"
  (cd "$dir" && cpack >/dev/null)
done
ls -l build/native/packages/*.tar.gz build/win64/packages/*.zip
