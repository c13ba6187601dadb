#!/bin/bash
# The benchmarks as a quick smoke run (seconds): every program builds, every
# peer's digest agrees with ours, the table and the plot are written. No
# figures are judged here; they come from the full run (scripts/bench.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/bench.sh --quick
for f in build/bench-smoke/results.md build/bench-smoke/results.png; do
    [ -s "$f" ] || { echo "bench smoke: $f missing" >&2; exit 1; }
done
for section in "x86-64, Google Benchmark" "i386, own harness" "x86-64 placements" "i386 placements" \
        "32-bit Windows DLL under wine" "64-bit Windows DLL under wine64" "End to end" "Check mode" "Many small files" \
        "Keeping lists"; do
    grep -q "^$section" build/bench-smoke/results.md || { echo "bench smoke: no '$section' table" >&2; exit 1; }
done
echo "bench smoke: ok"
