#!/bin/bash
# End-to-end runs of the command-line host: output lines, messages, exit codes.
set -u
host=$1
plugin=$2
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
failures=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"; echo "  expected: $(printf '%q' "$2")"; echo "  actual:   $(printf '%q' "$3")"
        failures=$((failures + 1))
    fi
}

printf abc >"$t/abc"
: >"$t/empty"
printf abc >"$t/back\\slash"
cd "$t"

out=$("$host" abc empty 2>err); rc=$?
check "two files" "f258c1e88414ab2a527ab541ffc5b8bf935f7b95  abc
24f0130c63ac933216166e76b1bb925ff373de2d  empty" "$out"
check "two files: status" 0 $rc
check "two files: quiet stderr" "" "$(cat err)"

out=$("$host" missing abc 2>err); rc=$?
check "missing file: run goes on" "f258c1e88414ab2a527ab541ffc5b8bf935f7b95  abc" "$out"
check "missing file: status" 1 $rc
check "missing file: message" "tiger160sum: missing: No such file or directory" "$(cat err)"

out=$("$host" . 2>err); rc=$?
check "directory: status" 1 $rc
check "directory: message" "tiger160sum: .: Is a directory" "$(cat err)"

out=$("$host" 'back\slash'); rc=$?
check "escaped name" '\f258c1e88414ab2a527ab541ffc5b8bf935f7b95  back\\slash' "$out"

out=$("$host" <abc); rc=$?
check "standard input from a file" "f258c1e88414ab2a527ab541ffc5b8bf935f7b95  -" "$out"

out=$("$host" --plugin "$plugin" -- abc); rc=$?
check "--plugin and --" "f258c1e88414ab2a527ab541ffc5b8bf935f7b95  abc" "$out"

"$host" --bogus abc >out 2>err; rc=$?
check "unknown option: status" 2 $rc
check "unknown option: message" "tiger160sum: unrecognized option '--bogus'" "$(head -1 err)"
check "unknown option: no output" "" "$(cat out)"

"$host" --plugin >/dev/null 2>&1; check "--plugin without path: status" 2 $?
"$host" --help >out; check "--help: status" 0 $?
grep -q '^Usage: tiger160sum' out || { echo "FAIL: --help text"; failures=$((failures + 1)); }
check "--version" "tiger160sum 1.0.0" "$("$host" --version)"

"$host" --plugin ./nowhere.so abc >/dev/null 2>err; rc=$?
check "plug-in missing: status" 1 $rc
grep -q 'cannot load plug-in' err || { echo "FAIL: plug-in missing message: $(cat err)"; failures=$((failures + 1)); }

# A library that loads but is no plug-in: libc lacks both exports.
libc=$(ldd "$host" | awk '/libc\.so/ {print $3}')
"$host" --plugin "$libc" abc >/dev/null 2>err; rc=$?
check "not a plug-in: status" 1 $rc
grep -q 'not a hash plug-in' err || { echo "FAIL: not a plug-in message: $(cat err)"; failures=$((failures + 1)); }

echo "$failures failures"
[ $failures -eq 0 ]
