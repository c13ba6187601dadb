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

finish
