#!/bin/bash
# Robustness: the whole suite under ASan+UBSan and under TSan, the host under
# valgrind, and a short bounded fuzzing run of the engine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh native robust
jobs=$(nproc)

# A finding stops the program with an error; leaks count as findings.
export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

# The four builds side by side; a failed one shows its log.
presets=(asan tsan fuzz ci)
declare -A pid
for p in "${presets[@]}"; do
    { cmake --preset "$p" && cmake --build --preset "$p" -j "$jobs"; } >"/tmp/tiger160-build-$p.log" 2>&1 &
    pid[$p]=$!
done
for p in "${presets[@]}"; do
    wait "${pid[$p]}" || { cat "/tmp/tiger160-build-$p.log"; echo "build $p failed"; exit 1; }
done

ctest --preset asan -j "$jobs"
ctest --preset tsan -j "$jobs"
tests/valgrind_host.sh build/ci/bin/tiger160sum

# New inputs go to a scratch folder; the seeds in fuzz/corpus stay as they are.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! build/fuzz/bin/tiger160_fuzz -max_total_time="${FUZZ_SECONDS:-60}" -max_len=5000 -print_final_stats=1 \
        -artifact_prefix="$scratch/" "$scratch" fuzz/corpus >"$scratch/log" 2>&1; then
    cat "$scratch/log"
    echo "fuzz: FAILED"
    exit 1
fi
grep -E '^(Done|stat::number_of_executed_units)' "$scratch/log"
echo "fuzz: no mismatch, no sanitizer finding"
