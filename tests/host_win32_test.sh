#!/bin/bash
# tiger160sum.exe end to end under wine: digest lines, failures, standard
# input, check mode, the plug-in through --plugin, and modules that are not
# the plug-in.
#   host_win32_test.sh WINE HOST.exe PLUGIN.dll
set -u
wine=$1
host=$2
plugin=$3
. "$(dirname "$0")/host/lib.sh"
export WINEDEBUG=-all
cd "$t"
run() { "$wine" "$host" "$@" 2>err | tr -d '\r'; return "${PIPESTATUS[0]}"; }

printf abc >abc
: >empty
mkdir dir

out=$(run abc empty); rc=$?
check "digest lines" "$ABC  abc
$EMPTY  empty" "$out"
check "status" 0 $rc

out=$(run abc missing dir); rc=$?
check "failures: the rest still hashed" "$ABC  abc" "$out"
check "failures: status" 1 $rc
check "failures: one message each" "tiger160sum: missing: ...
tiger160sum: dir: Is a directory" "$(tr -d '\r' <err | sed 's/^\(tiger160sum: missing: \).\+/\1.../')"

check "standard input, piped" "$ABC  -" "$(printf abc | run -)"
check "standard input, a file" "$ABC  -" "$(run - <abc)"

mkdir -p tree/sub
printf abc >tree/sub/a
: >tree/b
check "recursive walk" "$EMPTY  tree/b
$ABC  tree/sub/a" "$(run -r tree)"
# Links are seen as what they point to here: one back up is met as a folder
# being walked, reported and not walked again.
ln -s .. tree/sub/up
out=$(run -r tree); rc=$?
check "walk: a link back up" "$EMPTY  tree/b
$ABC  tree/sub/a" "$out"
check "walk: a link back up, reported" "1 tiger160sum: tree/sub/up: directory loop, not walked again" \
    "$rc $(tr -d '\r' <err)"
rm tree/sub/up
check "parallel, in argument order" "$(for i in 1 2 3 4 5 6; do echo "$ABC  abc"; echo "$EMPTY  empty"; done)" \
    "$(run -j 4 abc empty abc empty abc empty abc empty abc empty abc empty)"

run abc empty >sums
check "check mode" "abc: OK
empty: OK" "$(run -c sums)"

# The plug-in only with --plugin: regular files through its GetHash.
check "--plugin: digest lines" "$ABC  abc
$EMPTY  empty" "$(run --plugin "$plugin" abc empty)"
check "--plugin: check mode" "abc: OK" "$(run --plugin "$plugin" -c sums | head -1)"

run --plugin 'C:\windows\system32\kernel32.dll' abc >/dev/null; rc=$?
check "not a plug-in: status" 1 $rc
check "not a plug-in: message" "tiger160sum: C:\\windows\\system32\\kernel32.dll: not a hash plug-in (missing export Init)" \
    "$(tr -d '\r' <err)"
run --plugin missing.dll abc >/dev/null; rc=$?
check "no plug-in: status" 1 $rc
contains "no plug-in: message" "cannot load plug-in missing.dll" "$(cat err)"

finish
