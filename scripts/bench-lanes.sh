#!/bin/bash
# Files side by side in lanes: `tiger160sum -r` over a tree of 1,000 cached
# files of 1 MiB, against the build before the lanes (1.2.0) and `rhash
# --tiger -r`: -j 1 with all three pinned to one CPU, and the default -j
# with ours and that build confined to two CPUs. Each repetition runs the
# pair back to back, in alternating order, and takes its ratio, so that the
# machine's drift cancels. Prints a Markdown section: median ratio with its
# range and median seconds.
#   scripts/bench-lanes.sh [--quick] [WORK]
# WORK holds the tree and the earlier build between runs (default
# build/bench-work); ours is build/bench/bin/tiger160sum (scripts/bench.sh
# builds it). TIGER160_BASELINE_REF: the commit to compare with (default
# b7820ea, the last before the lanes). TIGER160_BENCH_CPUS: the two CPUs of
# the default -j runs (default 0,1); the one-CPU runs use the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. "$root/scripts/bench-lib.sh"
bench_arguments "$@"
host=$root/build/bench/bin/tiger160sum
if [ $quick = 1 ]; then reps=1 files=20; else reps=7 files=1000; fi
cpus=${TIGER160_BENCH_CPUS:-0,1}
cpu=${cpus%%[,-]*}
ref=${TIGER160_BASELINE_REF:-b7820ea}

# The earlier build, from the repository's history.
baseline=$(earlier_build "$work" "$ref")

mkdir -p "$work"
cd "$work"
if [ "$(cat mib-tree.count 2>/dev/null)" != "$files" ]; then
    rm -rf mib-tree
    mkdir -p mib-tree
    head -c $((files << 20)) /dev/urandom | split -b $((1 << 20)) -a 4 -d - mib-tree/f
    echo "$files" > mib-tree.count
fi
cat mib-tree/* > /dev/null
[ "$("$host" -r mib-tree | sort)" = "$("$baseline" -r mib-tree | sort)" ] ||
    { echo "bench-lanes: ours and the earlier build differ" >&2; exit 1; }

pair() { taskset -c "$cpus" "$@"; }

compare base1 -- pinned "$host" -j 1 -r mib-tree -- pinned "$baseline" -j 1 -r mib-tree
compare rhash1 -- pinned "$host" -j 1 -r mib-tree -- pinned rhash --tiger -r mib-tree
compare base2 -- pair "$host" -r mib-tree -- pair "$baseline" -r mib-tree

echo "Files in lanes: $files cached files of 1 MiB (median of $reps pairs with the range; earlier build: $ref)"
echo
echo "| run | ours, s | peer, s | peer / ours |"
echo "|---|---|---|---|"
echo "| \`tiger160sum -j 1 -r\` vs the earlier build, both on CPU $cpu |" \
     "$(spread "${ours[base1]}" %.3f) | $(spread "${peer[base1]}" %.3f) | $(spread "${ratio[base1]}" %.2f)× |"
echo "| \`tiger160sum -j 1 -r\` vs \`rhash --tiger -r\`, both on CPU $cpu |" \
     "$(spread "${ours[rhash1]}" %.3f) | $(spread "${peer[rhash1]}" %.3f) | $(spread "${ratio[rhash1]}" %.2f)× |"
echo "| \`tiger160sum -r\` (default -j) vs the earlier build, both on CPUs $cpus |" \
     "$(spread "${ours[base2]}" %.3f) | $(spread "${peer[base2]}" %.3f) | $(spread "${ratio[base2]}" %.2f)× |"
