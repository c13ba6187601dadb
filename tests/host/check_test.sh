#!/bin/bash
# tiger160sum -c: verifying lists of digests.
set -u
host=$1
plugin=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

cd "$t"
printf abc >abc
: >empty
printf abc >'new
line'
printf abc >'back\slash'
printf abc >car$'\r'ret
BAD=0000000000000000000000000000000000000000
TAB=$'\t'
HINT="may hold digests of another algorithm"

# Each case: a list (printf format), options, expected stdout, status, and a
# text stderr must hold (empty: stderr must be empty).
run_case() {  # NAME LIST OPTIONS STDOUT STATUS STDERR_PART
    printf "$2" >list
    # shellcheck disable=SC2086
    out=$("$host" -c $3 list 2>err); rc=$?
    check "$1: stdout" "$4" "$out"
    check "$1: status" "$5" "$rc"
    if [ -n "$6" ]; then contains "$1: stderr" "$6" "$(cat err)"; else check "$1: stderr" "" "$(cat err)"; fi
}

run_case "good lines" "$ABC  abc\n$EMPTY  empty\n" "" "abc: OK
empty: OK" 0 ""
run_case "binary mark, upper case, leading blanks" "$ABC *abc\n  ${ABC^^}  abc\n" "" "abc: OK
abc: OK" 0 ""
run_case "tag lines" "TIGER160 (abc) = $ABC\nTIGER160 (empty)= $EMPTY\n" "" "abc: OK
empty: OK" 0 ""
# Any blanks or tabs around the "=" of a tag line, as sha1sum takes them.
run_case "tag lines with blanks and tabs around =" "TIGER160 (abc)  = $ABC\nTIGER160 (abc) =  $ABC\nTIGER160 (abc)\t=\t$ABC\nTIGER160 (abc)=$ABC\n" "" "abc: OK
abc: OK
abc: OK
abc: OK" 0 ""
run_case "blank lines and comments are skipped" "\n# made by hand\n$ABC  abc\n" "" "abc: OK" 0 ""
run_case "CRLF line ends" "$ABC  abc\r\n$EMPTY  empty\r\n" "" "abc: OK
empty: OK" 0 ""
run_case "UTF-8 byte-order mark" "\xef\xbb\xbf$ABC  abc\n" "" "abc: OK" 0 ""
run_case "no final newline" "$ABC  abc" "" "abc: OK" 0 ""
run_case "escaped names" "\\\\$ABC  new\\\\nline\n\\\\TIGER160 (back\\\\\\\\slash) = $ABC\n" "" "\\new\\nline: OK
back\\slash: OK" 0 ""
run_case "mismatch" "$ABC  abc\n$BAD  empty\n" "" "abc: OK
empty: FAILED" 1 "WARNING: 1 computed checksum did NOT match"
run_case "three lines, every one fails: hint" "$BAD  abc\n$BAD  empty\n$BAD  abc\n" "" "abc: FAILED
empty: FAILED
abc: FAILED" 1 "$HINT"
# Fewer than three digests, or one that matches: files that changed, no hint.
for list in "$BAD  abc" "$BAD  abc\n$BAD  empty" "$BAD  abc\n$BAD  empty\n$BAD  abc\n$ABC  abc"; do
    printf "$list\n" >list
    "$host" -c list >/dev/null 2>err
    check "no hint: $(wc -l <list) lines, $(grep -c "^$ABC" list) matching" "" "$(grep "$HINT" err)"
done
run_case "missing file" "$ABC  gone\n$ABC  abc\n" "" "gone: FAILED open or read
abc: OK" 1 "tiger160sum: gone: No such file or directory"
run_case "--ignore-missing" "$ABC  gone\n$ABC  abc\n" "--ignore-missing" "abc: OK" 0 ""
run_case "--ignore-missing, nothing verified" "$ABC  gone\n" "--ignore-missing" "" 1 "list: no file was verified"
run_case "malformed line: reported, not fatal" "$ABC  abc\nnot a digest\n$ABC abc\n" "" "abc: OK" 0 "list: 2: improperly formatted Tiger/160 checksum line"
run_case "malformed: the 3rd line too" "$ABC  abc\nnot a digest\n$ABC abc\n" "" "abc: OK" 0 "list: 3: improperly formatted"
run_case "malformed: summary" "$ABC  abc\nx\ny\n" "" "abc: OK" 0 "WARNING: 2 lines are improperly formatted"
run_case "--strict" "$ABC  abc\nnot a digest\n" "--strict" "abc: OK" 1 "list: 2: improperly formatted"
run_case "malformed forms" "${ABC}0  abc\n${ABC:1}  abc\n$ABC \n\\\\$ABC  a\\\\qb\nSHA1 (abc) = $ABC\nTIGER160 (abc) $ABC\n" "" "" 1 "list: 6: improperly formatted"
# Untagged lines as coreutils reads them: a blank or a tab after the digest,
# then a mode mark (" " or "*") unless the list's first line had none; a
# one-character rest is a name.
run_case "one-space form" "$ABC abc\n" "" "abc: OK" 0 ""
run_case "one-space list: a blank starts the name" "$ABC abc\n$ABC  abc\n" "" "abc: OK
 abc: FAILED open or read" 1 "1 listed file could not be read"
run_case "marked list: one-space line malformed" "$ABC  abc\n$ABC abc\n" "" "abc: OK" 0 "list: 2: improperly formatted"
run_case "tab, then a mark" "$ABC\t*abc\n$ABC\t abc\n" "" "abc: OK
abc: OK" 0 ""
run_case "tab, no mark" "$ABC\tabc\n" "" "abc: OK" 0 ""
run_case "blank, then a tab: part of the name" "$ABC \tabc\n" "" "${TAB}abc: FAILED open or read" 1 "could not be read"
run_case "digest and two blanks: the name is a blank" "$ABC  \n" "" " : FAILED open or read" 1 "could not be read"
# NUL bytes in a list of lines: a line holding one is malformed; only UTF-16
# is refused as such.
run_case "NUL bytes on a line of their own" "$ABC  abc\n\0\0\0\n" "" "abc: OK" 0 "list: 2: improperly formatted"
run_case "NUL bytes only" "\0\0\0\0\0\0\0\0\0\0\n" "" "" 1 "list: no properly formatted checksum lines found"
# A list written with -z: a NUL ends its first entry, and so every entry;
# names are as they are (newlines, backslashes, carriage returns), and each
# entry is checked (sha1sum checks only the first one of each line).
run_case "-z list" "$ABC  abc\0$ABC  new\nline\0$ABC *back\\\\slash\0TIGER160 (car\rret) = $ABC\0" "" \
    "abc: OK
\\new\\nline: OK
back\\slash: OK
\\car\\rret: OK" 0 ""
run_case "-z list, one entry a line" "$ABC  abc\0\n$ABC  abc\0\n" "" "abc: OK
abc: OK" 0 ""
run_case "-z list: a NUL ends the name" "$ABC  ab\0c\n" "" "ab: FAILED open or read" 1 "list: 2: improperly formatted"
run_case "-z list: an empty entry is skipped, as a blank line" "$ABC  abc\0\0$ABC  abc\0" "" "abc: OK
abc: OK" 0 ""
# Its first name holds a newline: the NUL bytes still end its entries. From
# a pipe the first entry's end decides, so that lines are checked as they
# arrive: there it reads as lines, as sha1sum reads it.
run_case "-z list, newline first" "$ABC  new\nline\0$ABC  abc\0" "" "\\new\\nline: OK
abc: OK" 0 ""
run_case "-z list, one entry, newline in the name" "$ABC  new\nline\0" "" "\\new\\nline: OK" 0 ""
out=$(printf "$ABC  new\nline\0$ABC  abc\0" | "$host" -c - 2>/dev/null)
check "-z list, newline first, from a pipe: lines" "new: FAILED open or read" "$(head -1 <<<"$out")"
# A list of lines with a NUL byte where a newline was: in doubt, read as
# lines (coreutils' way), the damaged line improperly formatted.
run_case "lines with a NUL for a newline: in doubt, lines" "$ABC  abc\0$ABC  abc\n$ABC  abc\n" "" "abc: OK" 0 \
    "list: 1: improperly formatted"
for options in "" --tag; do
    # shellcheck disable=SC2086
    "$host" -z $options abc 'new
line' 'back\slash' car$'\r'ret >zlist
    check "-z $options list checked: stdout" "abc: OK
\\new\\nline: OK
back\\slash: OK
\\car\\rret: OK" "$("$host" -c zlist 2>&1)"
done
run_case "directory in the list" "$ABC  $t\n$ABC  abc\n" "" "$t: FAILED open or read
abc: OK" 1 "$t: Is a directory"
run_case "--ignore-missing: a directory is not missing" "$ABC  $t\n" "--ignore-missing" "$t: FAILED open or read" 1 "list: no file was verified"
# Missing is what opening would fail with ENOENT: a link to nothing too, but
# not a file where a folder should be.
ln -s gone dangling
run_case "--ignore-missing: a link to nothing is missing" "$ABC  dangling\n$ABC  abc\n" "--ignore-missing" "abc: OK" 0 ""
run_case "--ignore-missing: a file as a folder is not missing" "$ABC  abc/x\n$ABC  abc\n" "--ignore-missing" "abc/x: FAILED open or read
abc: OK" 1 "abc/x: Not a directory"
run_case "--ignore-missing: mismatches verify nothing" "$ABC  gone\n$BAD  abc\n" "--ignore-missing" "abc: FAILED" 1 "list: no file was verified"
run_case "no valid line" "junk\n" "" "" 1 "list: no properly formatted checksum lines found"
run_case "empty list" "" "" "" 1 "list: no properly formatted checksum lines found"
# A UTF-16 list with a byte-order mark is read decoded (more in encodings_test.sh).
run_case "UTF-16 with a byte-order mark" "\xff\xfea\x00b\x00\n\x00" "" "" 1 "list: 1: improperly formatted"
run_case "UTF-16 without a byte-order mark" "$(printf "$ABC  abc" | sed 's/./&\\x00/g')\n" "" "" 1 "UTF-16"
# A UTF-16 list whose first piece through a pipe ends at the newline of a
# short first line: refused as from a file (it was read as UTF-8, a finding
# of the list_reader fuzz target).
out=$({ printf '#\0\n'; sleep 0.5; printf '\0'; printf '%s  abc\n' $ABC | iconv -f UTF-8 -t UTF-16LE; } |
    "$host" -c - 2>&1); rc=$?
check "UTF-16 list in pieces through a pipe: status" 1 $rc
contains "UTF-16 list in pieces through a pipe: message" "the list is UTF-16 text" "$out"
run_case "--quiet" "$ABC  abc\n$BAD  empty\n" "--quiet" "empty: FAILED" 1 "did NOT match"
run_case "--status" "$ABC  abc\n$BAD  empty\nx\n" "--status" "" 1 ""
run_case "--status, all good" "$ABC  abc\n" "--status" "" 0 ""
run_case "--warn after --status" "$ABC  abc\nx\n" "--status -w" "abc: OK" 0 "list: 2: improperly formatted"

# Lists written by the host itself, in both forms, check clean; SHA-1 lists
# of the same files match nothing and get the hint.
for form in "" --tag; do
    "$host" $form abc empty 'new
line' 'back\slash' >own
    out=$("$host" -c own 2>err); rc=$?
    check "own list $form" "abc: OK
empty: OK
\\new\\nline: OK
back\\slash: OK" "$out"
    check "own list $form: status" 0 $rc
done
sha1sum abc empty 'back\slash' >sha1.list
"$host" -c sha1.list >/dev/null 2>err; rc=$?
check "SHA-1 list: status" 1 $rc
contains "SHA-1 list: hint" "$HINT" "$(cat err)"

# The list from standard input, several lists, a missing list.
check "list on stdin" "abc: OK" "$(printf '%s  abc\n' $ABC | "$host" -c -)"
check "stdin list naming -: malformed" "abc: OK" "$(printf '%s  -\n%s  abc\n' $ABC $ABC | "$host" -c - 2>err)"
contains "stdin list naming -: message" "'standard input': 1: improperly formatted" "$(cat err)"
# Standard input closed: a list naming - finds no standard input; the list,
# opened in its place, is not read as it.
printf '%s  -\n' $ABC >dash
out=$("$host" -c dash <&- 2>err); rc=$?
check "stdin closed, list naming -" "-: FAILED open or read" "$out"
check "stdin closed, list naming -: status" 1 $rc
contains "stdin closed, list naming -: message" "tiger160sum: -: Bad file descriptor" "$(cat err)"
out=$("$host" -c "$t" 2>&1); rc=$?
check "directory as a list" "tiger160sum: $t: read error" "$out"
check "directory as a list: status" 1 $rc
check "list on stdin, no name" "abc: OK" "$(printf '%s  abc\n' $ABC | "$host" -c)"
printf '%s  abc\n' $ABC >one
out=$("$host" -c one nolist one 2>err); rc=$?
check "missing list: the others are checked" "abc: OK
abc: OK" "$out"
check "missing list: status" 1 $rc
check "missing list: message" "tiger160sum: nolist: No such file or directory" "$(cat err)"

# The longest entry a list can hold: a tag line naming 4,095 backslashes (the
# longest path Linux takes), each escaped, with CRLF: 8,246 bytes. It is read;
# one byte more is not.
longest="\\TIGER160 ($(printf '%4095s' '' | sed 's/ /\\\\/g')) = $ABC"$'\r'
printf '%s\n' "$longest" >list
check "longest entry: its size" 8247 "$(wc -c <list)"
"$host" -c list >/dev/null 2>err
contains "longest entry: read" "1 listed file could not be read" "$(cat err)"
printf ' %s\n%s  abc\n' "$longest" $ABC >list
out=$("$host" -c list 2>err)
check "one byte longer: the next line still read" "abc: OK" "$out"
contains "one byte longer: improperly formatted" "list: 1: improperly formatted" "$(cat err)"

# Hostile lists, each from a pipe and under a data limit that holding the
# list or its longest line would exceed: the messages and status of any list.
# Instrumented builds reserve more than the limit for themselves.
LIMIT=$((32 << 20))
if ldd "$host" 2>/dev/null | grep -q 'lib[at]san'; then
    echo "skipped: hostile lists under a memory limit (sanitizer build)"
elif emulated; then
    skip "hostile lists under a memory limit" "the emulator's code buffer alone exceeds the limit"
else
    hostile() {  # NAME OPTIONS STDOUT STATUS STDERR_PART LIST-COMMAND...
        local name=$1 options=$2 stdout=$3 status=$4 stderr=$5
        shift 5
        # shellcheck disable=SC2086
        out=$("$@" | prlimit --data=$LIMIT "$host" -c $options 2>err); rc=$?
        check "$name: stdout" "$stdout" "$out"
        check "$name: status" "$status" "$rc"
        contains "$name: stderr" "$stderr" "$(cat err)"
    }
    long_line() { head -c 100000000 /dev/zero | tr '\0' a; printf '\n%s  abc\n' $ABC; }
    nul_run() { printf '%s  abc\n' $ABC; head -c 50000000 /dev/zero; printf '\n%s  abc\n' $ABC; }
    million() {  # good, malformed and missing lines
        awk -v d=$ABC 'BEGIN { for (i = 1; i <= 1000000; i++)
            if (i % 1000 == 0) print d "  abc"; else if (i % 1000 == 1) print "x"; else print d "  gone" i }'
    }
    hostile "100 MB line, then a good line" "" "abc: OK" 0 "'standard input': 1: improperly formatted" long_line
    hostile "50 MB of NUL bytes between good lines" "" "abc: OK
abc: OK" 0 "'standard input': 2: improperly formatted" nul_run
    hostile "1,000,000 lines" "--ignore-missing --quiet" "" 0 "WARNING: 1000 lines are improperly formatted" million
    # Endless input runs in constant memory until interrupted.
    timeout --preserve-status -s INT 3 prlimit --data=$LIMIT "$host" -c /dev/zero 2>err; rc=$?
    check "endless line: ends on SIGINT" 130 $rc
    # Its first line is too long to be a digest line: reported at once,
    # while the rest of it is still being read.
    check "endless line: reported at once" "tiger160sum: /dev/zero: 1: improperly formatted Tiger/160 checksum line" \
        "$(cat err)"
fi

# Many jobs that end at once (missing files, a good one now and then) keep
# the threads waking and sleeping: a lost wake-up in the pool hangs such a
# run, in about half the tries before it was mended.
awk -v d=$ABC 'BEGIN { for (i = 1; i <= 200000; i++) print d "  " (i % 100 ? "gone" i : "abc") }' >cheap
for try in 1 2 3; do
    out=$(timeout 60 "$host" -j 4 -c --quiet cheap 2>/dev/null); rc=$?
    check "200,000 cheap jobs, -j 4, try $try: status" 1 $rc
    check "200,000 cheap jobs, -j 4, try $try: every line" 198000 "$(grep -c 'FAILED open or read$' <<<"$out")"
done

# A list of many files checks the same with and without a pool.
for i in $(seq 100); do head -c $((i * 997)) /dev/zero >"f$i"; done
"$host" f* >many
check "many files, -j 1 and -j 8" "$("$host" -c -j 1 many)" "$("$host" -c -j 8 many)"

# Lists shared with Windows: names.sums is what tiger160sum -r names writes
# on Linux and, byte for byte, tiger160sum.exe on Windows (host_win32_test.sh).
. "$here/names.sh"
make_names_tree names
shared=$here/names.sums
check "names: -r writes the list Windows writes" "$(cat "$shared")" "$("$host" -r names)"
out=$("$host" -c "$shared"); rc=$?
check "names: the list verifies" "$(cut -c43- "$shared" | sed 's/$/: OK/')" "$out"
check "names: the list verifies: status" 0 $rc

finish
