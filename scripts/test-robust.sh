#!/bin/bash
# Robustness: the whole suite under ASan+UBSan and under TSan, the host under
# valgrind, and short bounded fuzzing runs of the engine (x86-64 and 32-bit).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh native robust
jobs=$(nproc)

# A finding stops the program with an error; leaks count as findings.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# The builds side by side; a failed one shows its log.
presets=(asan tsan fuzz fuzz-i386 ci)
mkdir -p build
declare -A pid
for p in "${presets[@]}"; do
    { cmake --preset "$p" && cmake --build --preset "$p" -j "$jobs"; } >"build/$p.log" 2>&1 &
    pid[$p]=$!
done
for p in "${presets[@]}"; do
    wait "${pid[$p]}" || { cat "build/$p.log"; echo "build $p failed"; exit 1; }
done

ctest --preset asan -j "$jobs"
ctest --preset tsan -j "$jobs"
tests/valgrind_host.sh build/ci/bin/tiger160sum

# Both fuzzing builds side by side (x86-64, and 32-bit x86 for its SSE2
# path); new inputs go to scratch folders, the seeds in fuzz/corpus stay.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
declare -A fuzzer
for p in fuzz fuzz-i386; do
    mkdir "$scratch/$p"
    build/$p/bin/tiger160_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -max_len=5000 -print_final_stats=1 \
        -artifact_prefix="$scratch/$p/" "$scratch/$p" fuzz/corpus >"$scratch/$p.log" 2>&1 &
    fuzzer[$p]=$!
done
for p in fuzz fuzz-i386; do
    if ! wait "${fuzzer[$p]}"; then
        cat "$scratch/$p.log"
        echo "$p: FAILED"
        exit 1
    fi
    echo "$p: $(grep -E '^Done' "$scratch/$p.log"), no mismatch, no sanitizer finding"
done
