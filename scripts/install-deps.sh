#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12; does nothing for what is already there.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
pkgs=(cmake make ninja-build g++ clang clang-format llvm libclang-rt-14-dev googletest
      g++-mingw-w64-i686 mingw-w64 mingw-w64-tools
      wine wine32:i386 wine64 libwine-dev xvfb x11-utils socat procps python3)
for p in "${pkgs[@]}"; do have "$p" || need+=("$p"); done
[ ${#need[@]} -eq 0 ] && exit 0
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
if ! dpkg --print-foreign-architectures | grep -q i386; then $SUDO dpkg --add-architecture i386; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
