#!/usr/bin/env bash
# Builds the Windows programs (cross, build/win) and the native parts (build/native); programs go to build/bin.
# The trees are the presets "win" and "native" of CMakePresets.json; BUILD_TYPE changes their build type.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
type=${BUILD_TYPE:-RelWithDebInfo}
for preset in win native; do
  cmake --preset "$preset" -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build --preset "$preset"
done
