#!/bin/bash
# The main job: installs what the build needs, builds the plug-in and the
# host, and prints the Tiger/160 digest of each named file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" native >&2
cmake --preset native -S "$root" >/dev/null
cmake --build "$root/build/native" --target tiger160sum -j "$(nproc)" >/dev/null
exec "$root/build/native/bin/tiger160sum" "$@"
