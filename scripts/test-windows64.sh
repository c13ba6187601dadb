#!/bin/bash
# 64-bit Windows build (mingw-w64) with warnings as errors, its tests under
# 64-bit wine in a prefix of its own, and the release zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh windows64
export WINEDEBUG=-all WINEARCH=win64 WINEPREFIX=${TIGER160_WINEPREFIX:-$HOME/.wine64}
# Wine maps non-ASCII ANSI names to host file names through the locale.
export LC_ALL=C.UTF-8
wine64=/usr/lib/wine/wine64
# Create the prefix once, before tests start in parallel; without the .NET
# and HTML engines, which would ask to be downloaded.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    WINEDLLOVERRIDES="mscoree,mshtml=" "$wine64" wineboot -i
    /usr/lib/wine/wineserver -w  # until the prefix is written out
fi
cmake --preset windows64 -DTIGER160_WINEPREFIX="$WINEPREFIX"
cmake --build --preset windows64 -j "$(nproc)"
scripts/wine-unc-share.sh "$WINEPREFIX"
ctest --preset windows64 -j "$(nproc)"
tests/package_win32_test.sh "$(scripts/package-windows.sh windows64)" "$wine64"
