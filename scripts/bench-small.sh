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

quick=0
[ "${1:-}" = --quick ] && { quick=1; shift; }
work=$(realpath -m "${1:-build/bench-work}")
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

. "$root/scripts/bench-tree.sh"
small_tree "$work" "$folders"

xargs_sha1sum() {
    "${confined[@]}" find small-tree -type f -print0 | "${confined[@]}" xargs -0 -P "$cores" -n 2000 sha1sum
}
pinned() { taskset -c "$cpu" "$@"; }
elapsed() {  # elapsed COMMAND...: its wall seconds; its output is dropped
    local start=$EPOCHREALTIME
    "$@" > /dev/null || { echo "bench-small: failed: $*" >&2; exit 1; }
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4f\n", b - a}'
}

# compare NAME -- OURS... -- PEER...: fills ours_NAME, peer_NAME, ratio_NAME
# (peer / ours: above 1, ours is faster) with one figure a repetition.
declare -A ours peer ratio
compare() {
    local name=$1 a=() b=() t_a t_b r
    shift 2
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    [ "$("${a[@]}" | wc -l)" = "$files" ] || { echo "bench-small: ours did not hash $files files" >&2; exit 1; }
    for ((r = 0; r < reps; r++)); do
        if ((r % 2 == 0)); then t_a=$(elapsed "${a[@]}"); t_b=$(elapsed "${b[@]}")
        else t_b=$(elapsed "${b[@]}"); t_a=$(elapsed "${a[@]}"); fi
        ours[$name]+="$t_a " peer[$name]+="$t_b "
        ratio[$name]+="$(awk -v a="$t_a" -v b="$t_b" 'BEGIN {printf "%.3f", b / a}') "
    done
}
# "median (min–max)" of a list of figures
spread() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk -v f="$2" '{v[NR] = $1}
    END {printf f " (" f "–" f ")", v[int((NR + 1) / 2)], v[1], v[NR]}'; }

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
