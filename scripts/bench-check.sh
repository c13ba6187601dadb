#!/bin/bash
# Check mode at every size: `tiger160sum -c` of lists of 1 to 100,000 cached
# 4 KiB files beside `sha1sum -c` and `rhash -c` (Tiger lists) of the same
# files, and hashing 1 and 10 such files beside `sha1sum`, where start-up is
# most of the time. Every repetition runs each program once, in turns
# (build/bench/bin/bench_runs: whole processes, no shell around them). Twice:
# with the default -j, all programs free to use every CPU (the peers use
# one), and all pinned to one CPU with -j 1. Prints a Markdown section:
# medians with the range, ratios of the medians, and peak memory.
#   scripts/bench-check.sh [--quick] [WORK]
# WORK holds the file tree between runs (default build/bench-work); the host
# and bench_runs are in build/bench/bin (scripts/bench.sh builds them). The
# pinned runs use the last CPU, or TIGER160_BENCH_CPU; TIGER160_BENCH_CPUS (a
# CPU list) confines all runs to those CPUs, on a shared machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. "$root/scripts/bench-lib.sh"
bench_arguments "$@"
host=$root/build/bench/bin/tiger160sum
runs=$root/build/bench/bin/bench_runs
# Short runs take many repetitions: a millisecond run meets every hiccup.
if [ $quick = 1 ]; then short_reps=3 long_reps=1 sizes=(1 10 100 1000); else short_reps=51 long_reps=5 sizes=(1 10 100 1000 10000 100000); fi
reps_for() { [ "$1" -le 1000 ] && echo $short_reps || echo $long_reps; }
largest=${sizes[-1]}
cpu=${TIGER160_BENCH_CPU:-$(( $(nproc) - 1 ))}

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

# times[PROGRAM.SIZE]: its seconds, one per repetition.
declare -A times
measure() {  # measure SIZE REPS PROGRAM=COMMAND...: one bench_runs call, in turns
    local n=$1 reps=$2 args=() labels=() words=() spec line i=0
    shift 2
    for spec in "$@"; do
        labels+=("${spec%%=*}")
        [ ${#args[@]} -gt 0 ] && args+=(::)
        read -r -a words <<<"${spec#*=}"
        args+=("${words[@]}")
    done
    while read -r line; do
        times[${labels[$i]}.$n]=$line
        i=$((i + 1))
    done < <(${TIGER160_BENCH_CPUS:+taskset -c "$TIGER160_BENCH_CPUS"} "$runs" "$reps" "${args[@]}")
    [ $i = ${#labels[@]} ] || { echo "bench-check: a run failed at $n files" >&2; exit 1; }
}
for n in "${sizes[@]}"; do
    measure "$n" "$(reps_for "$n")" \
        "ours=$host -c tiger.$n" "sha1sum=sha1sum -c sha1.$n" "rhash=rhash -c rhash.$n" \
        "ours-j1=@$cpu $host -j 1 -c tiger.$n" "sha1sum-1cpu=@$cpu sha1sum -c sha1.$n" \
        "rhash-1cpu=@$cpu rhash -c rhash.$n"
done
hashed=(1 10)
for n in "${hashed[@]}"; do
    files=$(head -n "$n" all.names | tr '\n' ' ')
    measure "$n" "$short_reps" "hash-ours=$host $files" "hash-sha1sum=sha1sum $files" \
        "hash-ours-j1=@$cpu $host -j 1 $files" "hash-sha1sum-1cpu=@$cpu sha1sum $files"
done

# "median (min–max)" in milliseconds of a list of seconds
summary() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR] = $1 * 1000} END {printf "%.2f (%.2f–%.2f)", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
median() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
ratio() { awk -v peer="$(median "${times[$2.$3]}")" -v ours="$(median "${times[$1.$3]}")" 'BEGIN {printf "%.2f", peer / ours}'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
row() {  # row SIZE OURS PEER [PEER2]
    local cells="| $1 | $(summary "${times[$2.$1]}") | $(summary "${times[$3.$1]}") |"
    [ $# -gt 3 ] && cells+=" $(summary "${times[$4.$1]}") |"
    cells+=" $(ratio "$2" "$3" "$1")× |"
    [ $# -gt 3 ] && cells+=" $(ratio "$2" "$4" "$1")× |"
    echo "$cells"
}

echo "Check mode, lists of cached 4,096-byte files (milliseconds, median of $short_reps runs up to 1,000 files" \
     "and of $long_reps above, programs in turns, with the range; ratio = peer / ours)"
echo
echo "| files | ours, default -j | sha1sum -c | rhash -c | vs sha1sum | vs rhash |"
echo "|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do row "$n" ours sha1sum rhash; done
echo
echo "All three pinned to CPU $cpu, ours with -j 1:"
echo
echo "| files | ours -j 1 | sha1sum -c | rhash -c | vs sha1sum | vs rhash |"
echo "|---|---|---|---|---|---|"
for n in "${sizes[@]}"; do row "$n" ours-j1 sha1sum-1cpu rhash-1cpu; done
echo
echo "Hashing the first files of the list, no check (milliseconds, median of $short_reps runs):"
echo
echo "| files | ours, default -j | sha1sum | vs sha1sum | ours -j 1, CPU $cpu | sha1sum, CPU $cpu | vs sha1sum |"
echo "|---|---|---|---|---|---|---|"
for n in "${hashed[@]}"; do
    echo "| $n | $(summary "${times[hash-ours.$n]}") | $(summary "${times[hash-sha1sum.$n]}") |" \
         "$(ratio hash-ours hash-sha1sum "$n")× | $(summary "${times[hash-ours-j1.$n]}") |" \
         "$(summary "${times[hash-sha1sum-1cpu.$n]}") | $(ratio hash-ours-j1 hash-sha1sum-1cpu "$n")× |"
done
echo
echo "Peak resident size checking $largest files: ours $(peak "$host" -c "tiger.$largest") KiB," \
     "sha1sum $(peak sha1sum -c "sha1.$largest") KiB, rhash $(peak rhash -c "rhash.$largest") KiB."
