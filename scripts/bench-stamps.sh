#!/bin/bash
# Stamped lists (JSON Lines records with each file's size and modification
# time) over the tree of 100,000 cached 4 KiB files of bench-small.sh, all
# pinned to one CPU, each pair run back to back in alternating order:
#   - `-u LIST -r` with 1,000 files edited since the stamped list was made,
#     beside `-r` over the tree, and beside the floor of any run that looks
#     at each file's status (find printing each file's size and time), and
#     the files it opens for reading (strace: the 1,000 edited ones alone);
#   - `-r --audit=LIST` against the stamped list beside the same against the
#     same list in text form;
#   - reading a list of 1,000,000 entries, stamped beside text: --audit of an
#     empty folder against a list whose names all lie outside it (the whole
#     list read and indexed, nothing else), and the peak memory of each.
# Prints a Markdown section. A tiger160sum that does not read JSON Lines
# lists gets the text rows alone, the others marked skipped.
#   scripts/bench-stamps.sh [--quick] [WORK]
# WORK holds the tree between runs (default build/bench-work); the host is
# build/bench/bin/tiger160sum unless TIGER160SUM names another (any build's).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

. "$root/scripts/bench-lib.sh"
bench_arguments "$@"
host=$(realpath "${TIGER160SUM:-$root/build/bench/bin/tiger160sum}")
if [ $quick = 1 ]; then reps=1 folders=2 edits=20 many=10000; else reps=${TIGER160_BENCH_REPS:-5} folders=100 edits=1000 many=1000000; fi
files=$((folders * 1000))
cpu=${TIGER160_BENCH_CPU:-$(($(nproc) - 1))}

small_tree "$work" "$folders"
mkdir -p stamps
cd stamps

timed() {  # timed COMMAND...: its wall seconds; its output is dropped, its status not asked
    local start=$EPOCHREALTIME
    "$@" > /dev/null 2>&1 || true  # --audit ends with 1 where anything is not OK
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4f\n", b - a}'
}

# Whether this tiger160sum reads the stamped lists it writes: a record of
# --json holds the stamp, and -c takes such a list.
mkdir -p probe
echo probe > probe/file
touch -d "@$(($(date +%s) - 3600))" probe/file  # old enough for its time to be recorded
"$host" --json probe/file > probe.jsonl 2> /dev/null || true
json=0
grep -q '"mtime"' probe.jsonl && "$host" -c --status probe.jsonl 2> /dev/null && json=1
skipped="skipped: this tiger160sum does not read stamped (JSON Lines) lists"

# prepared_pair NAME PREPARE -- A... -- B...: fills a[NAME], b[NAME] and ratio[NAME]
# (A / B); PREPARE runs before each run of A, untimed.
declare -A a b ratio
prepared_pair() {
    local name=$1 prepare=$2 one=() two=() t_a t_b r
    shift 3
    while [ "$1" != -- ]; do one+=("$1"); shift; done
    shift
    two=("$@")
    for ((r = 0; r < reps; r++)); do
        if ((r % 2 == 0)); then
            $prepare; t_a=$(timed pinned "${one[@]}"); t_b=$(timed pinned "${two[@]}")
        else
            t_b=$(timed pinned "${two[@]}"); $prepare; t_a=$(timed pinned "${one[@]}")
        fi
        a[$name]+="$t_a " b[$name]+="$t_b "
        ratio[$name]+="$(awk -v a="$t_a" -v b="$t_b" 'BEGIN {printf "%.3f", a / b}') "
    done
}
row() {  # row LABEL NAME: a table row of prepared_pair's figures
    echo "| $1 | $(spread "${a[$2]}" %.3f) | $(spread "${b[$2]}" %.3f) | $(spread "${ratio[$2]}" %.3f) |"
}

# The tree's times an hour back, so that no record of the lists is made in
# the time tick of its file's last write; then the lists, stamped and text,
# of the same names and digests.
tree=../small-tree
find "$tree" -type f -exec touch -d "@$(($(date +%s) - 3600))" {} +
pinned "$host" -r "$tree" > text.list
[ "$(wc -l < text.list)" = "$files" ] || { echo "bench-stamps: -r did not hash $files files" >&2; exit 1; }
if [ $json = 1 ]; then
    pinned "$host" -r --json "$tree" > stamped.jsonl
    [ "$(grep -c '"mtime"' stamped.jsonl)" = "$files" ] ||
        { echo "bench-stamps: -r --json did not stamp $files records" >&2; exit 1; }
fi

# --audit of the untouched tree, against either form of its list.
if [ $json = 1 ]; then
    prepared_pair audit true -- "$host" -r --audit=stamped.jsonl "$tree" -- "$host" -r --audit=text.list "$tree"
fi

# One file in every hundred rewritten: new bytes of the same size, a new time.
find "$tree" -type f | sort | awk -v n=$((files / edits)) 'NR % n == 0' > edited
[ "$(wc -l < edited)" = "$edits" ] || { echo "bench-stamps: $edits files to edit, not $(wc -l < edited)" >&2; exit 1; }
while read -r f; do head -c 4096 /dev/urandom > "$f"; done < edited
# As with the lists, the edits' time tick is left behind.
sleep 1

fresh_update() { cp stamped.jsonl update.jsonl; }
if [ $json = 1 ]; then
    prepared_pair update fresh_update -- "$host" -u update.jsonl -r "$tree" -- "$host" -r "$tree"
    prepared_pair floor fresh_update -- "$host" -u update.jsonl -r "$tree" -- find "$tree" -type f -printf '%s %T@\n'
    [ "$(wc -l < update.jsonl)" = $((files + edits)) ] ||
        { echo "bench-stamps: -u appended $(($(wc -l < update.jsonl) - files)) records, not $edits" >&2; exit 1; }
    # The files of the tree it opened (strace -y: each open's result as the
    # path it names), and those of them that were not edited.
    fresh_update
    strace -f -y -qq -e trace=openat -o opens.txt "$host" -u update.jsonl -r "$tree" > /dev/null
    grep -o '= [0-9]*<[^>]*>$' opens.txt | sed 's/^= [0-9]*<//; s/>$//' | grep "^$work/small-tree/" | sort -u |
        while read -r f; do [ -f "$f" ] && echo "$f"; done > opened || true
    xargs realpath < edited | sort > edited.paths
    opened=$(wc -l < opened) unedited=$(comm -23 opened edited.paths | wc -l)
fi

# 1,000,000 entries of names outside the folder audited: each read and
# indexed, none looked for. The same names and digests in both forms.
mkdir -p empty
awk -v n=$many 'BEGIN {for (i = 0; i < n; i++) printf "%040x  absent/d%03d/f%04d\n", i, i / 1000, i % 1000}' \
    > many.list
awk -v n=$many 'BEGIN {for (i = 0; i < n; i++)
    printf "{\"name\":\"absent/d%03d/f%04d\",\"status\":\"OK\",\"digest\":\"%040x\",\"size\":4096,\"mtime\":%d,\"mtime_nsec\":%d}\n",
        i / 1000, i % 1000, i, 1767312000 + i % 86400, (i * 7919) % 1000000000}' > many.jsonl
rss() { { /usr/bin/time -f %M "$@" 2>&1 >/dev/null || true; } | tail -1; }  # --audit ends with 1 here
if [ $json = 1 ]; then
    prepared_pair read true -- "$host" -r --audit=many.jsonl empty -- "$host" -r --audit=many.list empty
    rss_json=$(rss "$host" -r --audit=many.jsonl empty)
fi
rss_text=$(rss "$host" -r --audit=many.list empty)
text_read=""
for ((r = 0; r < reps; r++)); do text_read+="$(timed pinned "$host" -r --audit=many.list empty) "; done

echo "Stamped lists: $files cached files of 4,096 bytes, $folders folders, $edits of them edited; on CPU $cpu" \
     "(median of $reps pairs with the range)"
echo
echo "| run | A, s | B, s | A / B |"
echo "|---|---|---|---|"
if [ $json = 1 ]; then
    row "A \`-u LIST -r\` after $edits edits, B \`-r\`" update
    row "A the same, B \`find -printf '%s %T@'\` (a status a file, nothing else)" floor
    row "A \`-r --audit=\` stamped list, B the same list as text" audit
    row "A reading $many stamped records, B $many text lines (\`--audit\` of an empty folder)" read
else
    echo "| A \`-u LIST -r\` after $edits edits, B \`-r\` | $skipped | | |"
    echo "| A the same, B \`find -printf '%s %T@'\` (a status a file, nothing else) | $skipped | | |"
    echo "| A \`-r --audit=\` stamped list, B the same list as text | $skipped | | |"
    echo "| A reading $many stamped records, B $many text lines (\`--audit\` of an empty folder) | $skipped |" \
         "$(spread "$text_read" %.3f) | |"
fi
echo
if [ $json = 1 ]; then
    echo "Files of the tree \`-u\` opened (strace, openat): $opened, of them $unedited not edited" \
         "(of $edits edited)."
    echo "Peak resident size of \`--audit\` against $many entries: stamped $rss_json KiB, text $rss_text KiB," \
         "$(awk -v j="$rss_json" -v t="$rss_text" -v n="$many" 'BEGIN {printf "%.1f", (j - t) * 1024 / n}') bytes a record more."
else
    echo "Files \`-u\` opened for reading: $skipped."
    echo "Peak resident size of \`--audit\` against $many entries: text $rss_text KiB; stamped: $skipped."
fi
