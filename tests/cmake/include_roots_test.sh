#!/usr/bin/env bash
# The include roots on a small project of their own: a program finds the headers of what it links, through that
# link only; a header of a library it does not link, or of a sub-folder of a folder it may use, is not found; a
# header beside another is; and a header added after a build is found at the next build without configuring again.
set -euo pipefail
routines=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/include_roots.cmake
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir -p "$src/low/core" "$src/high" "$src/app"

cat >"$src/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(roots CXX)
include($routines)
add_library(low_core STATIC low/core/bits.cpp)
project_include_root(low_core)
add_library(low STATIC low/low.cpp)
project_include_root(low)
add_library(high STATIC high/high.cpp)
project_include_root(high)
target_link_libraries(high PUBLIC low)
add_executable(app app/main.cpp)
project_include_root(app)
target_link_libraries(app PRIVATE \${APP_LINKS})
EOF
printf '#pragma once\ninline int Bits() { return 1; }\n' >"$src/low/core/bits.h"
echo '#include "low/core/bits.h"' >"$src/low/core/bits.cpp"
printf '#pragma once\ninline int Low() { return 2; }\n' >"$src/low/low.h"
echo '#include "low/low.h"' >"$src/low/low.cpp"
printf '#pragma once\ninline int HighPart() { return 3; }\n' >"$src/high/high_part.h"
printf '#pragma once\n#include "high_part.h"\n#include "low/low.h"\ninline int High() { return HighPart() + Low(); }\n' >"$src/high/high.h"
echo '#include "high/high.h"' >"$src/high/high.cpp"

failures=0
# links, the program's includes, "builds" or the header that the compiler does not find
expect() {
  local links=$1 includes=$2 outcome=$3 log=$work/log
  printf "$includes"'int main() { return 0; }\n' >"$src/app/main.cpp"
  if cmake -S "$src" -B "$work/build" -G Ninja -DAPP_LINKS="$links" >"$log" 2>&1 &&
     cmake --build "$work/build" >>"$log" 2>&1; then
    [ "$outcome" = builds ] && return 0
    echo "FAIL: links '$links', includes '$includes': built, expected $outcome not found"
  else
    [ "$outcome" != builds ] && grep -q "$outcome: No such file" "$log" && return 0
    echo "FAIL: links '$links', includes '$includes': expected $outcome"
    cat "$log"
  fi
  failures=$((failures + 1))
}

expect high '#include "high/high.h"\n#include "low/low.h"\n' builds
expect low '#include "high/high.h"\n' high/high.h
expect low '#include "low/core/bits.h"\n' low/core/bits.h
expect 'low;low_core' '#include "low/core/bits.h"\n' builds
# a header that appears after the last build
echo 'inline int Later() { return 4; }' >"$src/low/later.h"
printf '#include "low/later.h"\nint main() { return Later() - 4; }\n' >"$src/app/main.cpp"
if ! cmake --build "$work/build" >"$work/log" 2>&1; then
  echo "FAIL: a header added after the build is not found at the next build"
  cat "$work/log"
  failures=$((failures + 1))
fi
# and one that goes is no longer found
rm "$src/low/later.h"
if cmake --build "$work/build" >"$work/log" 2>&1 || ! grep -q "low/later.h: No such file" "$work/log"; then
  echo "FAIL: a header removed after the build is still found"
  failures=$((failures + 1))
fi
[ "$failures" = 0 ] && echo "include roots: all cases as expected"
exit "$failures"
