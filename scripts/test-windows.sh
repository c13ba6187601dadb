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
# The build ran wine (test discovery), so the prefix exists.
scripts/wine-unc-share.sh "${WINEPREFIX:-$HOME/.wine}"
# Under heavy load the 32-bit wine process has been seen to die of SIGSEGV
# after a test had printed its whole result (a crash in wine's exit, not in
# the test): failed tests run once more, and fail the stage only if they fail
# again. The first failure stays in the log above.
if ! ctest --preset windows -j "$(nproc)"; then
    echo "test-windows: running the failed tests once more"
    ctest --preset windows --rerun-failed
fi
# The release zip, from the build above.
tests/package_win32_test.sh "$(scripts/package-windows.sh)"
