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
check "empty name: an error for that entry, its position apart from the source's name" "1 tiger160sum: -:2: invalid zero-length file name" "$rc $(cat err)"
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
# mark is skipped; a pattern file in UTF-16 with a mark is read decoded, as
# lists are, and without one refused; a name file in UTF-16 is refused,
# naming the file (names of one character each, ended by NUL, look like
# UTF-16 text without a mark, and are names). CONTENT (printf)|OPTION|STATUS OUTPUT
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
\xff\xfe*\0.\0o\0\n\0.\0g\0i\0t\0\n\0b\0u\0i\0l\0d\0\n\0|--exclude-from|0 d/a\nd/sub/b
\xfe\xff\0*\0.\0o\0\n\0.\0g\0i\0t\0\n\0b\0u\0i\0l\0d\0\n|--exclude-from|0 d/a\nd/sub/b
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

# -u and --audit take only digest lists: anything else is refused before a
# byte is written, naming the list and why, and its bytes stay as they were.
{ printf '\xff\xd8\xff\xe0\0\x10JFIF\0\1\1\0\0\1\0\1\0\0\n\xff\xdb'; head -c 3000 /dev/zero | tr '\0' '\377'; } >photo.jpg
sha256sum d/a d/sub/b >sha256.list
sha1sum --tag d/a >sha1tag.list
printf 'Some notes\nabout the tree\n' >notes.txt
{ "$host" d/a; printf 'dam\0age\n'; "$host" d/sub/b; } >nul.list
{ "$host" d/a; sha256sum d/sub/b; } >mixed.list
printf '%s  d/a\0%s  d/sub/b\n%s  d/sub/skip.o\n' $ABC $ABC $ABC >doubt.list
"$host" d/a | iconv -f UTF-8 -t UTF-16LE >utf16.list
printf '\n' >blank.list
{ "$host" -z d/a d/sub/b; "$host" d/keep.o d/sub/skip.o; } >forms.list
refusals=(
    # list | what stderr says after "LIST: "
    "photo.jpg|not a Tiger/160 list: line 1 holds a NUL byte"
    "sha256.list|not a Tiger/160 list: line 1 holds a digest of 64 hex digits, not 40 (another algorithm's)"
    "sha1tag.list|not a Tiger/160 list: line 1 is a SHA1 line"
    "notes.txt|not a Tiger/160 list: no properly formatted Tiger/160 checksum line"
    "blank.list|not a Tiger/160 list: no properly formatted Tiger/160 checksum line"
    "nul.list|not a Tiger/160 list: line 2 holds a NUL byte"
    "mixed.list|not a Tiger/160 list: line 2 holds a digest of 64 hex digits, not 40"
    "doubt.list|cannot tell whether its entries end with newline or with NUL (as -z writes them)"
    "utf16.list|the list is UTF-16 text"
    "forms.list|not a Tiger/160 list: entry 3 holds lines ended by newline: the list mixes both forms"
)
for case in "${refusals[@]}"; do
    IFS='|' read -r list why <<<"$case"
    cp "$list" before
    out=$("$host" -u "$list" d/a d/keep.o 2>err); rc=$?
    check "-u refuses $list" "1 " "$rc $out"
    contains "-u refuses $list: why" "tiger160sum: $list: $why" "$(cat err)"
    check "-u refuses $list: nothing else said" 1 "$(wc -l <err)"
    check "-u refuses $list: its bytes unchanged" "" "$(cmp before "$list" 2>&1)"
    out=$("$host" --audit="$list" d/a 2>err); rc=$?
    check "--audit refuses $list" "1 " "$rc $out"
    contains "--audit refuses $list: why" "tiger160sum: $list: $why" "$(cat err)"
done
# Not regular files: refused before they are opened, as "-" is (no wait for
# a FIFO's writer, no endless read).
mkfifo list.fifo
mkdir list.dir
for case in "/dev/zero|a character device" "list.fifo|a FIFO" "list.dir|a directory"; do
    IFS='|' read -r list what <<<"$case"
    for mode in -u --audit; do
        out=$(timeout 10 "$host" $mode "$list" d/a 2>&1); rc=$?
        check "$mode $list: refused" "2 tiger160sum: the list of --update or --audit must be a regular file: $list is $what" "$rc $out"
    done
done
ln -s u.list u.link
check "-u through a symbolic link to a list: taken" "0 " "$("$host" -u u.link d/a 2>&1; echo -n "$? ")"
rm u.link

# The form of a list from its content: which terminator ends well-formed
# entries. Every -z list the tool writes reads back as written, whatever
# its names hold, by -c, --audit and -u; -u appends in its form.
mkdir rt
rtnames=($'a\nb' $'c\rd' $'e\r\nf' 'g\h' $'i\xff\xfe' $'\nlead' $'trail\n' '#hash' ' blank')
for f in "${rtnames[@]}"; do printf %s "$f" >"rt/$f"; done
for options in "" --tag -b; do
    # shellcheck disable=SC2086
    "$host" -r -z $options rt >rt.list
    cp rt.list before
    out=$("$host" -c rt.list 2>&1); rc=$?
    check "-z $options list: -c" "0 ${#rtnames[@]}" "$rc $(grep -c ': OK$' <<<"$out")"
    out=$("$host" -r --audit=rt.list rt 2>&1); rc=$?
    check "-z $options list: --audit" "0 tiger160sum: ${#rtnames[@]} ok, 0 changed, 0 new, 0 missing, 0 moved" \
        "$rc $(grep -v '^OK: ' <<<"$out")"
    out=$("$host" -r -u rt.list rt 2>&1); rc=$?
    check "-z $options list: -u appends nothing" "0 " "$rc $out"
    check "-z $options list: -u leaves it" "" "$(cmp before rt.list 2>&1)"
    printf new >"rt/new"$'\n'"one"
    "$host" -r -u rt.list rt >/dev/null
    # shellcheck disable=SC2086
    check "-z $options list: -u appends a NUL-ended entry" "$({ cat before; "$host" -z $options "rt/new"$'\n'"one"; } | od -c)" \
        "$(od -c <rt.list)"
    rm "rt/new"$'\n'"one"
done
# One entry whose name holds a newline: NUL-ended all the same.
"$host" -z "rt/a"$'\n'"b" >one.list
check "-z list of one entry, a newline in its name: -c" "\\rt/a\\nb: OK" "$("$host" -c one.list 2>&1)"
out=$("$host" --audit=one.list "rt/a"$'\n'"b" 2>/dev/null); rc=$?
check "-z list of one entry, a newline in its name: --audit" "0 OK: \\rt/a\\nb" "$rc $out"
check "-z list of one entry, a newline in its name: -u" "0 " "$("$host" -u one.list "rt/a"$'\n'"b" 2>&1; echo -n "$? ")"
# A list of lines damaged by one NUL byte keeps its form: -c checks the
# other entries, -u and --audit refuse it.
mkdir big
for i in $(seq 300); do printf %s "$i" >"big/f$i"; done
"$host" big/* >big.list
printf '\0' | dd of=big.list bs=1 seek=5000 conv=notrunc 2>/dev/null
line=$(($(head -c 5000 big.list | wc -l) + 1))
cp big.list before
out=$("$host" -c --quiet big.list 2>err); rc=$?
check "one NUL in a list of 300 lines: -c checks the others" "0 " "$rc $out"
check "one NUL in a list of 300 lines: -c reports its line" "tiger160sum: big.list: $line: improperly formatted Tiger/160 checksum line
tiger160sum: WARNING: 1 line is improperly formatted" "$(cat err)"
out=$("$host" -u big.list big/f1 2>&1); rc=$?
check "one NUL in a list of 300 lines: -u refuses" \
    "1 tiger160sum: big.list: not a Tiger/160 list: line $line holds a NUL byte; nothing appended" "$rc $out"
out=$("$host" --audit=big.list big/f1 2>&1); rc=$?
check "one NUL in a list of 300 lines: --audit refuses" \
    "1 tiger160sum: big.list: not a Tiger/160 list: line $line holds a NUL byte; nothing audited" "$rc $out"
check "one NUL in a list of 300 lines: its bytes unchanged" "" "$(cmp before big.list 2>&1)"

# -u keeps the list's form: its last line's end (CRLF too), NUL-ended
# entries with or without a newline after each NUL; standard output has the
# same lines in the options' form (no NUL without -z).
ends=(
    # the list (printf format) | options | what goes first | what ends each line
    "$ABC  d/a\r\n|||\r\n"
    "$ABC  d/a\r\n$ABC  d/sub/b||\r\n|\r\n"
    "$ABC  d/a\n$ABC  d/sub/b\r\n|||\r\n"
    "$ABC  d/a\n$ABC  d/sub/b|--tag|\n|\n"
    "$ABC  d/a\0|||\0"
    "$ABC  d/a\0|-z||\0"
    "$ABC  d/a\0\n|||\0\n"
    "$ABC  d/a\0\n$ABC  d/sub/b||\0\n|\0\n"
    "$ABC  d/a\0\n$ABC  d/sub/b\0|||\0"
    "TIGER160 (d/a) = $ABC\0|||\0"
)
for case in "${ends[@]}"; do
    IFS='|' read -r list options lead end <<<"$case"
    printf "$list" >e.list
    cp e.list before
    tag=$(grep -q '^TIGER160' e.list && echo --tag)
    zero=$(tr -d '\0' <e.list | cmp -s - e.list || echo -z)
    # shellcheck disable=SC2086
    "$host" $options -u e.list d/a "d/$nl" d/sub/skip.o >e.out
    name="form kept: $(printf %q "$list") $options"
    # shellcheck disable=SC2086
    check "$name: appended" "$({ cat before; printf "$lead"; for f in "d/$nl" d/sub/skip.o; do
        "$host" $tag $zero "$f" | head -c -1; printf "$end"; done; } | od -c)" "$(od -c <e.list)"
    # shellcheck disable=SC2086
    check "$name: standard output" "$("$host" $tag ${options/--tag/} "d/$nl" d/sub/skip.o | od -c)" "$(od -c <e.out)"
    # shellcheck disable=SC2086
    check "$name: nothing more the next time" "" "$("$host" $options -u e.list d/a "d/$nl" d/sub/skip.o)"
done

# Several entries for one name: --audit and -u take the last (as appending
# leaves them) and say once that there are several; -c checks each line.
printf 1 >dup
"$host" dup >dup.list
printf 2 >dup
"$host" dup >>dup.list
"$host" dup >>dup.list
"$host" dup >dup.rev
printf 1 >dup
"$host" dup >>dup.rev
printf 2 >dup
note="tiger160sum: dup.list: 2: dup is listed again; its last entry counts"
out=$("$host" --audit=dup.list dup 2>&1); rc=$?
check "several entries: --audit takes the last" "0 $note
OK: dup
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"
out=$("$host" --audit=dup.rev dup 2>/dev/null); rc=$?
check "several entries, the old one last: --audit takes it" "1 CHANGED: dup" "$rc $out"
out=$("$host" -u dup.list dup 2>&1); rc=$?
check "several entries: -u says so once, appends nothing" "0 $note" "$rc $out"
out=$("$host" -c dup.list 2>/dev/null); rc=$?
check "several entries: -c checks every line" "1 dup: FAILED
dup: OK
dup: OK" "$rc $out"
check "several entries: --audit --status says nothing" "0 " "$("$host" --status --audit=dup.list dup 2>&1; echo -n "$? ")"

# No digest matches and the list holds another algorithm's of the same
# length (SHA-1), or Tiger in another order: --audit says so once, as -c.
hint="may hold digests of another algorithm"
sha1sum d/a d/sub/b d/keep.o d/sub/skip.o >sha1.list
out=$("$host" --audit=sha1.list d/a d/sub/b d/keep.o d/sub/skip.o 2>&1); rc=$?
check "--audit of a SHA-1 list: status" 1 $rc
check "--audit of a SHA-1 list: the hint, once" 1 "$(grep -c "$hint" <<<"$out")"
for files in "d/a d/sub/b" "d/a d/sub/b d/keep.o d/sub/skip.o d/sub/skip.o"; do
    sha1sum $files >few.list
    [ "$(wc -w <<<"$files")" -gt 2 ] && "$host" d/a >>few.list  # one that matches
    out=$("$host" --audit=few.list $files 2>&1)
    check "--audit, no hint: $files" 0 "$(grep -c "$hint" <<<"$out")"
done

# --audit --strict on a list with an improperly formatted line: the summary
# says why the audit fails.
{ "$host" d/a; echo junk; } >junk.list
out=$("$host" --strict --audit=junk.list d/a 2>&1); rc=$?
check "--audit --strict, a junk line: why it fails" "1 tiger160sum: junk.list: 2: improperly formatted Tiger/160 checksum line
OK: d/a
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved; 1 line of the list improperly formatted (--strict: the audit fails)" \
    "$rc $out"
out=$("$host" --audit=junk.list d/a 2>&1 >/dev/null); rc=$?
check "--audit, a junk line, no --strict: passes, says so" "0 tiger160sum: junk.list: 2: improperly formatted Tiger/160 checksum line
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved; 1 line of the list improperly formatted" "$rc $out"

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

# -u holds the list while it works: runs at once over overlapping trees
# leave every name once; one that waits says so once; a run killed while it
# holds the list lets the next one in.
mkdir -p lk/a lk/b lk/c
for d in a b c; do for i in $(seq 60); do printf '%s' "$d$i" >"lk/$d/f$i"; done; done
trees=("lk/a lk/b" "lk/b lk/c" "lk/c lk/a" "lk/a lk/b lk/c")
for runs in 2 4 8; do
    rm -f lk.list lk.err*
    pids=()
    for ((i = 0; i < runs; i++)); do
        # shellcheck disable=SC2086
        "$host" -r -u lk.list ${trees[i % 4]} >/dev/null 2>"lk.err$i" &
        pids+=($!)
    done
    wait "${pids[@]}"
    check "$runs runs at once: every name once" "$("$host" -r lk | sort)" "$(sort lk.list)"
    said=$(for f in lk.err*; do sort "$f" | uniq -c; done | grep -v "^ *1 tiger160sum: lk.list: waiting for another run that holds the list$")
    check "$runs runs at once: a waiting run says so once, nothing else" "" "$said"
done
rm -f lk.list
mkfifo lk.fifo
"$host" -u lk.list --files0-from=lk.fifo >/dev/null 2>&1 &
pid=$!
exec 3>lk.fifo
printf 'lk/a/f1\0' >&3
for _ in $(seq 200); do [ -s lk.list ] && break; sleep 0.05; done
out=$(timeout 1 "$host" -u lk.list lk/a/f2 2>&1); rc=$?
check "a run holding the list: the next one waits" "124 tiger160sum: lk.list: waiting for another run that holds the list" "$rc $out"
kill -9 $pid
wait $pid 2>/dev/null
exec 3>&-
out=$(timeout 10 "$host" -u lk.list lk/a/f1 lk/a/f2 2>&1); rc=$?
check "a run killed while holding the list: the next one goes on" "0 $("$host" lk/a/f2)" "$rc $out"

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
# A folder's pattern (trailing /, anchored) takes the names below it out of
# the audit's scope; one anchored elsewhere, or for folders only, leaves a
# listed file in.
out=$("$host" -r --audit=au.list --exclude=/skip/ --exclude=twin2 --exclude="*.copy" --exclude=empty au 2>&1 |
    grep MISSING)
check "--audit: below an excluded folder, not missing" "MISSING: au/gone" "$out"
out=$("$host" -r --audit=au.list --exclude=sub/skip --exclude=y/ au 2>&1 | grep -c 'MISSING: au/skip/y')
check "--audit: patterns that do not take the file leave it in scope" 1 "$out"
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
