#!/usr/bin/env bash
# Installs the Debian packages that the builds and tests need, when any is
# missing: cmake, a generator, g++, GoogleTest, both mingw-w64 cross
# compilers, and wine with its 32-bit part. Does nothing when all are there.
set -euo pipefail

need=()
for pkg in cmake ninja-build g++ libgtest-dev googletest python3 \
           g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 \
           binutils-mingw-w64-i686 wine wine64; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
# 32-bit wine runs the 32-bit Tamsel.dll.
dpkg -s wine32:i386 >/dev/null 2>&1 || need+=("wine32:i386")
[ ${#need[@]} -eq 0 ] && exit 0

echo "installing: ${need[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${need[@]}"
