#!/bin/bash
# The host and plug-in under valgrind over a few files (good, empty, larger,
# missing, a directory): no invalid access, no leak of any kind, no descriptor
# left open.
set -u
host=$1
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
printf abc >"$t/abc"
: >"$t/empty"
head -c 100000 /dev/urandom >"$t/random"
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=all \
    --errors-for-leak-kinds=all --track-fds=yes --log-file="$t/log" \
    "$host" "$t/abc" "$t/empty" "$t/random" "$t/missing" "$t" >"$t/out" 2>/dev/null
rc=$?
fail=0
[ $rc -eq 1 ] || { echo "FAIL: status $rc (1 expected: two names fail)"; fail=1; }
[ "$(wc -l <"$t/out")" -eq 3 ] || { echo "FAIL: output:"; cat "$t/out"; fail=1; }
grep -q '^f258c1e88414ab2a527ab541ffc5b8bf935f7b95 ' "$t/out" || { echo "FAIL: abc digest"; fail=1; }
# --track-fds lists the descriptors open at exit, each with where it was
# opened; only those inherited from the shell may be there.
if awk '/Open file descriptor/ {d=$0; getline; if ($0 !~ /inherited from parent/) {print d; bad=1}} END {exit !bad}' "$t/log"; then
    echo "FAIL: descriptors left open"; fail=1
fi
if grep -vE 'FILE DESCRIPTORS|Open file descriptor|<inherited from parent>|^==[0-9]+== *$' "$t/log" | grep -q .; then
    echo "FAIL: valgrind findings:"; cat "$t/log"; fail=1
fi
[ $fail -eq 0 ] && echo "valgrind: host over 5 names: no errors, no leaks, no open descriptors"
exit $fail
