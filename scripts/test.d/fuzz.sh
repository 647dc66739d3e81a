#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (build/fuzz, the preset "fuzz") and runs each for a bounded
# time: FUZZ_SECONDS per target (default 20), FUZZ_TARGETS="a b" for some of them only. Seeds come from
# tests/fuzz/corpus/<target>/; what a run finds stays in build/fuzz/corpus/<target>/, a crash in
# build/fuzz/crashes/<target>/ and the output in build/fuzz/logs/<target>.log.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
out=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p "$out/logs"
while read -r name program; do
  if [ -n "${FUZZ_TARGETS:-}" ] && [[ " $FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  mkdir -p "$out/corpus/$name" "$out/crashes/$name"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  log="$out/logs/$name.log"
  # new inputs go to the first folder only, so the seeds in the source tree stay as they are
  if ! "$program" -max_total_time="${FUZZ_SECONDS:-20}" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$out/crashes/$name/" "$out/corpus/$name" "${seeds[@]}" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzzing $name failed: replay with $program $out/crashes/$name/<file>" >&2
    exit 1
  fi
  echo "fuzzing $name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs"
done <"$out/fuzz_targets.txt"
echo "fuzzing passed"
