#!/bin/bash
# Builds a Windows release and prints its path:
#   package-windows.sh            build/windows/tiger160-<version>-win32.zip
#   package-windows.sh windows64  build/windows64/tiger160-<version>-win64.zip
# Each holds tiger160.dll, tiger160sum.exe, README.txt (for Windows users) and
# SHA256SUMS.
set -euo pipefail
preset=${1:-windows}
case $preset in windows|windows64) ;; *) echo "package-windows.sh: unknown preset '$preset'" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh "$preset" >&2
export WINEDEBUG=-all
# Time stamps inside the zip: the commit's time, unless the caller sets one.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
    export SOURCE_DATE_EPOCH
fi
cmake --preset "$preset" >&2
cmake --build --preset "$preset" -j "$(nproc)" >&2
cpack --config "build/$preset/CPackConfig.cmake" -B "build/$preset" >&2
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "build/$preset/CPackConfig.cmake")
echo "$root/build/$preset/$name.zip"
