#!/usr/bin/env bash
# Fuzzes the address list reader, the device file writer and reader and the filter files for a bounded time each
# (FUZZ_SECONDS, default 30) in a clang tree of their own, build/fuzz-configurator; a crash is kept there as crash-*.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
out=build/fuzz-configurator
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --target adr_fuzz device_file_fuzz filter_fuzz
for target in adr_fuzz device_file_fuzz filter_fuzz; do
  mkdir -p "$out/corpus/$target"
  cp -n tests/fuzz/corpus/$target/* "$out/corpus/$target/"
  "$out/tests/fuzz/$target" -max_total_time="${FUZZ_SECONDS:-30}" -max_len=8192 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$out/" "$out/corpus/$target" 2>&1 | tail -n 4
done
echo "configurator fuzzing passed"
