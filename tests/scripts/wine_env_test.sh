#!/usr/bin/env bash
# The shared Wine settings of the scripts: a display that never comes is an error with a message, and a run ends
# only the wineserver that it started itself.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'WINEPREFIX=$work/prefix wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# An Xvfb that ends at once gives no display number.
mkdir "$work/bin"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/Xvfb"
chmod +x "$work/bin/Xvfb"
out=$(env -u DISPLAY PATH="$work/bin:$PATH" bash -c ". '$ROOT/scripts/wine-env.sh'; start_wine" 2>&1)
status=$?
[ "$status" -ne 0 ] || fail "start_wine succeeded without a display"
grep -q "Xvfb gave no display" <<<"$out" || fail "no message for the missing display: $out"

# A wineserver that another run started serves on after this run's stop.
export WINEPREFIX=$work/prefix WINEARCH=win32
mkdir -p "$WINEPREFIX"
wineserver -p || fail "the other run's wineserver did not start"
env -u DISPLAY bash -c ". '$ROOT/scripts/wine-env.sh'; start_wineserver; stop_wine" >/dev/null 2>&1
wineserver -p 2>/dev/null
[ $? -eq 2 ] || fail "stop_wine ended a wineserver that it had not started"
wineserver -k 2>/dev/null
# One that it started itself, it ends.
env -u DISPLAY bash -c ". '$ROOT/scripts/wine-env.sh'; start_wineserver; stop_wine" >/dev/null 2>&1
timeout 20 wineserver -w 2>/dev/null
if wineserver -p 2>/dev/null; then wineserver -k; else fail "stop_wine left its own wineserver running"; fi

[ "$failures" -eq 0 ] && echo "wine_env_test: passed"
exit "$failures"
