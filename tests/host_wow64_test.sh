#!/bin/bash
# tiger160sum.exe on the system folder under wine: a System32 name opens,
# lists and writes the System32 a 64-bit program sees, also when the exe is
# 32-bit and runs under WoW64 (whose redirector would turn it into
# SysWOW64). The files made in the prefix have names of their own and are
# removed again.
#   host_wow64_test.sh WINE HOST.exe
# (WINEPREFIX as wine takes it: ~/.wine when unset.)
set -u
wine=$1
host=$2
plugin=$(dirname "$2")/tiger160.dll  # beside it, as lib.sh wants one; not used here
here=$(cd "$(dirname "$0")" && pwd)
. "$here/host/lib.sh"
export WINEDEBUG=-all
cd "$t"
run() { "$wine" "$host" "$@" 2>"$t/err"; }

windows=${WINEPREFIX:-$HOME/.wine}/drive_c/windows
system=$windows/system32  # the 64-bit one
wow=$windows/syswow64     # what a 32-bit program's System32 is
[ -d "$system" ] || { skip "system folder" "no $system (no wine prefix)"; finish; exit; }
[ -d "$wow" ] || skip "WoW64" "the prefix has no syswow64 (a 32-bit prefix): no redirection to get round"

# A file and a folder in System32, and beside them in SysWOW64 the same
# names with other bytes: a redirected open, walk or check reads those.
name=tiger160-test-$$-$RANDOM
trap 'rm -rf "$system/$name" "$system/$name.d" "$wow/$name" "$wow/$name.d"; chmod -R u+rwx "$t" 2>/dev/null; rm -rf "$t"' EXIT
printf abc >"$system/$name"
mkdir -p "$system/$name.d/sub"
printf abc >"$system/$name.d/a"
: >"$system/$name.d/sub/b"
if [ -d "$wow" ]; then
    : >"$wow/$name"
    mkdir -p "$wow/$name.d"
    : >"$wow/$name.d/a"
fi
sys='C:\windows\system32\'
shown=C:/windows/system32/  # as the tool writes a name typed with backslashes

out=$(run "$sys$name"); rc=$?
check "a System32 file: its own bytes" "0 $ABC  $shown$name" "$rc $out"
out=$(run "$sys${name%?}?"); rc=$?
check "a System32 pattern: its own files" "0 $ABC  $shown$name" "$rc $out"
# Failures worded from the error of the call itself (sub is a folder in
# System32 alone).
run "$sys$name.d\\sub" "$sys$name.none"
check "System32 names that are no file" "tiger160sum: '$shown$name.d/sub': Is a directory
tiger160sum: '$shown$name.none': No such file or directory" "$(tr -d '\r' <err)"
# The redirector's switch is each thread's: the pool's workers open too.
for jobs in 1 4; do
    out=$(run -r -j $jobs "$sys$name.d"); rc=$?
    check "a System32 folder walked, -j $jobs" "0 $ABC  $shown$name.d/a
$EMPTY  $shown$name.d/sub/b" "$rc $out"
done

# A list written into System32 (-o: made beside, then renamed), checked and
# appended to by its System32 name.
run -r -o "$sys$name.d\\sums" "$sys$name.d"
check "-o into System32" "$ABC  $shown$name.d/a
$EMPTY  $shown$name.d/sub/b" "$(cat "$system/$name.d/sums" 2>&1)"
out=$(run -c "$sys$name.d\\sums"); rc=$?
check "-c of a list in System32, naming System32 files" "0 $shown$name.d/a: OK
$shown$name.d/sub/b: OK" "$rc $out"
out=$(run -u "$sys$name.d\\sums" "$sys$name"); rc=$?
check "-u of a list in System32" "0 $ABC  $shown$name" "$rc $out"
check "-u: appended in System32" "$ABC  $shown$name" "$(tail -1 "$system/$name.d/sums" 2>&1)"
check "no message" "" "$(cat err)"
if [ -d "$wow" ]; then
    check "SysWOW64 left as it was" "$name.d/a" "$(cd "$wow" && find "$name.d" -type f)"
fi

finish
