#!/bin/bash
# 32-bit x86 Linux build (i686 cross compiler) with warnings as errors, and its test suite:
# the engine's differential tests run the 32-bit SSE2 path here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh i386
cmake --preset i386
cmake --build --preset i386 -j "$(nproc)"
ctest --preset i386 -j "$(nproc)"
