#!/bin/bash
# Many small files: `tiger160sum -r` over a tree of cached 4 KiB files,
# with the default -j beside `find | xargs -P <cores> -n 2000 sha1sum` and
# with -j 1 beside `rhash --tiger -r` (those two pinned to one CPU). Each
# repetition runs ours and the peer back to back, in alternating order, and
# takes the ratio of that pair, so that the machine's drift cancels. Prints a
# Markdown section: median ratio with its range, median seconds, peak memory.
#   scripts/bench-small.sh [--quick] [WORK]
# WORK holds the tree between runs (default build/bench-work); the host is
# build/bench/bin/tiger160sum (scripts/bench.sh builds it). On a shared
# machine TIGER160_BENCH_CPUS (a CPU list, e.g. 12,13) confines every run to
# those CPUs: -P is then their number (the default -j follows them), and the one-CPU
# runs use the first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. "$root/scripts/bench-lib.sh"
bench_arguments "$@"
host=$root/build/bench/bin/tiger160sum
if [ $quick = 1 ]; then reps=1 folders=2; else reps=7 folders=100; fi
files=$((folders * 1000))
if [ -n "${TIGER160_BENCH_CPUS:-}" ]; then
    confined=(taskset -c "$TIGER160_BENCH_CPUS")
    cores=$(taskset -c "$TIGER160_BENCH_CPUS" nproc)
    cpu=${TIGER160_BENCH_CPUS%%[,-]*}
else
    confined=()
    cores=$(nproc)
    cpu=$((cores - 1))
fi

small_tree "$work" "$folders"

xargs_sha1sum() {
    "${confined[@]}" find small-tree -type f -print0 | "${confined[@]}" xargs -0 -P "$cores" -n 2000 sha1sum
}
expect_lines=$files
compare parallel -- "${confined[@]}" "$host" -r small-tree -- xargs_sha1sum
compare single -- pinned "$host" -j 1 -r small-tree -- pinned rhash --tiger -r small-tree
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "Many small files: $files cached files of 4,096 bytes, $folders folders (median of $reps pairs with the range)"
echo
echo "| run | ours, s | peer, s | peer / ours |"
echo "|---|---|---|---|"
echo "| \`tiger160sum -r\` (default -j, $cores CPUs) vs \`find \\| xargs -0 -P $cores -n 2000 sha1sum\` |" \
     "$(spread "${ours[parallel]}" %.3f) | $(spread "${peer[parallel]}" %.3f) | $(spread "${ratio[parallel]}" %.2f)× |"
echo "| \`tiger160sum -j 1 -r\` vs \`rhash --tiger -r\`, both on CPU $cpu |" \
     "$(spread "${ours[single]}" %.3f) | $(spread "${peer[single]}" %.3f) | $(spread "${ratio[single]}" %.2f)× |"
echo
echo "Peak resident size over the tree: ours $(rss "$host" -r small-tree) KiB (default -j)," \
     "$(rss "$host" -j 1 -r small-tree) KiB (-j 1); \`rhash --tiger -r\` $(rss rhash --tiger -r small-tree) KiB."
