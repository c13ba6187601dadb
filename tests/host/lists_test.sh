#!/bin/bash
# Keeping a tree's lists: --files0-from, --exclude, --update, --audit, --json.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
# Names that need care: a newline, a backslash, bytes that are not UTF-8.
nl=$'new\nline'
bs='back\slash'
bad=$'bad\xff\xfe'
mkdir -p d/sub d/.git d/build/deep
for f in a "$nl" "$bs" "$bad" sub/b .git/c build/deep/x keep.o sub/skip.o; do printf abc >"d/$f"; done

# --files0-from: each name an operand, as from find -print0.
printf 'd/a\0d/%s\0d/%s\0d/%s\0' "$nl" "$bs" "$bad" >names0
"$host" d/a "d/$nl" "d/$bs" "d/$bad" >expected
check "--files0-from: same as the operands" "$(cat expected)" "$("$host" --files0-from=names0)"
check "--files0-from=-" "$(cat expected)" "$("$host" --files0-from=- <names0)"
check "--files0-from: last name without NUL" "$ABC  d/a" "$(printf 'd/a' | "$host" --files0-from=-)"
check "--files0-from: no names, nothing hashed" "0 " "$(: | "$host" --files0-from=- 2>&1; echo -n "$? ")"

out=$(printf 'd/a\0\0d/sub/b\0' | "$host" --files0-from=- 2>err); rc=$?
check "empty name: the others hashed" "$ABC  d/a
$ABC  d/sub/b" "$out"
check "empty name: an error for that entry" "1 tiger160sum: '-:2': invalid zero-length file name" "$rc $(cat err)"
out=$(printf -- '-\0' | "$host" --files0-from=- 2>&1); rc=$?
contains "'-' among names read from standard input" "file name '-' not allowed" "$out"
check "'-' among names read from standard input: status" 1 $rc
out=$("$host" --files0-from=names0 d/a 2>&1); rc=$?
check "--files0-from with operands: usage error" "2 tiger160sum: extra operand d/a
file operands cannot be combined with --files0-from
Try 'tiger160sum --help' for more information." "$rc $out"
out=$("$host" --files0-from=absent 2>&1); rc=$?
check "--files0-from: a missing F" "1 tiger160sum: absent: No such file or directory" "$rc $out"

# Names taken as they are (no look before the reader opens them): the same
# results and messages as operands.
printf 'd/sub\0d/a\0/dev/null\0d/absent\0' >mixed0
"$host" d/sub d/a /dev/null d/absent >expected 2>expected.err
out=$("$host" --files0-from=mixed0 2>err); rc=$?
check "--files0-from: a directory, a device, a missing name" "1 $(cat expected)" "$rc $out"
check "--files0-from: their messages" "$(cat expected.err)" "$(cat err)"
printf 'd/sub\0' >dir0
check "--files0-from with -r: each name walked" "$("$host" -r d/sub)" "$("$host" -r --files0-from=dir0)"
"$host" d/a "d/$bs" >list1
"$host" "d/$nl" >list2
printf 'list1\0list2\0' >lists0
out=$("$host" -c --files0-from=lists0); rc=$?
check "--files0-from with -c: each name a list" "0 d/a: OK
d/$bs: OK
\\d/new\\nline: OK" "$rc $out"

# --exclude and --exclude-from: base names, paths below the operand,
# excluded folders not entered, operands never excluded.
check "--exclude: base name patterns, names that need care" \
    "$("$host" d/a "d/$bs" "d/$bad" d/build/deep/x "d/$nl" d/sub/b)" "$("$host" -r --exclude='*.o' --exclude=.git d)"
cases=(
    # patterns | operand | expected names, one a line
    "--exclude=*.o --exclude=.git --exclude=new*|d/sub|d/sub/b"
    "--exclude=sub/*.o|d/sub|d/sub/b
d/sub/skip.o"
    "--exclude=sub/*.o|d/|d/.git/c
d/a
d/build/deep/x
d/keep.o
d/sub/b"
    "--exclude=build --exclude=.git|d|d/a
d/keep.o
d/sub/b
d/sub/skip.o"
    "--exclude=build/deep --exclude=.git|d|d/a
d/keep.o
d/sub/b
d/sub/skip.o"
    "--exclude=deep|d/build|"
    "--exclude=sub|d/sub|d/sub/b
d/sub/skip.o"
    "--exclude=*|d/sub/b|d/sub/b"
)
for case in "${cases[@]}"; do
    IFS='|' read -r patterns operand want <<<"${case%%|*}|${case#*|}"
    want=${case#*|*|}
    read -ra args <<<"$patterns"
    got=$("$host" -r "${args[@]}" "$operand" | grep -av '^\\' | grep -av "back\|bad" | sed 's/^[0-9a-f]*  //')
    check "exclude: $patterns $operand" "$want" "$got"
done
printf '*.o\n\n.git\r\nbuild\n' >patterns
check "--exclude-from: one pattern a line" "d/a
d/sub/b" "$("$host" -r --exclude-from=patterns d | grep -av '^\\' | grep -av "back\|bad" | sed 's/^[0-9a-f]*  //')"
out=$("$host" -r --exclude-from=absent d 2>&1); rc=$?
check "--exclude-from: a missing FILE" "2 tiger160sum: absent: No such file or directory
Try 'tiger160sum --help' for more information." "$rc $out"

# Pattern and name files as Windows tools write them: a UTF-8 byte-order
# mark is skipped; UTF-16 is refused, naming the file (a pattern file also
# without a mark, as lists; names of one character each, ended by NUL, look
# like UTF-16 text without one, and are names). CONTENT (printf)|OPTION|STATUS OUTPUT
printf x >x; printf y >y
utf16="tiger160sum: enc: the file is UTF-16 text, which is not read; convert it to UTF-8 first"
while IFS='|' read -r content option expected; do
    printf "$content" >enc
    if [ "$option" = --files0-from ]; then "$host" --files0-from=enc; else "$host" -r --exclude-from=enc d; fi >out 2>&1
    rc=$?
    out=$(grep -av '^\\' out | grep -av "back\|bad" | sed 's/^[0-9a-f]*  //')
    check "encodings: $option $content" "$(printf %b "${expected//\$utf16/$utf16}")" "$rc $out"
done <<'CASES'
\xef\xbb\xbf*.o\n.git\nbuild\n|--exclude-from|0 d/a\nd/sub/b
\xff\xfe*\0.\0o\0\n\0|--exclude-from|2 $utf16\nTry 'tiger160sum --help' for more information.
\xfe\xff\0*\0.\0o\0\n|--exclude-from|2 $utf16\nTry 'tiger160sum --help' for more information.
*\0.\0o\0\n\0|--exclude-from|2 $utf16\nTry 'tiger160sum --help' for more information.
\xef\xbb\xbfd/a\0d/sub/b\0|--files0-from|0 d/a\nd/sub/b
\xff\xfed\0/\0a\0\0\0|--files0-from|1 $utf16
\xfe\xff\0d\0/\0a\0\0|--files0-from|1 $utf16
x\0y\0|--files0-from|0 x\ny
CASES

# --update: what the list lacks is hashed and appended, earlier lines never
# rewritten.
valid_list() {  # valid_list LIST: every line whole, and each one checks
    [ -z "$(tail -c 1 "$1")" ] && "$host" -c --quiet "$1" >/dev/null
}
out=$("$host" -r -u u.list d/sub); rc=$?
check "--update: a new list" "0 $("$host" -r d/sub)" "$rc $out"
check "--update: stdout is what was appended" "$out" "$(cat u.list)"
cp u.list u.before
out=$("$host" -r -u u.list d); rc=$?
check "--update: only the unlisted files" "0 $("$host" -r d | grep -av 'd/sub/')" "$rc $out"
check "--update: earlier lines kept byte for byte" "" "$(cmp -n "$(stat -c %s u.before)" u.before u.list)"
check "--update: the list checks, names that need care too" "0" "$("$host" -c --quiet u.list; echo $?)"
out=$("$host" -r -u u.list d 2>&1); rc=$?
check "--update: nothing new, nothing appended" "0 " "$rc $out"
out=$("$host" -u u.list d/a d/absent d/a 2>&1); rc=$?
check "--update: a failed file is reported, not appended" "1 tiger160sum: d/absent: No such file or directory" "$rc $out"
printf abc >d/twice
out=$("$host" -u u.list d/twice d/twice); rc=$?
check "--update: a name met twice goes in once" "0 $ABC  d/twice" "$rc $out"
rm d/twice

# The list's own form is kept, whatever the options say.
forms=(
    # options making the list | options of the update | a line it appends
    "--tag||TIGER160 (d/sub/skip.o) = $ABC"
    "-b||$ABC *d/sub/skip.o"
    "|--tag|$ABC  d/sub/skip.o"
)
for case in "${forms[@]}"; do
    IFS='|' read -r make update want <<<"$case"
    rm -f f.list
    "$host" $make d/sub/b >f.list
    out=$("$host" $update -u f.list d/sub/b d/sub/skip.o)
    check "form: $make, update $update" "$want" "$out"
    check "form: $make, list" "$("$host" $make d/sub/b d/sub/skip.o)" "$(cat f.list)"
done
printf '%s %s\n' $ABC d/sub/b >f.list
check "form: one space" "$ABC d/sub/skip.o" "$("$host" -u f.list d/sub/b d/sub/skip.o)"
check "form: one space, the list checks" 0 "$("$host" -c --quiet f.list; echo $?)"
"$host" -z d/sub/b "d/$nl" >z.list
"$host" -u z.list d/sub/b "d/$nl" "d/$bs" >/dev/null
check "form: NUL-ended, names unescaped" "$("$host" -z d/sub/b "d/$nl" "d/$bs" | od -c)" "$(od -c <z.list)"
printf '%s  %s' $ABC d/sub/b >f.list
"$host" -u f.list d/sub/b d/sub/skip.o >/dev/null
check "a last line without its end gets one first" "$("$host" d/sub/b d/sub/skip.o)" "$(cat f.list)"
printf '%s  %s\n' $ABC d/a >d/sub/SUMS
check "--update: the list itself is left out of the walk" "$("$host" -r d/sub | grep -v SUMS)" \
    "$(cd d && "$host" -r -u sub/SUMS ./sub | sed 's#  ./#  d/#')"
rm d/sub/SUMS

# A full disk (here a file size limit) and a kill -9 leave whole lines only.
mkdir -p many
for i in $(seq 200); do printf %s "$i" >"many/f$i"; done
"$host" many/f1 many/f2 >full.list
size=$(stat -c %s full.list)
out=$(prlimit --fsize=$((size + 1000)) "$host" -r -u full.list many 2>&1 >/dev/null); rc=$?
contains "file size limit: reported" "full.list: write error: File too large" "$out"
check "file size limit: status" 1 $rc
check "file size limit: whole lines only" 0 "$(valid_list full.list; echo $?)"
got=$(stat -c %s full.list)
check "file size limit: lines up to the limit" 1 "$((got <= size + 1000 && got > size + 1000 - 52))"
"$host" -r -u full.list many >/dev/null
check "file size limit: a later update completes the list" "$("$host" -r many | sort)" "$(sort full.list)"

# A full disk: a file system of 8 KiB, in a mount namespace of the test's own.
mkdir full
if unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs full' 2>/dev/null; then
    out=$(unshare -m sh -c 'mount -t tmpfs -o size=8k tmpfs full && "$1" -r -u full/list many >/dev/null
        echo "rc $?"; "$1" -c --quiet full/list && tail -c 1 full/list | od -An -c' sh "$host" 2>&1)
    check "full disk: reported, whole lines only, the list checks" "tiger160sum: full/list: write error: No space left on device
rc 1
  \n" "$out"
else
    skip "full disk" "no mount namespace with tmpfs here (needs root)"
fi

rm -f kill.list
mkfifo names.fifo
"$host" -j 1 -u kill.list --files0-from=names.fifo >/dev/null 2>&1 &
pid=$!
exec 3>names.fifo
for i in $(seq 50); do printf 'many/f%s\0' "$i" >&3; done
for _ in $(seq 200); do [ "$(wc -l <kill.list)" -ge 50 ] && break; sleep 0.05; done
kill -9 $pid
wait $pid 2>/dev/null
exec 3>&-
check "kill -9: the lines so far, whole" "50 0" "$(wc -l <kill.list) $(valid_list kill.list; echo $?)"
"$host" -r -u kill.list many >/dev/null
check "kill -9: a later update completes the list" "$("$host" -r many | sort)" "$(sort kill.list)"

# --audit: each status, moves one for one, the summary and the exit status.
mkdir -p au/sub au/skip
for f in same changed gone moved "$nl" "$bs" "$bad" sub/x skip/y; do echo "$f" >"au/$f"; done
echo twin | tee au/twin1 >au/twin2  # two files of one digest
: >au/empty
echo "$bs" >"au/$bs.copy"
"$host" -r au >au.list
"$host" au/same >outside.list
echo outsider >au/outsider
cat au.list outside.list >both.list
echo more >>au/changed
rm au/gone au/empty au/twin1 au/twin2 "au/$bs.copy" au/skip/y
mv au/moved au/sub/moved
echo twin >au/sub/twin-new  # takes the first of the two, one for one
: >au/empty-new
echo brand-new >au/new
mv "au/$nl" "au/sub/$nl"
out=$("$host" -r --audit=au.list au 2>err); rc=$?
check "--audit: statuses" "OK: au/$bs
OK: au/$bad
CHANGED: au/changed
OK: au/same
OK: au/sub/x
NEW: au/empty-new
NEW: au/new
NEW: au/outsider
MOVED: au/moved -> au/sub/moved
MOVED: \\au/new\\nline -> \\au/sub/new\\nline
MOVED: au/twin1 -> au/sub/twin-new
MISSING: au/$bs.copy
MISSING: au/empty
MISSING: au/gone
MISSING: au/skip/y
MISSING: au/twin2" "$out"
check "--audit: summary and status" "1 tiger160sum: 4 ok, 1 changed, 3 new, 5 missing, 3 moved" "$rc $(cat err)"
check "--audit --quiet: no OK lines" "$(grep -v '^OK' <<<"$out")" "$("$host" -r --quiet --audit=au.list au 2>/dev/null)"
out=$("$host" -r --status --audit=au.list au 2>&1); rc=$?
check "--audit --status: nothing" "1 " "$rc $out"
out=$("$host" -r --audit=au.list --exclude=skip --exclude=twin2 --exclude="*.copy" --exclude=empty au 2>&1 | grep MISSING)
check "--audit: excluded names are not missing" "MISSING: au/gone" "$out"
out=$("$host" -r --audit=both.list au/sub 2>&1 | grep -c MISSING)
check "--audit: only what lies under the operands can be missing" 0 "$out"
out=$("$host" --audit=au.list au/same au/gone 2>&1); rc=$?
check "--audit: a listed operand that is gone is missing" "1 OK: au/same
MISSING: au/gone
tiger160sum: 1 ok, 0 changed, 0 new, 1 missing, 0 moved" "$rc $out"
out=$("$host" --audit=au.list au/same "au/$bad" au/sub/x 2>&1); rc=$?
check "--audit: all OK, status 0" "0 OK: au/same
OK: au/$bad
OK: au/sub/x
tiger160sum: 3 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"
"$host" -z --tag au/same au/sub/x >z.list
check "--audit: a tagged NUL-ended list" "0" "$("$host" --status --audit=z.list au/same au/sub/x; echo $?)"
chmod 000 au/same
out=$(as_user "$user_host" --audit=au.list au/same au/sub/x 2>&1); rc=$?
chmod 644 au/same
check "--audit: an unreadable file is counted as such" "1 tiger160sum: au/same: Permission denied
UNREADABLE: au/same
OK: au/sub/x
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved, 1 unreadable" "$rc $out"
"$host" -r -u au/sub/SUMS au/sub >/dev/null
out=$("$host" -r --audit=au/sub/SUMS au/sub 2>&1); rc=$?
check "--audit: the list itself is no file of the tree" "0 tiger160sum: 4 ok, 0 changed, 0 new, 0 missing, 0 moved" \
    "$rc $(grep -v '^OK' <<<"$out")"
rm au/sub/SUMS
out=$("$host" --audit=absent au/same 2>&1); rc=$?
check "--audit: a missing list" "1 tiger160sum: absent: No such file or directory" "$rc $out"
out=$("$host" --tag --audit=au.list au 2>&1); rc=$?
contains "--audit with --tag: usage error" "meaningless in an audit" "$out"

# --json: one object a line, read back with a real JSON parser; a name that
# is not UTF-8 comes back byte for byte from name_base64.
json_results() {  # stdin: JSON Lines; stdout: "STATUS name[ <- from]" each ended by NUL
    python3 -c '
import base64, json, sys
def name(o, key):
    return base64.b64decode(o[key + "_base64"], validate=True) if key + "_base64" in o else o[key].encode()
for line in sys.stdin.buffer.read().split(b"\n")[:-1]:
    o = json.loads(line.decode("utf-8"))
    out = o["status"].encode() + b" " + name(o, "name")
    if "from" in o: out += b" <- " + name(o, "from")
    sys.stdout.buffer.write(out + b"\0")'
}
results() { printf '%s\0' "$@" | od -c; }
json_case() {  # json_case NAME EXPECTED-RESULTS... -- COMMAND...
    local name=$1 want=()
    shift
    while [ "$1" != -- ]; do want+=("$1"); shift; done
    shift
    "$@" >json.out 2>/dev/null
    check "--json: $name" "$(results "${want[@]}")" "$(json_results <json.out | od -c)"
    if command -v jq >/dev/null; then
        check "--json: $name: jq reads every line" "${#want[@]}" "$(jq -c . <json.out | wc -l)"
    fi
}
json_case "hash mode" "OK d/$nl" "OK d/$bs" "OK d/$bad" "ERROR d/absent" -- "$host" --json "d/$nl" "d/$bs" "d/$bad" d/absent
json_case "--files0-from" "OK d/a" "OK d/$nl" "OK d/$bs" "OK d/$bad" -- "$host" --json --files0-from=names0
json_case "a walk, a skipped fifo" "SKIPPED w/fifo" "OK w/x" -- \
    sh -c 'mkdir w && mkfifo w/fifo && printf abc >w/x && "$1" --json -r w' sh "$host"
"$host" d/a "d/$nl" "d/$bs" "d/$bad" d/sub/b >j.list
printf x >d/sub/b
json_case "check mode" "OK d/a" "OK d/$nl" "OK d/$bs" "OK d/$bad" "FAILED d/sub/b" -- "$host" --json -c j.list
json_case "check mode --quiet" "FAILED d/sub/b" -- "$host" --json --quiet -c j.list
printf abc >d/sub/b
rm -f ju.list
"$host" -u ju.list "d/$nl" >/dev/null
json_case "--update" "LISTED d/$nl" "ADDED d/$bs" "ADDED d/$bad" "ERROR d/absent" -- \
    "$host" --json -u ju.list "d/$nl" "d/$bs" "d/$bad" d/absent
check "--update --json: the list is in its own form still" "$("$host" "d/$nl" "d/$bs" "d/$bad")" "$(cat ju.list)"
mkdir jt
for f in "$nl" "$bs" "$bad" keep; do echo "$f" >"jt/$f"; done
"$host" -r jt >jt.list
mv "jt/$bad" "jt/$bad.moved"
echo changed >>jt/keep
rm "jt/$nl"
echo new >"jt/$bs.new"
json_case "--audit" "OK jt/$bs" "CHANGED jt/keep" "NEW jt/$bs.new" "MOVED jt/$bad.moved <- jt/$bad" "MISSING jt/$nl" -- \
    "$host" --json -r --audit=jt.list jt
out=$("$host" --json d/a d/absent 2>&1 >/dev/null)
check "--json: errors go to stderr as well" "tiger160sum: d/absent: No such file or directory" "$out"
out=$("$host" --json -z d/a 2>&1); rc=$?
contains "--json with -z: usage error" "meaningless with --json" "$rc $out"

finish
