#!/bin/bash
# Linux on 64-bit ARM and on big-endian s390x (Debian's cross compilers), and
# x86-64 without BMI1: each built with warnings as errors, its test suite run
# under qemu-user (qemu-x86_64 -cpu Westmere for the last), the host's
# end-to-end scripts included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh cross
scripts/target-root.sh arm64 s390x
for preset in aarch64 s390x westmere; do
    echo "--- $preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j "$(nproc)"
done
