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
# As in the 32-bit stage: under heavy load a wine64 run of the exe has been
# seen, once in some hundreds, to end with no output and no message; failed
# tests run once more and fail the stage only if they fail again. The first
# failure stays in the log above.
if ! ctest --preset windows64 -j "$(nproc)"; then
    echo "test-windows64: running the failed tests once more"
    ctest --preset windows64 --rerun-failed
fi
tests/package_win32_test.sh "$(scripts/package-windows.sh windows64)" "$wine64"
