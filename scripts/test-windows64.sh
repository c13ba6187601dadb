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
# The 32-bit exe of the windows stage (run before this one) in this 64-bit
# prefix, under WoW64: System32 names open the System32 of a 64-bit program.
# Run once more on failure, as the tests above.
exe32=$root/build/windows/bin/tiger160sum.exe
if [ ! -f "$exe32" ]; then
    echo "test-windows64: SKIP: 32-bit exe under WoW64: no $exe32 (the windows stage builds it)"
elif [ ! -x /usr/lib/wine/wine ]; then
    echo "test-windows64: SKIP: 32-bit exe under WoW64: no 32-bit wine loader (wine32, of the windows stage)"
elif ! tests/host_wow64_test.sh /usr/lib/wine/wine "$exe32"; then
    echo "test-windows64: running the 32-bit system folder test once more"
    tests/host_wow64_test.sh /usr/lib/wine/wine "$exe32"
fi
tests/package_win32_test.sh "$(scripts/package-windows.sh windows64)" "$wine64"
