#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, when any is
# missing: cmake, a generator, g++, GoogleTest, both mingw-w64 cross
# compilers, wine with its 32-bit part, clang with its libFuzzer runtime
# (the fuzz stage), and a locale with a decimal comma, de_DE.UTF-8 (the
# locale test). Does nothing when all are there.
#
#   tools/install-deps.sh [--build]
#
# --build: only what the native build needs (the run command): cmake, ninja,
# g++, GoogleTest and python3.
set -euo pipefail

build_only=0
case "${1-}" in
  '') ;;
  --build) build_only=1 ;;
  -h|--help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "install-deps.sh: unknown option '$1' (usage: tools/install-deps.sh [--build])" >&2; exit 2 ;;
esac
native_pkgs=" cmake ninja-build g++ libgtest-dev googletest python3 "

need=()
for pkg in cmake ninja-build g++ libgtest-dev googletest python3 \
           g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
           binutils-mingw-w64-i686 wine wine64 clang locales; do
  [ $build_only -eq 1 ] && [[ $native_pkgs != *" $pkg "* ]] && continue
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# 32-bit wine runs the 32-bit Tamsel.dll.
[ $build_only -eq 1 ] || dpkg -s wine32:i386 >/dev/null 2>&1 || need+=("wine32:i386")
# libFuzzer's runtime comes in a package of its own, named after clang's
# major version (only recommended by the compiler's packages).
fuzzer_runtime() {
  local major
  major=$(clang --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\)\..*/\1/p' | head -n 1)
  [ -n "$major" ] && echo "libclang-rt-$major-dev"
}
has_comma_locale() { locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\{0,1\}8'; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
add_comma_locale() {
  has_comma_locale && return 0
  echo "generating the locale de_DE.UTF-8"
  if grep -q '^# *de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    "${sudo[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'de_DE.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo[@]}" locale-gen
}

if [ $build_only -eq 0 ]; then
  rt=$(fuzzer_runtime || true)
  [ -z "$rt" ] || dpkg -s "$rt" >/dev/null 2>&1 || need+=("$rt")
fi
if [ ${#need[@]} -eq 0 ]; then
  [ $build_only -eq 1 ] || add_comma_locale
  exit 0
fi

echo "installing: ${need[*]}"
if [ $build_only -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
if [ $build_only -eq 0 ]; then
  # clang was only now installed: its runtime package is known now.
  rt=$(fuzzer_runtime || true)
  if [ -n "$rt" ] && ! dpkg -s "$rt" >/dev/null 2>&1; then
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "$rt"
  fi
  add_comma_locale
fi
