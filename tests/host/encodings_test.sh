#!/bin/bash
# Lists in the encodings Windows shells write them in (UTF-16 with a
# byte-order mark, UTF-8 with or without one, CRLF), read by -c, --audit and
# -u; and -o FILE, which writes the output itself, whatever the shell does.
set -u
host=$1
plugin=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

cd "$t"
printf abc >abc
printf x >'é 😀'  # two bytes in UTF-8, and a surrogate pair in UTF-16
X=$("$host" 'é 😀' | cut -c1-40)
printf '%s  abc\n%s  é 😀\n' $ABC "$X" >utf8.sums

# The bytes a shell writes for the tool's output utf8.sums (each line
# re-encoded, CRLF after every one), given the encoding as iconv names it.
shell_bytes() {  # BOM ENCODING
    printf "$1"
    sed 's/$/\r/' utf8.sums | iconv -f UTF-8 -t "$2"
}
declare -A lists=(
    ["PowerShell 5.1 >"]="$(shell_bytes '\xff\xfe' UTF-16LE | base64 -w0)"
    ["PowerShell 5.1 Out-File -Encoding BigEndianUnicode"]="$(shell_bytes '\xfe\xff' UTF-16BE | base64 -w0)"
    ["PowerShell 7 >"]="$(shell_bytes '' UTF-8 | base64 -w0)"
    ["PowerShell 7 Out-File -Encoding utf8BOM"]="$(shell_bytes '\xef\xbb\xbf' UTF-8 | base64 -w0)"
)
# The same lists, last line without its line end, and entries ended by NUL.
lists["UTF-16LE, LF, no last line end"]=$({ printf '\xff\xfe'; head -c -1 utf8.sums | iconv -f UTF-8 -t UTF-16LE; } | base64 -w0)
lists["UTF-16LE, -z"]=$({ printf '\xff\xfe'; "$host" -z abc 'é 😀' | iconv -f UTF-8 -t UTF-16LE; } | base64 -w0)
check "PowerShell 5.1 >: the bytes it writes" "fffe6600320035003800" \
    "$(shell_bytes '\xff\xfe' UTF-16LE | head -c 10 | od -An -tx1 | tr -d ' \n')"

for name in "${!lists[@]}"; do
    base64 -d <<<"${lists[$name]}" >list
    out=$("$host" -c list 2>err); rc=$?
    check "$name: -c" "0 abc: OK
é 😀: OK" "$rc $out"
    check "$name: -c, messages" "" "$(cat err)"
    out=$("$host" --audit=list abc 'é 😀' 2>err); rc=$?
    check "$name: --audit" "0 OK: abc
OK: é 😀" "$rc $out"
    # A file of the list that changed is CHANGED, through the decoding too.
    printf abcd >abc
    out=$("$host" --audit=list --quiet abc 'é 😀' 2>/dev/null); rc=$?
    check "$name: --audit, a changed file" "1 CHANGED: abc" "$rc $out"
    printf abc >abc
    cp list before
    printf y >new
    out=$("$host" -u list abc 'é 😀' new 2>err); rc=$?
    case $name in
        *UTF-16*|*5.1*)
            check "$name: -u refused, nothing hashed" "1 " "$rc $out"
            contains "$name: -u refused, how to convert" \
                "list: the list is UTF-16 text, which --update does not append to; convert it to UTF-8 first (iconv -f UTF-16 -t UTF-8 list > NEW && mv NEW list)" \
                "$(cat err)"
            check "$name: -u refused, the list untouched" "" "$(cmp before list)"
            # The conversion the message gives makes a list -u appends to.
            iconv -f UTF-16 -t UTF-8 list >NEW && mv NEW list
            "$host" -u list abc 'é 😀' new >/dev/null 2>&1
            check "$name: converted, -u appends" "$(cat before | iconv -f UTF-16 -t UTF-8 | wc -c) 3" \
                "$(head -c "$(iconv -f UTF-16 -t UTF-8 before | wc -c)" list | wc -c) $("$host" -c list 2>/dev/null | grep -c ': OK$')"
            ;;
        *)
            check "$name: -u appends only the new file" "0 $("$host" new)" "$rc $out"
            check "$name: -u, then -c" "abc: OK
é 😀: OK
new: OK" "$("$host" -c list 2>&1)"
            ;;
    esac
    rm -f new
done

# Through a pipe in pieces that cut a unit and a surrogate pair in two.
shell_bytes '\xff\xfe' UTF-16LE >ps51.sums
# The first piece ends after the mark and one byte, the second inside the
# low half of the pair.
cut=$(($(grep -abo $'\x3d\xd8' ps51.sums | head -1 | cut -d: -f1) + 3))
out=$({ head -c 3 ps51.sums; sleep 0.2; head -c $cut ps51.sums | tail -c +4; sleep 0.2
        tail -c +$((cut + 1)) ps51.sums; } | "$host" -c - 2>&1); rc=$?
check "UTF-16 list in pieces through a pipe" "0 abc: OK
é 😀: OK" "$rc $out"

# A long UTF-16 list whose text grows when decoded (a name of 80 CJK
# characters: 160 bytes in UTF-16, 240 in UTF-8), so that the bytes of one
# read take more than the reader's buffer holds.
cjk=$(printf '文%.0s' $(seq 80))
printf abc >"$cjk"
for i in $(seq 1000); do printf '%s  %s\r\n' $ABC "$cjk"; done | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >long.sums
out=$("$host" -c long.sums 2>&1); rc=$?
check "a long UTF-16 list, longer decoded" "0 1000 1000" "$rc $(wc -l <<<"$out") $(grep -c "^$cjk: OK\$" <<<"$out")"

# Damaged UTF-16: a surrogate without its pair, an odd last byte. Each
# becomes U+FFFD, so the name matches no file.
for bad in '\x3d\xd8' '\x00\xdc'; do
    { printf '\xff\xfe'; printf '%s  abc\n%s  x' $ABC $ABC | iconv -f UTF-8 -t UTF-16LE; printf "$bad"; } >bad.sums
    out=$("$host" -c bad.sums 2>/dev/null); rc=$?
    check "UTF-16 list, damaged end $bad" "1 abc: OK
x�: FAILED open or read" "$rc $out"
done
{ printf '\xff\xfe'; printf '%s  abc\n' $ABC | iconv -f UTF-8 -t UTF-16LE; printf 'x'; } >odd.sums
out=$("$host" -c odd.sums 2>&1); rc=$?
check "UTF-16 list, an odd last byte" "0 abc: OK
tiger160sum: odd.sums: 2: improperly formatted Tiger/160 checksum line" "$rc $(head -2 <<<"$out")"

# -o FILE: the output in FILE, made new beside it and put in its place when
# the run ends well; never hashed into itself.
mkdir in
printf abc >in/a
printf abc >in/b
leftovers() { find . -name '*.tiger160sum-*' | sort; }
out=$("$host" -r in -o in/SUMS 2>&1); rc=$?
check "-o: nothing on stdout" "0 " "$rc $out"
check "-o: the list, without itself" "$ABC  in/a
$ABC  in/b" "$(cat in/SUMS)"
out=$("$host" -r in -o in/SUMS 2>&1 && "$host" -r --audit=in/SUMS in 2>&1); rc=$?
check "-o into the tree, again, then --audit: clean" "0 OK: in/a
OK: in/b
tiger160sum: 2 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"
check "-o: no new file left beside it" "" "$(leftovers)"
chmod 640 in/SUMS
"$host" -r in -o in/SUMS
check "-o: the permissions of the file it replaces" 640 "$(stat -c %a in/SUMS)"
ln -s in/SUMS link
"$host" in/a -o link
check "-o: a symbolic link kept, its file replaced" "./link $ABC  in/a" "$(find . -maxdepth 1 -type l -name link) $(cat in/SUMS)"
rm link
check "-o -: standard output" "$ABC  in/a" "$("$host" in/a -o -)"
out=$("$host" in/a in/SUMS -o in/SUMS 2>&1); rc=$?
check "-o: its file named as an operand, a notice" "0 tiger160sum: in/SUMS: the output file of -o, not hashed" "$rc $out"
check "-o: its file named as an operand, not hashed" "$ABC  in/a" "$(cat in/SUMS)"
# FILE reached by another name (a link the walk follows, a name from
# --files0-from, an entry of the audited list) is left out as FILE is.
while IFS='@' read -r name command expected; do
    rm -rf ot
    mkdir ot
    printf abc >ot/f1
    printf abc >ot/f2
    echo old >ot/SUMS
    ln -s SUMS ot/link
    printf '%s  ot/f1\n%s  ot/f2\n%s  ot/SUMS\n' $ABC $ABC $ABC >audit.sums
    out=$(eval "$command" 2>&1); rc=$?
    check "-o FILE by another name, $name" "$(printf "$expected")" "$rc $out"
done <<'EOF'
a link the walk follows, then -c@"$host" -r --follow -o ot/SUMS ot && "$host" -c ot/SUMS@0 ot/f1: OK\not/f2: OK
--files0-from, then -c@printf 'ot/f1\0ot/SUMS\0' | "$host" --files0-from=- -o ot/SUMS && "$host" -c ot/SUMS@0 tiger160sum: ot/SUMS: the output file of -o, not hashed\not/f1: OK
--audit, walked and listed@"$host" --audit=audit.sums -r ot -o ot/SUMS && cat ot/SUMS@0 tiger160sum: 2 ok, 0 changed, 0 new, 0 missing, 0 moved\nOK: ot/f1\nOK: ot/f2
--audit, named and listed@"$host" --audit=audit.sums ot/f1 ot/f2 -o ot/f2 && cat ot/f2@0 tiger160sum: ot/f2: the output file of -o, not hashed\ntiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved\nOK: ot/f1
EOF

# Runs that end otherwise. Each case: the command, its status and messages,
# and what FILE holds after it (it held "old" before).
printf '%s  in/a\n%s  in/b\n' $ABC $EMPTY >list
killed() {  # killed SIGNAL: a run reading a pipe that has a writer, killed
    mkfifo slow
    "$host" in/a slow -o out.sums &
    local pid=$!
    exec 9>slow
    sleep 0.3
    kill -"$1" $pid
    wait $pid
    local rc=$?
    exec 9>&-
    rm slow
    return $rc
}
while IFS='|' read -r name command status message after; do
    echo old >out.sums
    out=$(eval "$command" 2>&1); rc=$?
    check "-o, $name: status and messages" "$status $(printf "$message")" "$rc $out"
    check "-o, $name: the file after it" "$(printf "$after")" "$(cat out.sums)"
    check "-o, $name: no new file left beside it" "" "$(leftovers)"
done <<'EOF'
a failure, and lines|"$host" in/a gone -o out.sums|1|tiger160sum: gone: No such file or directory|f258c1e88414ab2a527ab541ffc5b8bf935f7b95  in/a
a failure before any output|"$host" gone -o out.sums|1|tiger160sum: gone: No such file or directory\ntiger160sum: out.sums: left as it was, the run failed before any output|old
check mode, a failure|"$host" -c list -o out.sums|1|tiger160sum: WARNING: 1 computed checksum did NOT match|in/a: OK\nin/b: FAILED
killed by SIGXFSZ (file size limit)|(ulimit -f 0; "$host" in/a -o out.sums)|153||old
killed by SIGKILL|killed KILL|137||old
killed by SIGTERM|killed TERM|143||old
a list of the run: -u|"$host" -u out.sums in/a -o ./out.sums|2|tiger160sum: ./out.sums: a list the run reads, which -o would replace|old
a list of the run: -u, not there yet|(rm out.sums; "$host" -u out.sums in/a -o out.sums; rc=$?; if [ ! -e out.sums ]; then echo none >out.sums; fi; exit $rc)|2|tiger160sum: out.sums: a list the run reads, which -o would replace|none
a list of the run: -u ./L -o L, not there yet|(rm out.sums; "$host" -u ./out.sums in/a -o out.sums; rc=$?; if [ ! -e out.sums ]; then echo none >out.sums; fi; exit $rc)|2|tiger160sum: out.sums: a list the run reads, which -o would replace|none
a list of the run: --audit|"$host" --audit=out.sums in/a -o out.sums|2|tiger160sum: out.sums: a list the run reads, which -o would replace|old
a list of the run: -c|"$host" -c out.sums -o out.sums|2|tiger160sum: out.sums: a list the run reads, which -o would replace|old
a folder that is not there|"$host" in/a -o gone/out.sums|1|tiger160sum: gone/out.sums: No such file or directory|old
--eol=crlf with -z|"$host" -z --eol=crlf in/a -o out.sums|2|tiger160sum: --eol=crlf cannot be combined with --zero: lines end in NUL\nTry 'tiger160sum --help' for more information.|old
EOF
# Standard input closed: the new file does not take its number (- would
# read it).
out=$("$host" - in/a -o closed.sums 2>&1 <&-); rc=$?
check "-o, standard input closed" "1 $("$host" - in/a 2>&1 >/dev/null <&-) $ABC  in/a" "$rc $out $(cat closed.sums)"
out=$("$host" in/a -o in 2>&1); rc=$?
check "-o a folder" "1 tiger160sum: in: Is a directory" "$rc $out"

# A device or a pipe is written as it is.
out=$("$host" in/a -o /dev/null 2>&1); rc=$?
check "-o /dev/null" "0 " "$rc $out"
mkfifo pipe
cat pipe >from-pipe &
"$host" in/a -o pipe
wait
check "-o a pipe" "$ABC  in/a" "$(cat from-pipe)"

# --eol=crlf: CR LF after each line, in every mode, to -o's file and to
# standard output; --eol=lf is the default.
touch -d @1500000000 in/a  # a time long past: a --json record keeps it
while IFS='|' read -r options line; do
    # shellcheck disable=SC2086
    "$host" --eol=crlf $options -o crlf.out 2>/dev/null
    check "--eol=crlf $options" "$line"$'\r' "$(cat crlf.out)"
    # shellcheck disable=SC2086
    check "--eol=crlf $options, to standard output" "$line"$'\r' "$("$host" --eol=crlf $options 2>/dev/null)"
    # shellcheck disable=SC2086
    check "--eol=lf $options" "$line" "$("$host" --eol=lf $options 2>/dev/null)"
done <<EOF
in/a|$ABC  in/a
--tag in/a|TIGER160 (in/a) = $ABC
--json in/a|{"name":"in/a","status":"OK","digest":"$ABC","size":3,"mtime":1500000000,"mtime_nsec":0}
-c in/SUMS|in/a: OK
--audit=in/SUMS in/a|OK: in/a
EOF
printf abc >'new
line'
check "--eol=crlf: a name with a newline, escaped" "\\$ABC  new\\nline"$'\r' "$("$host" --eol=crlf 'new
line')"
out=$("$host" --eol=cr in/a 2>&1); rc=$?
check "--eol=cr" "2 tiger160sum: invalid line end: 'cr' (lf or crlf)" "$rc $(head -1 <<<"$out")"
out=$("$host" -o '' in/a 2>&1); rc=$?
check "-o ''" "2 tiger160sum: invalid output file: ''" "$rc $(head -1 <<<"$out")"

finish
