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

finish
