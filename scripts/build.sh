#!/usr/bin/env bash
# Builds the Windows programs (cross, build/win) and the native parts (build/native); programs go to build/bin.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
type=${BUILD_TYPE:-RelWithDebInfo}
cmake -S . -B build/win -G Ninja -DCMAKE_BUILD_TYPE="$type" \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/win
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
cmake --build build/native
