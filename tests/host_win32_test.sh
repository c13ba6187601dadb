#!/bin/bash
# tiger160sum.exe end to end under wine: digest lines, failures, standard
# input, check mode, the plug-in through --plugin, modules that are not the
# plug-in, and names as Windows users have them (any script, lists shared
# with Linux).
#   host_win32_test.sh WINE HOST.exe PLUGIN.dll HOLD.exe
set -u
wine=$1
host=$2
plugin=$3
hold=$(realpath "$4")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/host/lib.sh"
. "$here/host/names.sh"
export WINEDEBUG=-all
cd "$t"
# Output as it is: lines end in LF, as on Linux.
run() { "$wine" "$host" "$@" 2>"$t/err"; }

printf abc >abc
: >empty
mkdir dir

out=$(run abc empty); rc=$?
check "digest lines" "$ABC  abc
$EMPTY  empty" "$out"
check "status" 0 $rc

out=$(run abc missing dir '*.nomatch'); rc=$?
check "failures: the rest still hashed" "$ABC  abc" "$out"
check "failures: status" 1 $rc
check "failures: one message each" "tiger160sum: missing: ...
tiger160sum: dir: Is a directory
tiger160sum: '*.nomatch': No such file or directory" "$(sed 's/^\(tiger160sum: missing: \).\+/\1.../' err)"

# Output closed early (more lines than a pipe holds): status 1, no message.
many=(); for i in $(seq 2000); do many+=(abc); done
run "${many[@]}" | head -1 >out
check "closed output: status 1" "1 0" "${PIPESTATUS[*]}"
check "closed output: first line" "$ABC  abc" "$(cat out)"
check "closed output: quiet" "" "$(cat err)"

check "standard input, piped" "$ABC  -" "$(printf abc | run -)"
check "standard input, a file" "$ABC  -" "$(run - <abc)"

mkdir -p tree/sub
printf abc >tree/sub/a
: >tree/b
check "recursive walk" "$EMPTY  tree/b
$ABC  tree/sub/a" "$(run -r tree)"
# Wine shows a Linux link as the folder it points to: one back up is met as
# a folder being walked, reported and not walked again.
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
run -c dir >/dev/null
check "check mode: a folder as the list" "tiger160sum: dir: Is a directory" "$(cat err)"
# A listed name with a wildcard names no file: missing, as on Linux.
printf '%s  *.nomatch\n%s  abc\n' $ABC $ABC >wild
run -c wild >/dev/null
contains "check mode: a wildcard name" "tiger160sum: '*.nomatch': No such file or directory" "$(cat err)"
check "check mode: a wildcard name, --ignore-missing" "abc: OK" "$(run -c --ignore-missing wild)"
long_form='\\?\Z:'"${t//\//\\}"'\abc'  # the ? of its prefix is no wildcard
out=$(run "$long_form"); rc=$?
contains "a \\\\?\\ name is no pattern" "$ABC" "$out"
check "a \\\\?\\ name is no pattern: status" 0 $rc

# The plug-in only with --plugin: regular files through its GetHash.
check "--plugin: digest lines" "$ABC  abc
$EMPTY  empty" "$(run --plugin "$plugin" abc empty)"
check "--plugin: check mode" "abc: OK" "$(run --plugin "$plugin" -c sums | head -1)"

run --plugin 'C:\windows\system32\kernel32.dll' abc >/dev/null; rc=$?
check "not a plug-in: status" 1 $rc
check "not a plug-in: message" "tiger160sum: 'C:\\windows\\system32\\kernel32.dll': not a hash plug-in (missing export Init)" \
    "$(cat err)"
run --plugin missing.dll abc >/dev/null; rc=$?
check "no plug-in: status" 1 $rc
contains "no plug-in: message" "tiger160sum: missing.dll: cannot load plug-in: " "$(cat err)"
# A file that is no DLL (the same as one of the other bitness): the reason
# without the system text's %1 insert, and which DLL it takes.
printf 'MZ garbage' >bad.dll
run --plugin bad.dll abc >/dev/null; rc=$?
check "no DLL: status" 1 $rc
check "no DLL: message names no insert" "" "$(grep -F '%1' err)"
contains "no DLL: which DLL it takes" "-bit DLL)" "$(cat err)"

# Names as Windows users have them. The manifest makes UTF-8 the code page
# of argv, lists and the plug-in's CreateFileA; the exe's own calls are wide.
make_names_tree names
linux_list=$here/host/names.sums  # made on Linux by tiger160sum -r names
mapfile -t listed < <(cut -c43- "$linux_list")
sed 's|/|\\\\|g; s|^|\\|' "$linux_list" >backslashed  # as Windows users type them, escaped
# A tree 40 folders deep with names of 60 characters: paths of some 2,500
# characters, far past MAX_PATH.
deep=deep
for _ in $(seq 40); do deep=$deep/$(printf 'd%.0s' $(seq 60)); done
mkdir -p "$deep"
printf abc >"$deep/файл 😀.txt"
: >deep/top
deep_list="$ABC  $deep/файл 😀.txt
$EMPTY  deep/top"
near=$t/near/${deep:5:183} near_name=$(printf 'f%.0s' $(seq 60))
mkdir -p "$near" && printf abc >"$near/$near_name"
deep_lists=lists/${deep#deep/}  # as deep, outside the tree
mkdir -p "$deep_lists"
run -r deep >"$deep_lists/list"

# Each file read by the exe itself, then through the plug-in's GetHash.
for via in reader plugin; do
    if [ $via = plugin ]; then
        run() { "$wine" "$host" --plugin "$plugin" "$@" 2>"$t/err"; }
    fi
    check "$via: names as arguments" "$(cat "$linux_list")" "$(run "${listed[@]}")"
    check "$via: names found by -r: the list Linux makes, byte for byte" "$(od -c "$linux_list")" \
        "$(run -r names | od -c)"
    out=$(run -c "$linux_list"); rc=$?
    check "$via: a list made on Linux" "$(printf '%s: OK\n' "${listed[@]}")" "$out"
    check "$via: a list made on Linux: status" 0 $rc
    check "$via: a list with backslashes" "$(printf '%s: OK\n' "${listed[@]//\//\\}")" "$(run -c backslashed)"
    check "$via: names given with backslashes are written with /" "$(sed -n 1p "$linux_list")" \
        "$(run "${listed[0]//\//\\}")"
    check "$via: a drive alone is its current folder" "$(sed 's|  |  Z:|' "$linux_list")" "$(run -r Z:names)"
    check "$via: a wildcard, expanded" "$(grep 子目录 "$linux_list")" "$(run 'names\папка\子目录\*')"
    check "$via: a deep tree by -r" "$deep_list" "$(run -r deep)"
    check "$via: a deep file as an argument, relative and absolute" "$ABC  $deep/файл 😀.txt
$ABC  $PWD/$deep/файл 😀.txt" "$(run "$deep/файл 😀.txt" "$PWD/$deep/файл 😀.txt")"
    out=$(run -c "$deep_lists/list"); rc=$?
    check "$via: a list at a deep path, naming deep files" "$deep/файл 😀.txt: OK
deep/top: OK" "$out"
    check "$via: a list at a deep path: status" 0 $rc
    # Windows limits the full path, wine does not: a short name, long only
    # with the folder it is in (wine starts in no folder of MAX_PATH or more).
    check "$via: a short name, long with its folder" "$ABC  $near_name" "$(cd "$near" && run "$near_name")"
done
run() { "$wine" "$host" "$@" 2>"$t/err"; }
check "NUL is read as Linux reads /dev/null" "$EMPTY  NUL" "$(run NUL)"

# A long name of a share (opened in its \\?\UNC\ form): wine shares drive
# C: as \\localhost\C$.
share_dir=$(mktemp -d "${WINEPREFIX:-$HOME/.wine}/drive_c/tiger160-XXXXXX")
long=$(basename "$share_dir")
for _ in $(seq 6); do long=$long/$(printf 'u%.0s' $(seq 60)); done
mkdir -p "$share_dir/${long#*/}"
printf abc >"$share_dir/${long#*/}/f"
check "a long share name, with / and with \\" "$ABC  //localhost/C\$/$long/f
$ABC  //localhost/C\$/$long/f" "$(run "//localhost/C\$/$long/f" "\\\\localhost\\C\$\\${long//\//\\}\\f")"
rm -rf "$share_dir"

# On a console (script(1) gives wine a terminal) names show as characters,
# written by WriteConsoleW. Wine's console shows a character outside the
# basic plane as two U+FFFD, so the names here keep to it.
command=$(printf '%q ' "$wine" "$host" "${listed[0]}" "missing 文件")
shown=$(timeout 120 script -qec "$command" /dev/null </dev/null | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | tr -d '\r')
check "a console shows the names" "$(sed -n 1p "$linux_list")
tiger160sum: 'missing 文件': No such file or directory" "$shown"

# Names in messages are quoted and escaped as on Linux: NAME|MESSAGE, with
# \x escapes in NAME.
while IFS='|' read -r name quoted; do
    name=$(printf %b "$name")
    run "$name" >/dev/null
    check "message for $quoted" "tiger160sum: $quoted: No such file or directory" "$(cat err)"
done <<'CASES'
missing 😀|'missing 😀'
файл-文件.txt|файл-文件.txt
it's ⊕|"it's ⊕"
x\xc2\x85y|'x'$'\302\205''y'
\xe2\x80\xa8|''$'\342\200\250'
CASES

# Keeping lists: names from a NUL-ended file, exclusions, an update appending
# through the C runtime's append mode, an audit, JSON.
printf 'abc\0empty\0' >names0
check "--files0-from" "$ABC  abc
$EMPTY  empty" "$(run --files0-from=names0)"
check "--exclude" "$ABC  tree/sub/a" "$(run -r --exclude=b tree)"
run -r -u tree.sums tree >/dev/null
printf abc >tree/c
check "--update: only the new file" "$ABC  tree/c" "$(run -r -u tree.sums tree)"
check "--update: the list, LF-ended" "$EMPTY  tree/b
$ABC  tree/sub/a
$ABC  tree/c" "$(cat tree.sums)"
rm tree/b
out=$(run -r --audit=tree.sums tree); rc=$?
check "--audit" "1 OK: tree/c
OK: tree/sub/a
MISSING: tree/b" "$rc $out"
check "--audit: summary" "tiger160sum: 2 ok, 0 changed, 0 new, 1 missing, 0 moved" "$(tr -d '\r' <err)"
touch -d @1500000000 abc  # a time long past: the record keeps it
check "--json" '{"name":"abc","status":"OK","digest":"'$ABC'","size":3,"mtime":1500000000,"mtime_nsec":0}' \
    "$(run --json abc)"

# Lists compare names as the disk does: \ between folders and another case
# name the same file, for --audit and -u alike; so do the operands walked.
printf '%s\n' "$EMPTY  Tree\\C" "$ABC  TREE\\SUB\\A" "$ABC  tree\\sub\\GONE" >cased.sums
cp cased.sums cased.before
out=$(run -r --audit=cased.sums tree); rc=$?
check "--audit: \\ and case" "1 CHANGED: tree/c
OK: tree/sub/a
MISSING: tree\\sub\\GONE" "$rc $out"
check "--audit: \\ and case, summary" "tiger160sum: 1 ok, 1 changed, 0 new, 1 missing, 0 moved" "$(tr -d '\r' <err)"
out=$(run -r -u cased.sums TREE); rc=$?
check "--update: \\ and case, nothing appended" "0 " "$rc $out"
check "--update: \\ and case, the list as it was" "" "$(cmp cased.sums cased.before)"
out=$(run -r --audit=tree.sums TREE); rc=$?
check "--audit: the operand in another case" "1 OK: TREE/c
OK: TREE/sub/a
MISSING: tree/b" "$rc $out"
# Written names: the case typed for the operand, the case on disk below it.
printf abc >tree/sub/Up.TXT
check "names: typed case, then the disk's" "$ABC  tree/SUB/Up.TXT
$ABC  tree/SUB/a" "$(run -r tree/SUB)"
# Patterns: \ separates, case does not count.
check "--exclude: \\ and case" "$ABC  tree/c
$ABC  tree/sub/a" "$(run -r --exclude='SUB\UP.txt' tree)"
check "--exclude: a folder, with \\" "$ABC  tree/c" "$(run -r --exclude='Sub\' tree)"
check "--exclude: anchored, with \\" "$ABC  tree/sub/Up.TXT
$ABC  tree/sub/a" "$(run -r --exclude='\C' tree)"
printf abc >"tree/sub/É.TXT"
for pattern in '?.txt' 'sub/[é]*'; do
    check "--exclude: $pattern, one character of either case" "$ABC  tree/c
$ABC  tree/sub/Up.TXT
$ABC  tree/sub/a" "$(run -r --exclude="$pattern" tree)"
done
rm tree/sub/Up.TXT "tree/sub/É.TXT"
# The list itself, named in another case, is no file of the tree.
: >tree/case.sums
check "--update: the list in another case is left out" "$ABC  tree/c
$ABC  tree/sub/a" "$(run -r -u TREE/CASE.SUMS tree)"
rm tree/case.sums

# The list and the output are told by volume and file index, whatever name
# reaches them: never hashed; output going to the list is refused. Standard
# output redirected by cmd.exe, as on Windows: wine gives a Linux file that
# a Linux shell opened a handle that tells no volume, which is not known.
# SETUP|COMMAND|FILE|NAMES IT MUST HOLD AFTERWARDS
rm -rf own && mkdir -p own/sub && printf abc >own/a && : >own/sub/b
exe=$(winepath -w "$host" 2>/dev/null)
in_cmd() { "$wine" cmd /c "$exe $1" 2>"$t/err" </dev/null | tr -d '\r'; }
cases=(
    "|in_cmd '-r own > own\\SUMS'|own/SUMS|own/a own/sub/b "
    ": >out.sums; ln out.sums own/out-link|in_cmd '-r own > out.sums'|out.sums|own/a own/sub/b "
    ": >u.sums; ln u.sums own/hard-link|run -r -u u.sums own >/dev/null|u.sums|own/a own/sub/b "
    "|run -r -u 'own\\sub\\..\\NEW' own >/dev/null|own/NEW|own/a own/sub/b "
)
for case in "${cases[@]}"; do
    IFS='|' read -r setup command file want <<<"$case"
    rm -f own/SUMS own/NEW own/*-link ./*.sums
    eval "$setup"
    eval "$command"
    check "left out: $command" "$want" "$(cut -c43- "$file" | tr -d '\r' | tr '\n' ' ')"
done
rm -f own/*-link own/NEW
in_cmd '-r own > own\SUMS'
out=$(run -r --audit=own/SUMS own); rc=$?
check "--audit of a list inside its tree: clean" "0 OK: own/a
OK: own/sub/b" "$rc $out"
cp own/SUMS before.sums
out=$(in_cmd '-r --audit=own/SUMS own >> own\SUMS & echo rc %errorlevel%')
check "--audit writing into its list: refused, the list unchanged" "rc 1 tiger160sum: own/SUMS: input file is output file " \
    "$out $(tr -d '\r' <err) $(cmp own/SUMS before.sums)"

# Each name once in an audit of overlapping operands; runs that check
# nothing fail; options that would do nothing are refused.
# COMMAND => STATUS, STANDARD OUTPUT AND ERROR
rm -f own/SUMS
run -r own >own.sums
echo o >own/x.o
inputs=(
    "run -r --audit=own.sums own own/sub own/a => 1 OK: own/a
OK: own/sub/b
NEW: own/x.o
tiger160sum: 2 ok, 0 changed, 1 new, 0 missing, 0 moved"
    ": | run -r --files0-from=- --audit=own.sums => 1 tiger160sum: 0 ok, 0 changed, 0 new, 0 missing, 0 moved
tiger160sum: own.sums: no file was verified"
    "run --files0-from=- --exclude-from=- </dev/null => 2 tiger160sum: --files0-from=- and --exclude-from=- cannot both read standard input
Try 'tiger160sum --help' for more information."
    "run --follow own/a => 2 tiger160sum: the --follow option is meaningful only with --recursive
Try 'tiger160sum --help' for more information."
    "run --exclude='*.o' own/a own/x.o => 0 $ABC  own/a"
)
for case in "${inputs[@]}"; do
    command=${case%% => *}
    out=$(eval "$command"); rc=$?
    check "inputs: $command" "${case#* => }" "$rc $(printf '%s\n' "$out" "$(tr -d '\r' <err)" | sed '/^$/d')"
done

# -u and --audit take only digest lists, refused before a byte is written;
# -u keeps the list's CRLF and NUL ends, and two runs at once (LockFileEx)
# leave each name once.
sha256sum abc >sha256.sums
cp sha256.sums before
out=$(run -u sha256.sums abc); rc=$?
check "-u: a SHA-256 list refused" "1 tiger160sum: sha256.sums: not a Tiger/160 list: line 1 holds a digest of 64 hex digits, not 40 (another algorithm's); nothing appended" \
    "$rc $out$(tr -d '\r' <err)"
check "-u: a SHA-256 list unchanged" "" "$(cmp before sha256.sums 2>&1)"
out=$(run -u NUL abc); rc=$?
check "-u: the NUL device refused" "2 tiger160sum: the list of --update or --audit must be a regular file: NUL is a character device" \
    "$rc $out$(tr -d '\r' <err)"
printf '%s  abc\r\n' $ABC >crlf.sums
run -u crlf.sums abc empty >/dev/null
check "-u: a CRLF list gets CRLF lines" "$(printf '%s  abc\r\n%s  empty\r\n' $ABC $EMPTY | od -c)" "$(od -c <crlf.sums)"
printf '%s  abc\0' $ABC >zero.sums
check "-u: a NUL-ended list, no NUL on standard output" "$EMPTY  empty" "$(run -u zero.sums abc empty)"
check "-u: a NUL-ended list gets NUL-ended lines" "$(printf '%s  abc\0%s  empty\0' $ABC $EMPTY | od -c)" "$(od -c <zero.sums)"
mkdir -p lk
for i in $(seq 40); do printf %s "$i" >"lk/f$i"; done
"$wine" "$host" -r -u lk.sums lk >/dev/null 2>lk.err1 &
"$wine" "$host" -r -u lk.sums lk >/dev/null 2>lk.err2 &
wait
check "-u: two runs at once, each name once" "$(run -r lk | sort)" "$(sort lk.sums)"

# A list as PowerShell 5.1's > writes it (UTF-16LE with a byte-order mark,
# CRLF) is checked and audited; -u refuses it, saying how to convert it.
run "${listed[@]}" >names.utf8
{ printf '\xff\xfe'; sed 's/$/\r/' names.utf8 | iconv -f UTF-8 -t UTF-16LE; } >ps51.sums
out=$(run -c ps51.sums); rc=$?
check "PowerShell 5.1 list: -c" "0 $(printf '%s: OK\n' "${listed[@]}")" "$rc $out"
out=$(run --audit=ps51.sums --quiet "${listed[@]}"); rc=$?
check "PowerShell 5.1 list: --audit" "0 " "$rc $out"
cp ps51.sums before.sums
run -u ps51.sums abc >/dev/null; rc=$?
check "PowerShell 5.1 list: -u refused" "1 tiger160sum: ps51.sums: the list is UTF-16 text, which --update does not append to; convert it to UTF-8 first ((Get-Content ps51.sums) | Set-Content -Encoding UTF8 ps51.sums), or make lists with -o" \
    "$rc $(tr -d '\r' <err)"
check "PowerShell 5.1 list: -u left it as it was" "" "$(cmp before.sums ps51.sums)"

# -o FILE: the list in FILE, never hashed into itself, put in place at the
# end; --eol=crlf; a device written as it is; -x on one volume changes nothing.
out=$(run -r tree -o tree/SUMS); rc=$?
check "-o into the tree" "0 " "$rc $out"
out=$(run -r tree -o tree/SUMS && run -r --audit=tree/SUMS tree); rc=$?
check "-o into the tree, again, then --audit: clean" "0 OK: tree/c
OK: tree/sub/a" "$rc $out"
check "-o: no new file left beside it" "" "$(find tree -name '*.tiger160sum-*')"
out=$(run -r missing -o tree/SUMS); rc=$?
check "-o: a run that fails before any output leaves FILE" "1 OK" \
    "$rc $(run -c tree/SUMS | head -1 | sed 's/.*: //')"
check "-o: ... and no new file beside it" "" "$(find tree -name '*.tiger160sum-*')"
run --eol=crlf -o crlf.sums abc
check "--eol=crlf" "$ABC  abc"$'\r' "$(cat crlf.sums)"
out=$(run abc -o NUL); rc=$?
check "-o NUL" "0 " "$rc $out"
check "-x on one volume" "$(run -r tree)" "$(run -r -x tree)"
# Walks that overlap in another case: each file once.
for operands in "tree TREE" "tree TREE/sub" "TREE/sub tree"; do
    read -ra args <<<"$operands"
    check "overlapping walks, -r $operands: each file once" "$(run -r "${args[@]}" | sort -f | uniq -i -c | awk '$1 > 1')" ""
done

# One run of the exe, a row of the tables below: NAME STDOUT MESSAGES STATUS ARGS...
row() {
    local name=$1 expected=$2 messages=$3 status=$4 out rc
    shift 4
    out=$(run "$@"); rc=$?
    check "$name" "$expected" "$out"
    check "$name: messages" "$messages" "$(tr -d '\r' <"$t/err")"
    check "$name: status" "$status" "$rc"
}

# Names that Win32's rules for typed names change, made on Linux: a trailing
# dot or space, names reserved for devices, a folder ending in a dot. What a
# listing gives (the walk, lists, --files0-from, a wildcard's matches) opens
# by its own name. Each file holds its name; a copy under a plain name gives
# the digest expected. In the order the walk sorts them.
exact=(CON aux com1.log con.txt "dir./x" lpt1 nul.jpg prn report "report." "space ")
mkdir -p TD/dir. plain
declare -A sum
for i in "${!exact[@]}"; do
    printf %s "${exact[$i]}" >"TD/${exact[$i]}"
    printf %s "${exact[$i]}" >"plain/$i"
    sum[${exact[$i]}]=$(run "plain/$i" | cut -c1-40)
done
line() { printf '%s  %s' "${sum[$1]}" "${2:-TD/$1}"; }
exact_list=$(for n in "${exact[@]}"; do line "$n"; echo; done)
TD_report_verbatim='\\?\Z:'"${t//\//\\}"'\TD\report.'
printf '%s\0' TD/report. 'TD/space ' TD/nul.jpg TD/dir. >exact0
printf '%s  TD/dir.\n' $ABC >dir_entry
run -r TD >exact.sums
IS_DIR="tiger160sum: TD/dir.: Is a directory"
row "exact names: -r" "$exact_list" "" 0 -r TD
row "exact names: -r through the plug-in" "$exact_list" "" 0 --plugin "$plugin" -r TD
row "exact names: a wildcard's matches" "$(grep -v 'TD/dir\./x' <<<"$exact_list")" "$IS_DIR" 1 'TD/*'
row "exact names: wildcards match without case, *. a trailing dot" "$(line nul.jpg)
$(line report.)" "" 0 'TD/*.JPG' 'TD/r*.'
row "exact names: --files0-from" "$(line report.)
$(line 'space ')
$(line nul.jpg)" "$IS_DIR" 1 --files0-from=exact0
row "exact names: a folder listed" "TD/dir.: FAILED open or read" "$IS_DIR
tiger160sum: WARNING: 1 listed file could not be read" 1 -c dir_entry
row "exact names: -c" "$(sed 's/^.\{42\}//; s/$/: OK/' <<<"$exact_list")" "" 0 -c exact.sums
row "exact names: --audit" "$(sed 's/^.\{42\}/OK: /' <<<"$exact_list")" \
    "tiger160sum: 11 ok, 0 changed, 0 new, 0 missing, 0 moved" 0 -r --audit=exact.sums TD
row "exact names: -u, nothing new" "" "" 0 -r -u exact.sums TD
# -x: a folder whose name ends in a dot asked for its volume by that name;
# one on another volume (a link to /dev/shm: another volume under wine) left
# out, and in --audit what the list holds below it, in any case, not missing.
shm=$(mktemp -d /dev/shm/tiger160-XXXXXX)
printf m >"$shm/f"
mkdir -p XD/dir.
printf abc >XD/dir./x
ln -s "$shm" XD/m.
printf m >m_copy
printf '%s  XD/dir./x\n%s  xd/M./f\n' $ABC "$(run m_copy | cut -c1-40)" >xd.sums
XD_NOTICE="tiger160sum: XD/m.: on another file system, not walked (-x)"
row "-x: a folder ending in a dot walked, one on another volume not" "$ABC  XD/dir./x" "$XD_NOTICE" 0 -r -x XD
row "-x --audit: below the folder left out, in another case, not missing" "OK: XD/dir./x" "$XD_NOTICE
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved" 0 -r -x --audit=xd.sums XD
rm -r "$shm"
# Typed, a name keeps what Win32 makes of it, unless in its \\?\ form.
row "typed names: Win32's meaning" "$(line report TD/report.)
$EMPTY  NUL
$EMPTY  //./NUL
\\$(line report. "${TD_report_verbatim//\\/\\\\}")" "" 0 TD/report. NUL '\\.\NUL' "$TD_report_verbatim"
printf changed >TD/report.
row "exact names: -c, one changed" "$(sed 's/^.\{42\}//; s/$/: OK/; s/^TD\/report\.: OK/TD\/report.: FAILED/' <<<"$exact_list")" \
    "tiger160sum: WARNING: 1 computed checksum did NOT match" 1 -c exact.sums
row "exact names: --audit, one changed" "$(sed 's/^.\{42\}/OK: /; s/^OK: TD\/report\.$/CHANGED: TD\/report./' <<<"$exact_list")" \
    "tiger160sum: 10 ok, 1 changed, 0 new, 0 missing, 0 moved" 1 -r --audit=exact.sums TD
printf report. >TD/report.
# In a console, where CON would read the keyboard: the walk never waits.
command=$(printf '%q ' "$wine" "$host" -r TD)
# (A console shows no blanks at the end of a line.)
shown=$(timeout 120 script -qec "$command" /dev/null </dev/null | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g; s/ *\r*$//')
check "exact names: -r in a console" "$(sed 's/ *$//' <<<"$exact_list")" "$shown"

# Wildcards only in operands: an option's argument is taken as typed, in
# both forms, and a match is never an option (nor standard input).
mkdir -p W O
printf a >W/a.tmp; printf b >W/b.tmp; printf keep >W/keep
printf '*.tmp\n' >ex1.lst; printf 'keep\n' >ex2.lst
printf dash >O/-; printf tag >O/--tag.txt; printf check >O/-c
keep_line=$(run W/keep)
while IFS='|' read -r args messages status; do
    set -f; eval "set -- $args"; set +f  # the exe expands, not bash
    row "wildcards: $args" "" "$(printf %b "$messages")" "$status" "$@"
    check "wildcards: $args: the files as they were" "a b" "$(cat W/a.tmp) $(cat W/b.tmp)"
done <<'CASES'
-r -u *.tmp W|tiger160sum: '*.tmp': No such file or directory|1
-r -u*.tmp W|tiger160sum: '*.tmp': No such file or directory|1
-r --update *.tmp W|tiger160sum: '*.tmp': No such file or directory|1
-r --audit *.tmp W|tiger160sum: '*.tmp': No such file or directory|1
-r --exclude-from ex*.lst W|tiger160sum: ex*.lst: No such file or directory\nTry 'tiger160sum --help' for more information.|2
--files0-from *.lst|tiger160sum: '*.lst': No such file or directory|1
CASES
run --plugin '*.dll' W/keep >/dev/null; rc=$?
check "wildcards: --plugin *.dll" "1 tiger160sum: '*.dll': cannot load plug-in:" "$rc $(cut -d' ' -f1-5 err)"
row "wildcards: --exclude PATTERN" "$keep_line" "" 0 -r --exclude '*.tmp' W
row "wildcards: --exclude=PATTERN" "$keep_line" "" 0 -r '--exclude=*.tmp' W
(cd O && run '*' >../star.out 2>../star.err; echo $? >../star.rc)
check "wildcards: matches in the current folder are no options, - no standard input" \
    "$(run O/- O/--tag.txt O/-c | sed 's|  O/|  |') 0" "$(cat star.out) $(cat star.rc)"
check "wildcards: *.* matches names without a dot" "$(cat star.out)" "$(cd O && run '*.*')"

# Pattern and name files as Windows tools write them.
printf '\xef\xbb\xbf*.tmp\r\n' >bom.lst
printf '\xef\xbb\xbfW/keep\0' >bom0
printf '\xff\xfe*\0.\0t\0m\0p\0\r\0\n\0' >utf16.lst
row "encodings: --exclude-from with a UTF-8 byte-order mark" "$keep_line" "" 0 -r --exclude-from bom.lst W
row "encodings: --files0-from with a UTF-8 byte-order mark" "$keep_line" "" 0 --files0-from bom0
row "encodings: --exclude-from in UTF-16, as PowerShell's > writes it" "$keep_line" "" 0 -r --exclude-from utf16.lst W

# Arguments in UTF-16, whatever the ANSI code page: a copy of the exe whose
# manifest lacks the UTF-8 code page (in a comment of the same length), as
# Windows before 10 1903 and Server 2016 and 2019 run it, which ignore it.
mkdir ansi
ansi_host=$t/ansi/$(basename "$host")
perl -0777 -pe 's{<activeCodePage[^>]*>UTF-8</activeCodePage>}{"<!--" . (" " x (length($&) - 7)) . "-->"}e' \
    "$host" >"$ansi_host"
check "ANSI code page: the copy lacks the element" "0 $(stat -c %s "$host")" \
    "$(grep -ac '>UTF-8</activeCodePage>' "$ansi_host") $(stat -c %s "$ansi_host")"
run_ansi() { "$wine" "$ansi_host" "$@" 2>"$t/err"; }
check "ANSI code page: names as arguments" "$(cat "$linux_list")" "$(run_ansi "${listed[@]}")"
check "ANSI code page: names found by -r" "$(cat "$linux_list")" "$(run_ansi -r names)"
check "ANSI code page: a wildcard" "$(grep 子目录 "$linux_list")" "$(run_ansi 'names\папка\子目录\*')"
check "ANSI code page: a list" "$(printf '%s: OK\n' "${listed[@]}")" "$(run_ansi -c "$linux_list")"
# The plug-in takes names in the ANSI code page: they are given in it, or
# by their short names.
check "ANSI code page: names as arguments, through the plug-in" "$(cat "$linux_list")" \
    "$(run_ansi --plugin "$plugin" "${listed[@]}")"
check "ANSI code page: names found by -r, through the plug-in" "$(cat "$linux_list")" \
    "$(run_ansi --plugin "$plugin" -r names)"
# A list inside the tree it lists, named outside ASCII, is never hashed
# into itself.
mkdir -p U
printf abc >U/a
run_ansi -r -u 'U/списки.sums' U >/dev/null
run -r -u 'U/списки.sums' U >/dev/null
check "a list named outside ASCII, inside the tree" "$ABC  U/a" "$(cat 'U/списки.sums')"
check "ANSI code page: a message" "tiger160sum: 'missing 文件': No such file or directory" \
    "$(run_ansi 'missing 文件'; tr -d '\r' <"$t/err")"

# Held by another program, without sharing: a file and a list say so alike.
printf abc >held
mkfifo hold.ctl
"$wine" "$hold" held held.ready <hold.ctl &
holder=$!
exec 3>hold.ctl
for _ in $(seq 600); do [ -e held.ready ] || ! kill -0 $holder 2>/dev/null && break; sleep 0.1; done
IN_USE="tiger160sum: held: in use by another program"
row "held: a file" "" "$IN_USE" 1 held
row "held: a file, through the plug-in" "" "$IN_USE" 1 --plugin "$plugin" held
row "held: a list" "" "$IN_USE" 1 -c held
row "held: a list to audit" "" "$IN_USE" 1 --audit=held abc
row "held: a list to update" "" "$IN_USE" 1 -u held abc
exec 3>&-
wait $holder

# --plugin NAME: a file of the current folder, or else beside the exe.
mkdir kit elsewhere
cp "$host" "$plugin" kit/
out=$(cd elsewhere && "$wine" ../kit/"$(basename "$host")" --plugin "$(basename "$plugin")" ../abc 2>&1)
check "--plugin NAME: beside the exe" "$ABC  ../abc" "$out"
printf 'MZ garbage' >"elsewhere/$(basename "$plugin")"
out=$(cd elsewhere && "$wine" ../kit/"$(basename "$host")" --plugin "$(basename "$plugin")" ../abc 2>&1)
contains "--plugin NAME: the current folder's first" "-bit DLL)" "$out"

# Stamped lists shared with Linux, names as written: a record with Linux's
# nanoseconds audits OK here, where times are 100 ns ticks, and tells an
# edit from damage; a record written here holds Linux's time at 100 ns, which
# Linux compares it at. TIGER160_NATIVE_HOST, when set, audits it there too.
mkdir st
for f in a b c; do
    printf abc >st/$f
    printf '{"name":"st/%s","status":"OK","digest":"%s","size":3,"mtime":1500000000,"mtime_nsec":123456789}\n' \
        $f $ABC >>st.jsonl
done
touch -d @1500000000.123456789 st/a st/b st/c
out=$(run -r --audit=st.jsonl st); rc=$?
check "a stamped list from Linux: OK at 100 ns" "0 OK: st/a
OK: st/b
OK: st/c" "$rc $out"
printf abx >st/b && touch -d @1500000000.123456789 st/b
printf abxy >st/c
out=$(run -r --audit=st.jsonl st); rc=$?
check "a stamped list from Linux: edited, damaged" "1 OK: st/a
DAMAGED: st/b
MODIFIED: st/c" "$rc $out"
printf abc >st/b && printf abc >st/c && touch -d @1500000000.123456789 st/b st/c
run -r --json st >st.win.jsonl
check "a stamped list written here: Linux's time at 100 ns, names as given" \
    '{"name":"st/a","status":"OK","digest":"'$ABC'","size":3,"mtime":1500000000,"mtime_nsec":123456700}' \
    "$(head -1 st.win.jsonl)"
if [ -n "${TIGER160_NATIVE_HOST:-}" ]; then
    out=$("$TIGER160_NATIVE_HOST" -r --audit=st.win.jsonl st 2>/dev/null); rc=$?
    check "a stamped list written here, audited on Linux" "0 OK: st/a
OK: st/b
OK: st/c" "$rc $out"
fi
printf abx >st/b && touch -d @1500000000.123456789 st/b
check "-u here: a file whose stamp is its record's is not read again" "" "$(run -r -u st.win.jsonl st)"
out=$(run -r --audit=st.win.jsonl st); rc=$?
check "--audit here of the list written here: damaged" "1 OK: st/a
DAMAGED: st/b
OK: st/c" "$rc $out"

finish
