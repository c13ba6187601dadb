#!/bin/bash
# 32-bit Windows build (mingw-w64) with warnings as errors, its tests under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh windows
export WINEDEBUG=-all
# Wine maps non-ASCII ANSI names to host file names through the locale.
export LC_ALL=C.UTF-8
cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
ctest --preset windows -j "$(nproc)"
# The release zip, from the build above.
tests/package_win32_test.sh "$(scripts/package-windows.sh)"
