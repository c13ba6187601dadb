# Sourced by the benchmark scripts: small_tree WORK FOLDERS makes
# WORK/small-tree, FOLDERS folders of 1,000 files of 4,096 random bytes each
# (cut from one stream; made once, kept between runs), reads it into the page
# cache and leaves the shell in WORK.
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
