#!/usr/bin/env bash
# The layout check: run for real in a repository of the test's own, it names each C++ file that clang-format would
# change, whether git has it yet or not, passes over ignored ones such as the build trees, and passes once they are
# laid out.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir -p "$work/scripts" "$work/src" "$work/build"
cp "$ROOT/scripts/format-check.sh" "$work/scripts/"
cp "$ROOT/.clang-format" "$work/"
echo "/build/" >"$work/.gitignore"
badly='int  f( int a ){return a;}'
printf 'int f(int a) { return a; }\n' >"$work/src/kept.cpp"
echo "$badly" >"$work/src/known.h"
echo "$badly" >"$work/src/new.cpp"
echo "$badly" >"$work/build/generated.cpp"
git -C "$work" init -q && git -C "$work" add .gitignore src/kept.cpp src/known.h || fail "no repository"

out=$(bash "$work/scripts/format-check.sh" 2>&1)
[ $? -ne 0 ] || fail "the check passed with files out of layout"
grep -qx "  src/known.h" <<<"$out" || fail "the file git has is not named: $out"
grep -qx "  src/new.cpp" <<<"$out" || fail "the file git does not have yet is not named: $out"
grep -q "kept.cpp\|generated.cpp" <<<"$out" && fail "a file in layout or an ignored one is named: $out"

clang-format -i "$work/src/known.h" "$work/src/new.cpp"
out=$(bash "$work/scripts/format-check.sh" 2>&1) || fail "the check failed once every file was laid out: $out"

[ "$failures" -eq 0 ] && echo "format_check_test: passed"
exit "$failures"
