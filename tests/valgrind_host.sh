#!/bin/bash
# The host and plug-in under valgrind: over a few files (good, empty, larger,
# missing, a directory), walking a folder, and checking a list. No invalid
# access, no leak of any kind, no descriptor left open.
set -u
host=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
mkdir "$t/d"
printf abc >"$t/d/abc"
: >"$t/d/empty"
head -c 100000 /dev/urandom >"$t/d/random"
fail=0

# vg NAME EXPECTED-STATUS EXPECTED-LINES HOST-ARGS...
vg() {
    local name=$1 status=$2 lines=$3
    shift 3
    valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
        --errors-for-leak-kinds=all --track-fds=yes --log-file="$t/log" \
        "$host" --no-progress "$@" >"$t/out" 2>/dev/null
    local rc=$?
    [ $rc -eq "$status" ] || { echo "FAIL: $name: status $rc, expected $status"; fail=1; }
    [ "$(wc -l <"$t/out")" -eq "$lines" ] || { echo "FAIL: $name: output:"; cat "$t/out"; fail=1; }
    # --track-fds lists the descriptors open at exit, each with where it was
    # opened; only those inherited from the shell may be there.
    if awk '/Open file descriptor/ {d=$0; getline; if ($0 !~ /inherited from parent/) {print d; bad=1}} END {exit !bad}' "$t/log"; then
        echo "FAIL: $name: descriptors left open"; fail=1
    fi
    if grep -vE 'FILE DESCRIPTORS|Open file descriptor|<inherited from parent>|^==[0-9]+== *$' "$t/log" | grep -q .; then
        echo "FAIL: $name: valgrind findings:"; cat "$t/log"; fail=1
    fi
}

vg "files" 1 3 "$t/d/abc" "$t/d/empty" "$t/d/random" "$t/d/missing" "$t/d"
grep -q '^f258c1e88414ab2a527ab541ffc5b8bf935f7b95 ' "$t/out" || { echo "FAIL: abc digest"; fail=1; }
vg "walk" 0 3 -r "$t/d"
cp "$t/out" "$t/sums"
vg "check" 0 3 -c "$t/sums"

[ $fail -eq 0 ] && echo "valgrind: host over files, a walk and a check: no errors, no leaks, no open descriptors"
exit $fail
