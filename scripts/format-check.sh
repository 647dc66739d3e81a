#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what clang-format makes of it with .clang-format, naming the
# files. The files are those git knows or would add (build/ and other ignored files are not ours to format).
# Another clang-format than Debian 12's (14) may lay out some lines differently.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h')
[ ${#files[@]} -gt 0 ] || { echo "format check: no C++ files found (not a git checkout?)" >&2; exit 1; }
if out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
  echo "format check: ${#files[@]} files as clang-format lays them out"
  exit 0
fi
failing=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$out" | sort -u)
if [ -z "$failing" ]; then
  echo "$out" | head -n 40 >&2
  echo "format check: clang-format failed" >&2
  exit 1
fi
echo "format check: these files differ from clang-format's layout ($(clang-format --version)):" >&2
echo "$failing" | sed 's/^/  /' >&2
echo "format them with: clang-format -i $(echo $failing)" >&2
exit 1
