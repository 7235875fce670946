#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, when any is
# missing: cmake, a generator, g++, GoogleTest, both mingw-w64 cross
# compilers, and wine with its 32-bit part. Does nothing when all are there.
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
           binutils-mingw-w64-i686 wine wine64; do
  [ $build_only -eq 1 ] && [[ $native_pkgs != *" $pkg "* ]] && continue
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# 32-bit wine runs the 32-bit Tamsel.dll.
[ $build_only -eq 1 ] || dpkg -s wine32:i386 >/dev/null 2>&1 || need+=("wine32:i386")
[ ${#need[@]} -eq 0 ] && exit 0

echo "installing: ${need[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ $build_only -eq 0 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
