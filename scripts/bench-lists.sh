#!/bin/bash
# Keeping a tree's lists: --files0-from, --update and --audit over the tree of
# 100,000 cached 4 KiB files of bench-small.sh, each beside `tiger160sum -r`
# over the same tree, both pinned to one CPU. Each repetition runs the two
# back to back, in alternating order, and takes the ratio of that pair.
# Then the peak memory of --files0-from over 1,000,000 names and of --audit
# against a list of 1,000,000 entries. Prints a Markdown section.
#   scripts/bench-lists.sh [--quick] [WORK]
# WORK holds the tree between runs (default build/bench-work); the host is
# build/bench/bin/tiger160sum unless TIGER160SUM names another.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. "$root/scripts/bench-lib.sh"
bench_arguments "$@"
host=$(realpath "${TIGER160SUM:-$root/build/bench/bin/tiger160sum}")
if [ $quick = 1 ]; then reps=1 folders=2 many=10000; else reps=${TIGER160_BENCH_REPS:-5} folders=100 many=1000000; fi
files=$((folders * 1000))
cpu=${TIGER160_BENCH_CPU:-$(($(nproc) - 1))}

small_tree "$work" "$folders"

# A run's wall seconds, its output and errors dropped, whatever its status.
elapsed_any() {
    local start=$EPOCHREALTIME
    "$@" > /dev/null 2>&1
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4f\n", b - a}'
}

# The names as find gives them, the whole list, and the list with one entry
# in a hundred left out.
find small-tree -type f -print0 > names0
pinned "$host" -r small-tree > full.list
awk 'NR % 100 != 0' full.list > most.list
[ "$(wc -l < full.list)" = "$files" ] || { echo "bench-lists: -r did not hash $files files" >&2; exit 1; }

# against NAME PREPARE -- OURS...: fills ours[NAME], peer[NAME], ratio[NAME]
# (ours / peer, peer: `tiger160sum -r small-tree`); PREPARE runs before each
# run of ours, untimed.
against() {
    local name=$1 prepare=$2 a=() t_a t_b r
    shift 3
    a=("$@")
    for ((r = 0; r < reps; r++)); do
        if ((r % 2 == 0)); then
            $prepare; t_a=$(elapsed_any pinned "${a[@]}"); t_b=$(elapsed_any pinned "$host" -r small-tree)
        else
            t_b=$(elapsed_any pinned "$host" -r small-tree); $prepare; t_a=$(elapsed_any pinned "${a[@]}")
        fi
        ours[$name]+="$t_a " peer[$name]+="$t_b "
        ratio[$name]+="$(awk -v a="$t_a" -v b="$t_b" 'BEGIN {printf "%.3f", a / b}') "
    done
}
fresh_list() { cp most.list update.list; }

against files0 true -- "$host" --files0-from=names0
against update fresh_list -- "$host" -r -u update.list small-tree
against audit true -- "$host" -r --audit=full.list small-tree
[ "$(wc -l < update.list)" = "$files" ] || { echo "bench-lists: --update did not complete the list" >&2; exit 1; }

# 1,000,000 names of files that are not there (each an error, nothing read),
# and a list of 1,000,000 entries below an empty folder (each one missing).
awk -v n=$many 'BEGIN {for (i = 0; i < n; i++) printf "absent/%07d%c", i, 0}' > many0
mkdir -p empty
awk -v n=$many 'BEGIN {for (i = 0; i < n; i++) printf "%040x  empty/%07d\n", i, i}' > many.list
rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
names_bytes=$(awk '{n += length($0) - 42} END {print n}' many.list)

echo "Keeping lists: $files cached files of 4,096 bytes, $folders folders, on CPU $cpu" \
     "(median of $reps pairs with the range; peer: \`tiger160sum -r\` over the tree)"
echo
echo "| run | ours, s | \`-r\`, s | ours / \`-r\` |"
echo "|---|---|---|---|"
echo "| \`--files0-from\` (names from \`find -print0\`) | $(spread "${ours[files0]}" %.3f) |" \
     "$(spread "${peer[files0]}" %.3f) | $(spread "${ratio[files0]}" %.3f) |"
echo "| \`-r -u LIST\`, LIST naming 99 % of the files | $(spread "${ours[update]}" %.3f) |" \
     "$(spread "${peer[update]}" %.3f) | $(spread "${ratio[update]}" %.3f) |"
echo "| \`-r --audit=LIST\`, every file listed | $(spread "${ours[audit]}" %.3f) |" \
     "$(spread "${peer[audit]}" %.3f) | $(spread "${ratio[audit]}" %.3f) |"
echo
echo "Peak resident size: \`--files0-from\` over $many names $(rss "$host" --files0-from=many0) KiB;" \
     "\`--audit\` against a list of $many entries, all missing" \
     "$(rss "$host" -r --audit=many.list empty) KiB (the list's names: $((names_bytes / 1024)) KiB)."
