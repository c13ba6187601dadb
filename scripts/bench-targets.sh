#!/bin/bash
# The speed targets over several full runs of scripts/bench.sh: each run's
# work folder (build/bench-work, copied aside after the run) gives one
# figure per target; prints each target's median and spread as Markdown.
#   scripts/bench-targets.sh RUN_DIR...
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 RUN_DIR..." >&2; exit 2; }

# rate TSV IMPL SIZE: bytes per second of the row of that implementation (its
# whole name: rows come in a shuffled order, and one name may begin another's).
rate() { awk -F'\t' -v impl="$2" -v size="$3" '$2 == impl && $4 == size {print $4 / $5; exit}' "$1"; }
# peak TSV SIZE: the fastest peer's bytes per second.
peak() { awk -F'\t' -v size="$2" '$3 == 0 && $4 == size && $4 / $5 > m {m = $4 / $5} END {print m}' "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}'; }
# column FILE PATTERN N: the leading number of column N (Markdown; 0: the last) of the first line holding PATTERN.
column() { awk -F'|' -v pat="$2" -v n="$3" 'index($0, pat) {v = n ? $(n + 1) : $(NF - 1); sub(/^ */, "", v); sub(/[^0-9.].*/, "", v); print v; exit}' "$1"; }
# figure FILE PATTERN: the number after PATTERN on its line.
figure() { sed -n "s|.*$2 \([0-9.]*\).*|\1|p" "$1" | head -1; }

names=("i386 engine / Crypto++ i386, 16 MiB (≥ 1.40)"
       "i386 engine / Crypto++ i386, 64 B (≥ 1.30)"
       "DLL GetHash under wine, cached 16 MiB file / Crypto++ i386 in memory (≥ 1.25)"
       "x86-64 engine / fastest peer, slowest placement, 1 MiB (≥ 1.25)"
       "x86-64 engine / fastest peer, 16 MiB, Google Benchmark (≥ 1.25)"
       "native GetHash, cached 1 GiB file / fastest peer in memory, 16 MiB (≥ 1.10)"
       "x86-64 placements and core library: slowest / fastest, medians (≥ 0.97)"
       "the same on each one's best batch (≥ 0.97)"
       "i386 placements and core library: slowest / fastest, medians (≥ 0.97)"
       "the same on each one's best batch (≥ 0.97)"
       "64-bit DLL GetHash under wine64, cached 16 MiB file / fastest x86-64 peer in memory (≥ 1.0)"
       "tiger160sum, cached 1 GiB file / engine in memory, same run (≥ 0.95)"
       "100,000 small files, default -j: xargs sha1sum time / ours (≥ 1.5)"
       "100,000 small files, -j 1: rhash --tiger -r time / ours (≥ 1.25)"
       "check of 1 file, default -j: sha1sum -c time / ours (≥ 1.0)"
       "check of 100 files, default -j: sha1sum -c time / ours (≥ 1.05)"
       "check of 100,000 files, default -j: sha1sum -c time / ours (≥ 1.0)"
       "engine in memory, 1 MiB messages side by side, chosen lanes path / single stream (≥ 2.0)"
       "1,000 files of 1 MiB, -j 1: earlier build time / ours (≥ 1.8)"
       "1,000 files of 1 MiB, -j 1: rhash --tiger -r time / ours (≥ 2.0)"
       "1,000 files of 1 MiB, default -j on two CPUs: earlier build time / ours (≥ 1.8)")
declare -a values
for dir in "$@"; do
    big=16777216
    v=()
    v+=("$(ratio "$(rate "$dir/i386.tsv" "tiger160 engine" $big)" "$(rate "$dir/i386.tsv" "Crypto++" $big)")")
    v+=("$(ratio "$(rate "$dir/i386.tsv" "tiger160 engine" 64)" "$(rate "$dir/i386.tsv" "Crypto++" 64)")")
    v+=("$(ratio "$(rate "$dir/wine.tsv" "tiger160.dll GetHash, cached file" $big)" "$(rate "$dir/i386.tsv" "Crypto++" $big)")")
    v+=("$(figure "$dir/placement-x86-64.txt" "slowest placement / fastest peer:")")
    v+=("$(ratio "$(rate "$dir/x86-64.tsv" "tiger160 engine" $big)" "$(peak "$dir/x86-64.tsv" $big)")")
    e2e=$(awk -F'\t' 'index($2, "GetHash") == 1 {print $4 / $5; exit}' "$dir/e2e.tsv")
    v+=("$(ratio "$e2e" "$(peak "$dir/x86-64.tsv" $big)")")
    for target in x86-64 i386; do
        v+=("$(figure "$dir/placement-$target.txt" "slowest placement / fastest:")")
        v+=("$(figure "$dir/placement-$target.txt" "on best batches:")")
    done
    v+=("$(ratio "$(rate "$dir/wine64.tsv" "tiger160.dll GetHash, cached file" $big)" "$(peak "$dir/x86-64.tsv" $big)")")
    v+=("$(ratio "$(rate "$dir/e2e.tsv" "tiger160sum, cached file (whole process)" $((1 << 30)))" \
                 "$(rate "$dir/e2e.tsv" "tiger160 engine, same bytes in memory" $((1 << 30)))")")
    v+=("$(column "$dir/small.txt" "xargs" 0)")
    v+=("$(column "$dir/small.txt" "rhash --tiger -r" 0)")
    v+=("$(column "$dir/check.txt" "| 1 |" 5)")
    v+=("$(column "$dir/check.txt" "| 100 |" 5)")
    v+=("$(column "$dir/check.txt" "| 100000 |" 5)")
    v+=("$(awk '$1 == "chosen" {sub(/x$/, "", $5); print $5; exit}' "$dir/lanes-engine.txt")")
    v+=("$(column "$dir/lanes.txt" "-j 1 -r\` vs the earlier" 0)")
    v+=("$(column "$dir/lanes.txt" "vs \`rhash" 0)")
    v+=("$(column "$dir/lanes.txt" "(default -j) vs the earlier" 0)")
    for k in "${!v[@]}"; do values[$k]="${values[$k]:-} ${v[$k]}"; done
done

echo "| target | median | min – max | runs |"
echo "|---|---:|---:|---|"
for k in "${!names[@]}"; do
    read -r -a xs <<< "${values[$k]}"
    sorted=$(printf '%s\n' "${xs[@]}" | sort -g)
    n=${#xs[@]}
    median=$(echo "$sorted" | sed -n "$(( (n + 1) / 2 ))p")
    echo "| ${names[$k]} | $median | $(echo "$sorted" | head -1) – $(echo "$sorted" | tail -1) | ${xs[*]} |"
done
