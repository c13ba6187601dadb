#!/bin/bash
# Check mode at scale: `tiger160sum -c` of lists of cached 4 KiB files beside
# `sha1sum -c` and `rhash -c` (Tiger lists) of the same files, the programs
# taking turns in every repetition. Twice: with the default -j (the peers use
# one core whatever the machine has), and all three pinned to one CPU with
# -j 1. Prints a Markdown section: medians with the range, and peak memory.
#   scripts/bench-check.sh [--quick] [WORK]
# WORK holds the file tree between runs (default build/bench-work); the host
# is build/bench/bin/tiger160sum (scripts/bench.sh builds it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

quick=0
[ "${1:-}" = --quick ] && { quick=1; shift; }
work=$(realpath -m "${1:-build/bench-work}")
host=$root/build/bench/bin/tiger160sum
if [ $quick = 1 ]; then reps=1 sizes=(100 1000); else reps=5 sizes=(1000 10000 100000); fi
largest=${sizes[-1]}
cpu=$(( $(nproc) - 1 ))

# The tree: files of 4,096 bytes, each different, 1,000 to a folder; made once.
tree=$work/check-tree
if [ "$(cat "$tree/.count" 2>/dev/null)" != "$largest" ]; then
    rm -rf "$tree"
    mkdir -p "$tree"
    for ((d = 0; d * 1000 < largest; d++)); do mkdir "$(printf '%s/d%03d' "$tree" $d)"; done
    awk -v tree="$tree" -v count="$largest" 'BEGIN {
        block = sprintf("%4088s", ""); gsub(/ /, "x", block)
        for (i = 0; i < count; i++) {
            f = sprintf("%s/d%03d/f%06d", tree, int(i / 1000), i)
            printf "%s%08d", block, i > f
            close(f)
        }
    }'
    echo "$largest" > "$tree/.count"
fi
cd "$tree"
find d* -type f | sort > all.names
xargs -d '\n' cat < all.names > /dev/null  # into the page cache
for n in "${sizes[@]}"; do
    head -n "$n" all.names > names
    xargs -d '\n' "$host" < names > "tiger.$n"
    xargs -d '\n' sha1sum < names > "sha1.$n"
    xargs -d '\n' rhash --tiger < names > "rhash.$n"
done
rm names

# Runs a check and prints its seconds; a check that fails is no figure.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN {printf "%.3f\n", ns / 1e9}'
}
declare -A times
programs=(ours sha1sum rhash ours-j1 sha1sum-1cpu rhash-1cpu)
run() {  # run PROGRAM SIZE
    case $1 in
        ours) seconds "$host" -c "tiger.$2" ;;
        sha1sum) seconds sha1sum -c "sha1.$2" ;;
        rhash) seconds rhash -c "rhash.$2" ;;
        ours-j1) seconds taskset -c $cpu "$host" -j 1 -c "tiger.$2" ;;
        sha1sum-1cpu) seconds taskset -c $cpu sha1sum -c "sha1.$2" ;;
        rhash-1cpu) seconds taskset -c $cpu rhash -c "rhash.$2" ;;
    esac
}
for ((r = 0; r < reps; r++)); do
    for n in "${sizes[@]}"; do
        for p in "${programs[@]}"; do times[$p.$n]+="$(run "$p" "$n") "; done
    done
done

# "median (min–max)" of a list of seconds
summary() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR] = $1} END {printf "%.3f (%.3f–%.3f)", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v peer="$(median "${times[$2.$3]}")" -v ours="$(median "${times[$1.$3]}")" 'BEGIN {printf "%.2f", peer / ours}'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "Check mode, lists of cached 4,096-byte files (seconds, median of $reps with the range; ratio = peer / ours)"
echo
echo "| files | ours, default -j | sha1sum -c | rhash -c | vs sha1sum | vs rhash |"
echo "|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
    echo "| $n | $(summary "${times[ours.$n]}") | $(summary "${times[sha1sum.$n]}") | $(summary "${times[rhash.$n]}") |" \
         "$(ratio ours sha1sum "$n")× | $(ratio ours rhash "$n")× |"
done
echo
echo "All three pinned to CPU $cpu, ours with -j 1:"
echo
echo "| files | ours -j 1 | sha1sum -c | rhash -c | vs sha1sum | vs rhash |"
echo "|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do
    echo "| $n | $(summary "${times[ours-j1.$n]}") | $(summary "${times[sha1sum-1cpu.$n]}") | $(summary "${times[rhash-1cpu.$n]}") |" \
         "$(ratio ours-j1 sha1sum-1cpu "$n")× | $(ratio ours-j1 rhash-1cpu "$n")× |"
done
echo
echo "Peak resident size checking $largest files: ours $(peak "$host" -c "tiger.$largest") KiB," \
     "sha1sum $(peak sha1sum -c "sha1.$largest") KiB, rhash $(peak rhash -c "rhash.$largest") KiB."
