#!/usr/bin/env bash
# Installs what is missing, checks the C++ files' layout, builds, and runs every test: native (sanitised) and Windows
# (under Wine and Xvfb).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
bash scripts/install-deps.sh
# before the build: a layout fault shows in seconds
bash scripts/format-check.sh
bash scripts/build.sh
# A prefix of the tests' own: they register servers and make ports, which must not meet a scripts/run.sh beside them.
export WINEPREFIX=${WINEPREFIX:-$ROOT/build/wineprefix-tests}
. scripts/wine-env.sh
trap stop_wine EXIT
start_wine
jobs=${TEST_JOBS:-4}
ctest --test-dir build/native --output-on-failure -j "$jobs"
ctest --test-dir build/win --output-on-failure -j "$jobs"
for extra in scripts/test.d/*.sh; do [ -e "$extra" ] && bash "$extra"; done
echo "all tests passed"
