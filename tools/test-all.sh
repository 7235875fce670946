#!/usr/bin/env bash
# Builds and runs every test of the tree: the native suite, the same suite
# under AddressSanitizer + UndefinedBehaviorSanitizer, and the Windows builds
# (64-bit Kelvor.dll, 32-bit Tamsel.dll) under wine, compared with the native
# output on the same inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
# A fresh machine gets the compilers, GoogleTest and wine first.
bash tools/install-deps.sh

configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

echo "== native build and tests"
configure_and_build build/native
ctest --test-dir build/native -j "$jobs" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build and tests"
configure_and_build build/asan -DKELVOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan -j "$jobs" --output-on-failure

echo "== Windows builds"
configure_and_build build/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake
configure_and_build build/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake

echo "== exports"
bash tools/check-exports.sh build/native build/win64

echo "== Windows against native under wine"
bash tools/wine-compare.sh build/native build/win64
bash tools/check-tamsel-exports.sh build/win32/lib/Tamsel.dll
bash tools/tamsel-compare.sh build/native build/win64 build/win32
bash tools/pmath-compare.sh build/native build/win64 build/win32
bash tools/train-compare.sh build/native build/win64
bash tools/install-check.sh build/native build/win64
echo "== all tests passed"
