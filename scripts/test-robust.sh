#!/bin/bash
# Robustness: the whole suite under ASan+UBSan and under TSan, the host under
# valgrind, and short bounded fuzzing runs of the engine (x86-64 and 32-bit)
# and of the host's parsing and formatting of lists and names.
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

# Bounded fuzzing runs, two at a time: the engine (x86-64, and 32-bit x86 for
# its SSE2 path) for FUZZ_SECONDS (default 60), then each target of the
# host's text of lists and names (fuzz/CMakeLists.txt) for FUZZ_SECONDS
# (default 30). New inputs go to scratch folders; the seeds in
# fuzz/corpus/<target> stay.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fuzz_run() {  # NAME: becomes its run (call it in the background), log in $scratch/NAME.log
    local name=$1 binary seeds seconds=${FUZZ_SECONDS:-30} options=()
    case $name in
        fuzz|fuzz-i386)
            binary=build/$name/bin/tiger160_fuzz seeds=fuzz/corpus/tiger seconds=${FUZZ_SECONDS:-60}
            options=(-max_len=5000) ;;
        *)  binary=build/fuzz/bin/tiger160_fuzz_$name seeds=fuzz/corpus/$name options=(-timeout=5) ;;
    esac
    case $name in list_*) options+=(-dict=fuzz/list.dict) ;; json_list) options+=(-dict=fuzz/json.dict) ;; esac
    mkdir "$scratch/$name"
    exec "$binary" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" \
        -artifact_prefix="$scratch/$name/" "$scratch/$name" "$seeds" >"$scratch/$name.log" 2>&1
}
for pair in "fuzz fuzz-i386" "list_write list_read" "quote_name name_escape" "json_name glob" "json_list list_reader"; do
    declare -A fuzzer=()
    for name in $pair; do
        fuzz_run "$name" &
        fuzzer[$name]=$!
    done
    for name in $pair; do
        if ! wait "${fuzzer[$name]}"; then
            cat "$scratch/$name.log"
            for input in "$scratch/$name"/crash-* "$scratch/$name"/oom-* "$scratch/$name"/timeout-*; do
                [ -e "$input" ] && { echo "input $input:"; od -c "$input" | head -n 20; }
            done
            echo "$name: FAILED"
            kill "${fuzzer[@]}" 2>/dev/null || true
            wait
            exit 1
        fi
        echo "$name: $(grep -E '^Done' "$scratch/$name.log"), no property broken, no sanitizer finding"
    done
done
