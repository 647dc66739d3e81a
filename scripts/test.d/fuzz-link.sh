#!/usr/bin/env bash
# Fuzzes the packet catchers and the answer unpacking for a bounded time (FUZZ_SECONDS, default 60) with libFuzzer
# and AddressSanitizer; its own build tree is build/fuzz, a crash is kept there as crash-*.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
cd "$ROOT"
out=build/fuzz
mkdir -p "$out/corpus"
clang++ -std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I. \
  tests/fuzz/link_fuzz.cpp bridge/core/link_answer.cpp bridge/core/link_catchers.cpp bridge/core/link_frame.cpp \
  platform/core/packet_catcher_core.cpp -o "$out/link_fuzz"
cp -n tests/fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
"$out/link_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$out/" "$out/corpus" 2>&1 | tail -n 12
echo "link fuzzing passed"
