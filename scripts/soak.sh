#!/usr/bin/env bash
# The soak, on demand and never part of the tests: 8 client processes x 20 groups x 1,000 items of the tick host at
# 1 s, every item changing every 4 s, for 30 minutes; the host's memory each minute, every change accounted for,
# the change-to-callback times, PASS or FAIL per goal. Options go to the launcher (build/bin/opc_soak_bench.exe):
#   bash scripts/soak.sh --minutes 2      # a quick look; also --clients, --groups, --items, --rate, --period
# Builds first unless NO_BUILD=1. The machine's load at the start and the end is printed beside the figures.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
[ "${NO_BUILD:-}" = 1 ] || bash scripts/build.sh >/dev/null
. scripts/wine-env.sh
trap stop_wine EXIT
start_wine
register_opc_proxy
echo "load at the start: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
wine "$ROOT/build/bin/opc_soak_bench.exe" "$@" </dev/null || status=$?
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
