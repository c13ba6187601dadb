#!/bin/bash
# Builds the Windows release, build/windows/tiger160-<version>-win32.zip
# (tiger160.dll, tiger160sum.exe, README.md, SHA256SUMS), and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh windows >&2
export WINEDEBUG=-all
cmake --preset windows >&2
cmake --build --preset windows -j "$(nproc)" >&2
cpack --config build/windows/CPackConfig.cmake -B build/windows >&2
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/windows/CPackConfig.cmake)
echo "$root/build/windows/$name.zip"
