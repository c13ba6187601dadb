#!/bin/bash
# Which files a run takes: never its list or the file its output goes to,
# whatever name reaches them; each name once in -u and --audit; runs that
# check nothing fail; options that would do nothing are refused.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
fresh_tree() {  # a small tree in tree/, and nothing else
    rm -rf tree ./*.list ./*.out
    mkdir -p tree/sub
    echo one >tree/a
    echo two >tree/sub/b
}
names_in() { cut -c43- "$1" | tr '\n' ' '; }  # the names a list holds, on one line

# The list and the output, reached by another name, a link or --follow: never
# hashed. SETUP|COMMAND|FILE|NAMES IT MUST HOLD AFTERWARDS
cases=(
    "|\"\$host\" -r tree >tree/SUMS|tree/SUMS|tree/a tree/sub/b "
    ": >out.list; ln out.list tree/out-link|\"\$host\" -r tree >out.list|out.list|tree/a tree/sub/b "
    ": >tree/SUMS; ln -s tree/SUMS my.list|\"\$host\" -r -u my.list tree >/dev/null|tree/SUMS|tree/a tree/sub/b "
    ": >u.list; ln u.list tree/hard-link|\"\$host\" -r -u u.list tree >/dev/null|u.list|tree/a tree/sub/b "
    ": >u.list; ln -s ../../u.list tree/sub/link|\"\$host\" -r --follow -u u.list tree >/dev/null|u.list|tree/a tree/sub/b "
    "|\"\$host\" -r -u tree/sub/NEW tree >/dev/null|tree/sub/NEW|tree/a tree/sub/b "
    "|cd tree && \"\$host\" -r -u ./sub/../SUMS . >/dev/null|tree/SUMS|./a ./sub/b "
    ": >u.list|\"\$host\" -u u.list tree/a u.list tree/sub/b >/dev/null 2>&1|u.list|tree/a tree/sub/b "
    "|\"\$host\" -r --plugin \"\$plugin\" tree >tree/P|tree/P|tree/a tree/sub/b "
    "|\"\$host\" -r --json tree >tree/J; \"\$host\" -r tree >tree/SUMS|tree/SUMS|tree/J tree/a tree/sub/b "
)
for case in "${cases[@]}"; do
    IFS='|' read -r setup command file want <<<"$case"
    fresh_tree
    (eval "$setup" && eval "$command")
    check "left out: $command ($setup)" "$want" "$(names_in "$file")"
done

# The audit of a list made into the tree it lists: clean, also through
# another name of the list.
fresh_tree
"$host" -r tree >tree/SUMS
ln tree/SUMS hard.list
for list in tree/SUMS hard.list; do
    out=$("$host" -r --audit=$list tree 2>&1); rc=$?
    check "audit of a list inside its tree, as $list" "0 OK: tree/a
OK: tree/sub/b
tiger160sum: 2 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"
done
out=$("$host" --audit=tree/SUMS tree/a tree/SUMS 2>&1); rc=$?
check "audit: the list named as an operand, a notice" "0 OK: tree/a
tiger160sum: tree/SUMS: the list itself, not hashed
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"
out=$("$host" tree/a - <tree/sub/b 2>&1 >>tree/sub/b); rc=$?
check "hash mode: standard input is the output file, a notice" "0 tiger160sum: -: the output file, not hashed" "$rc $out"
check "hash mode: the output file got the line of the other" "two
$("$host" tree/a)" "$(cat tree/sub/b)"

# Output going to the list itself is refused before anything is written.
# COMMAND writing to S (the list), and the list's bytes compared.
refusals=(
    "\"\$host\" -u S tree/a tree/sub/b >>S"
    "\"\$host\" -r -u S tree >>S"
    "\"\$host\" -r --audit=S tree >>S"
    "\"\$host\" -r --audit=S-link tree >>S"
    "\"\$host\" -r -u S-link tree >>S"
)
for command in "${refusals[@]}"; do
    fresh_tree
    "$host" tree/a >S
    ln -s S S-link
    cp S S.before
    out=$(eval "$command" 2>&1); rc=$?
    check "refused: $command: status, one message" "1 1" "$rc $(wc -l <<<"$out")"
    contains "refused: $command: message" ": input file is output file" "$out"
    check "refused: $command: the list unchanged" "" "$(cmp S S.before 2>&1)"
    rm -f S-link
done

# Each name once, however many operands, folders or names reach it; a move
# is judged after the whole walk. COMMAND|EXPECTED OUTPUT
fresh_tree
mkdir tree/sub/deep
echo three >tree/sub/deep/c
"$host" -r tree >full.list
once=(
    "find tree -print0 | \"\$host\" -r --files0-from=- --audit=full.list => OK: tree/a
OK: tree/sub/b
OK: tree/sub/deep/c"
    "\"\$host\" -r --audit=full.list tree tree/sub tree/sub/b tree/a => OK: tree/a
OK: tree/sub/b
OK: tree/sub/deep/c"
    "mv tree/a tree/sub/deep/a2 && \"\$host\" -r --audit=full.list tree tree/sub tree/sub/deep => OK: tree/sub/b
OK: tree/sub/deep/c
MOVED: tree/a -> tree/sub/deep/a2"
    "find tree -print0 | \"\$host\" -r --files0-from=- -u full.list => $(echo one | "$host" | sed 's/-$/tree\/sub\/deep\/a2/')"
    "find tree -print0 | \"\$host\" -r --files0-from=- -u full.list --json | grep -o '\"status\":\"[A-Z]*' | sort | uniq -c => $(printf '%7s "status":"LISTED\n' 3)"
)
for case in "${once[@]}"; do
    command=${case%% => *}
    check "once: $command" "${case#* => }" "$(eval "$command" 2>/dev/null)"
done

# Walks do not overlap, in every mode: a name below a folder walked as an
# operand is what that walk made of it. Names given twice are hashed twice,
# as sha1sum does. COMMAND => NAMES HASHED
fresh_tree
ln -s a tree/link
overlap=(
    "\"\$host\" -r tree tree/sub => tree/a tree/sub/b "
    "\"\$host\" -r tree/sub tree => tree/sub/b tree/a "
    "\"\$host\" -r tree tree/ tree => tree/a tree/sub/b "
    "\"\$host\" tree/a tree/a => tree/a tree/a "
    "\"\$host\" -r tree/a tree/a tree => tree/a tree/a tree/a tree/sub/b "
    "find tree -print0 | \"\$host\" -r --files0-from=- => tree/a tree/sub/b "
    "\"\$host\" -r --exclude=sub tree tree/sub/b tree/link => tree/a "
    "\"\$host\" -r ./tree tree/sub => ./tree/a ./tree/sub/b tree/sub/b "
)
for case in "${overlap[@]}"; do
    command=${case%% => *}
    check "overlap: $command" "${case#* => }" "$(eval "$command" | cut -c43- | sed 's#//#/#' | tr '\n' ' ')"
done

# A listed file below a folder that may be entered but not listed: not
# checked, never missing. Permission bits need a user they apply to.
fresh_tree
"$host" -r tree >perm.list
chmod 111 tree/sub
if as_user test -r "$t/tree/a" 2>/dev/null; then
    chmod 755 "$t"
    out=$(cd "$t" && as_user "$user_host" -r --audit=perm.list tree 2>&1); rc=$?
    check "folder not listable: its files not checked, not missing" "1 OK: tree/a
tiger160sum: tree/sub: Permission denied
UNREADABLE: tree/sub
UNREADABLE: tree/sub/b
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved, 1 unreadable, 1 not checked" "$rc $out"
    out=$(cd "$t" && as_user "$user_host" -r --json --audit=perm.list tree 2>/dev/null | grep sub/b)
    contains "folder not listable: JSON gives the folder's error" '"error":"tree/sub: Permission denied"' "$out"
else
    skip "folder not listable" "no unprivileged user to run as (setpriv to 65534)"
fi
chmod 755 tree/sub

# A listed file replaced by a link: checked through it and said so; -c agrees.
fresh_tree
"$host" -r tree >link.list
cp tree/a a.copy
rm tree/a
ln -s ../a.copy tree/a
out=$("$host" -r --audit=link.list tree 2>&1); rc=$?
check "a file become a link, same content" "0 OK: tree/a
OK: tree/sub/b
tiger160sum: tree/a: a symbolic link now, checked through it
tiger160sum: 2 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $(sort -s -t: -k1,1 <<<"$out")"
check "a file become a link: -c agrees" "0 tree/a: OK
tree/sub/b: OK" "$(out=$("$host" -c link.list); echo "$? $out")"
echo other >a.copy
out=$("$host" -r --audit=link.list tree 2>/dev/null); rc=$?
check "a file become a link, other content" "1 CHANGED: tree/a" "$rc $(head -1 <<<"$out")"
ln -s sub/b tree/unlisted-link
check "an unlisted link: skipped as ever" "" "$("$host" -r --audit=link.list tree 2>&1 | grep unlisted)"
# Links to what a walk never opens, and a listed file become a pipe: there,
# not checked, never missing.
rm tree/a tree/unlisted-link
mkfifo fifo
ln -s ../fifo tree/a
rm tree/sub/b
mkfifo tree/sub/b
out=$("$host" -r --audit=link.list tree 2>&1); rc=$?
check "listed files become a link to a pipe and a pipe" "1 tiger160sum: tree/a: not a regular file, skipped
UNREADABLE: tree/a
tiger160sum: tree/sub/b: not a regular file, skipped
UNREADABLE: tree/sub/b
tiger160sum: 0 ok, 0 changed, 0 new, 0 missing, 0 moved, 2 unreadable
tiger160sum: link.list: no file was verified" "$rc $out"

# Runs that checked nothing fail as coreutils' check mode does.
# COMMAND|EXPECTED STATUS AND STANDARD ERROR
fresh_tree
"$host" -r tree >empty-run.list
nothing=(
    ": | \"\$host\" -r --files0-from=- --audit=empty-run.list => 1 tiger160sum: 0 ok, 0 changed, 0 new, 0 missing, 0 moved
tiger160sum: empty-run.list: no file was verified"
    "rm tree/a && \"\$host\" --audit=empty-run.list --quiet tree/a => 1 tiger160sum: 0 ok, 0 changed, 0 new, 1 missing, 0 moved
tiger160sum: empty-run.list: no file was verified"
    "\"\$host\" --audit=empty-run.list --status tree/a => 1 "
    ": | \"\$host\" -c --files0-from=- => 1 tiger160sum: -: no file was verified"
    "\"\$host\" -c --status --files0-from=/dev/null => 1 "
)
for case in "${nothing[@]}"; do
    command=${case%% => *}
    check "nothing checked: $command" "${case#* => }" "$(out=$(eval "$command" 2>&1 >/dev/null); echo "$? $out")"
done

# Two readers of standard input, and --follow or -x without -r: usage errors.
# ARGUMENTS|THE READERS NAMED
fresh_tree
printf '*.o\n' >patterns
usage=(
    "--files0-from=- --exclude-from=-|--files0-from=- and --exclude-from=- cannot both read standard input"
    "--exclude-from=- -|--exclude-from=- and the operand - cannot both read standard input"
    "--exclude-from=-|--exclude-from=- and standard input as the operand (no FILE given) cannot both read standard input"
    "--exclude-from=- --exclude-from=- tree/a|--exclude-from=- and --exclude-from=- cannot both read standard input"
    "-c --exclude-from=- -|--exclude-from=- and the operand - cannot both read standard input"
    "--follow tree/a|the --follow option is meaningful only with --recursive"
    "-x tree/a|the --one-file-system option is meaningful only with --recursive"
    "-c -x list|the --one-file-system option is meaningful only with --recursive"
)
for case in "${usage[@]}"; do
    IFS='|' read -r arguments message <<<"$case"
    read -ra args <<<"$arguments"
    out=$(: | "$host" "${args[@]}" 2>&1); rc=$?
    check "usage error: $arguments" "2 tiger160sum: $message
Try 'tiger160sum --help' for more information." "$rc $out"
done
check "one reader of standard input is fine" "$("$host" tree/a)" "$(printf 'tree/a\0x.o\0' | "$host" --files0-from=- --exclude-from=patterns)"

# --exclude without -r applies to the names given. PATTERNS|NAMES|NAMES HASHED
fresh_tree
echo o >tree/x.o
echo o >tree/sub/y.o
excluded=(
    "--exclude=*.o|tree/a tree/x.o tree/sub/y.o|tree/a "
    "--exclude=sub/*.o|sub/y.o sub/b|sub/b "
    "--exclude=sub/*.o|./sub/y.o|"
    "--exclude=tree/sub/*|tree/sub/b tree/x.o|tree/x.o "
    "--exclude=sub|tree/sub/b|tree/sub/b "
    "--exclude=-|-|- "
)
for case in "${excluded[@]}"; do
    IFS='|' read -r pattern names want <<<"$case"
    read -ra args <<<"$names"
    got=$(cd "$([[ $names == *./sub* || $names == sub* ]] && echo tree || echo .)" &&
        "$host" "$pattern" "${args[@]}" </dev/null | cut -c43- | tr '\n' ' ')
    check "exclude without -r: $pattern $names" "$want" "$got"
done
printf 'tree/a\0tree/x.o\0' >names0
check "exclude without -r: names from --files0-from" "tree/a " \
    "$("$host" --exclude='*.o' --files0-from=names0 | cut -c43- | tr '\n' ' ')"
"$host" tree/a tree/x.o >ex.list
out=$("$host" --exclude='*.o' --audit=ex.list tree/a tree/x.o 2>&1); rc=$?
check "exclude without -r: an audit leaves the name out" "0 OK: tree/a
tiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"

finish
