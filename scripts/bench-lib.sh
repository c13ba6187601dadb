# Sourced by the benchmark scripts: the set-up and the timing they share.
# Errors name the script that sourced it.

# bench_arguments "$@": a script's [--quick] [WORK]; sets quick (1 or 0) and
# work, the folder that holds the trees between runs (default
# build/bench-work), as an absolute path.
bench_arguments() {
    quick=0
    [ "${1:-}" = --quick ] && { quick=1; shift; }
    work=$(realpath -m "${1:-build/bench-work}")
}

# small_tree WORK FOLDERS makes WORK/small-tree, FOLDERS folders of 1,000
# files of 4,096 random bytes each (cut from one stream; made once, kept
# between runs), reads it into the page cache and leaves the shell in WORK.
small_tree() {
    local work=$1 folders=$2 files=$(($2 * 1000)) d
    if [ "$(cat "$work/small-tree.count" 2>/dev/null)" != "$files" ]; then
        rm -rf "$work/small-tree"
        for ((d = 0; d < folders; d++)); do
            mkdir -p "$work/small-tree/$d"
            head -c $((1000 * 4096)) /dev/urandom | split -b 4096 -a 3 -d - "$work/small-tree/$d/f"
        done
        echo "$files" > "$work/small-tree.count"
    fi
    cd "$work"
    find small-tree -type f -print0 | xargs -0 cat > /dev/null
}

# earlier_build WORK REF: the path of tiger160sum built from the commit REF
# of the repository's history (made once per commit, kept in WORK).
earlier_build() {
    local base=$1/baseline-$2
    if [ ! -x "$base/build/bin/tiger160sum" ]; then
        rm -rf "$base"
        mkdir -p "$base"
        git -C "$root" archive "$2" | tar -x -C "$base"
        cmake -S "$base" -B "$base/build" -DCMAKE_BUILD_TYPE=Release -DTIGER160_BUILD_TESTS=OFF > /dev/null
        cmake --build "$base/build" -j 8 --target tiger160sum > /dev/null
    fi
    echo "$base/build/bin/tiger160sum"
}

# pinned COMMAND...: COMMAND on the one CPU $cpu.
pinned() { taskset -c "$cpu" "$@"; }

# elapsed COMMAND...: its wall seconds; its output is dropped, its failure
# ends the script.
elapsed() {
    local start=$EPOCHREALTIME
    "$@" > /dev/null || { echo "${0##*/}: failed: $*" >&2; exit 1; }
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4f\n", b - a}'
}

# compare NAME -- OURS... -- PEER...: $reps pairs, run back to back in
# alternating order so that the machine's drift cancels; fills ours[NAME],
# peer[NAME] and ratio[NAME] (peer / ours: above 1, ours is faster) with one
# figure a pair. With $expect_lines set, ours must first print that many.
declare -A ours peer ratio
compare() {
    local name=$1 a=() b=() t_a t_b r
    shift 2
    while [ "$1" != -- ]; do a+=("$1"); shift; done
    shift
    b=("$@")
    if [ -n "${expect_lines:-}" ] && [ "$("${a[@]}" | wc -l)" != "$expect_lines" ]; then
        echo "${0##*/}: ours did not print $expect_lines lines" >&2
        exit 1
    fi
    for ((r = 0; r < reps; r++)); do
        if ((r % 2 == 0)); then t_a=$(elapsed "${a[@]}"); t_b=$(elapsed "${b[@]}")
        else t_b=$(elapsed "${b[@]}"); t_a=$(elapsed "${a[@]}"); fi
        ours[$name]+="$t_a " peer[$name]+="$t_b "
        ratio[$name]+="$(awk -v a="$t_a" -v b="$t_b" 'BEGIN {printf "%.3f", b / a}') "
    done
}

# spread FIGURES FORMAT: "median (min–max)" of a list of figures.
spread() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort -g | awk -v f="$2" '{v[NR] = $1}
    END {printf f " (" f "–" f ")", v[int((NR + 1) / 2)], v[1], v[NR]}'; }
