#!/bin/bash
# --exclude-from with the rules of .gitignore, git check-ignore as the
# oracle: for each row of patterns, -r hashes exactly the files git would not
# ignore (neither they nor a folder on their way). The rows keep to what both
# read alike: git matches bytes, so no ? or [...] meets a character of more
# than one byte here (the unit tests have those).
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

if ! command -v git >/dev/null; then
    skip "patterns against git check-ignore" "git is not installed"
    finish
    exit
fi
cd "$t"
while IFS= read -r f; do
    mkdir -p "tree/$(dirname "$f")"
    printf abc >"tree/$f"
done <<'FILES'
a.o
keep.o
b.c
.hidden
sp ace.txt
é.jpg
e.jpg
ee.jpg
a.TXT
[ab].txt
a.txt
b.txt
#hash
!bang
out
build/x.o
build/y.c
build/keep.o
build/sub/z.c
src/a.o
src/keep.o
src/build/q.c
src/lib/deep/w.o
src/lib/deep/w.c
docs/old.txt
docs/old/r.txt
docs/older/s.txt
logs/1.log
logs/a/2.log
x/logs/3.log
x/a/b/logs/4.log
a/b.txt
a/x/b/c.txt
sub/out/o.txt
café/menu.txt
FILES
printf abc >"tree/bad"$'\xff'".o"
git init -q --bare gitdir
(cd tree && find . -mindepth 1 -printf '%P\0') >paths0

# Each row: patterns, one a line of the pattern file, separated by " ; ".
while IFS= read -r row; do
    sed 's/ ; /\n/g' <<<"$row" >gitdir/info/exclude
    want=$( (cd tree && git --git-dir="$t/gitdir" --work-tree=. check-ignore --no-index -z --stdin <"$t/paths0") |
        sort -z | comm -z -23 <(cd tree && find . -type f -printf '%P\0' | sort -z) - | tr '\0' '\n')
    got=$("$host" -r -z --exclude-from=gitdir/info/exclude tree | sed -z 's/^[0-9a-f]*  tree\///' | sort -z |
        tr '\0' '\n')
    check "as git: $row" "$want" "$got"
done <<'ROWS'
*.o
*.o ; !keep.o
!keep.o ; *.o
build
build/
/build
src/build
docs/old
/docs/old/
docs/old/
old
**/logs
logs/**
**/logs/*.log
x/**/logs
a/**/b
a/**/b/
out/
out
*
* ; !*/
* ; !*.c ; !*/
* ; !*.c
*.txt ; !a.*
.*
\#hash
\!bang
# a comment ; b.c
\[ab].txt
[[]ab].txt
[ab].txt
[!a]*.txt
[a-b].txt
[[:alpha:]].txt
sp ace.txt
sp*
é.jpg
caf*/
*é*
*.jpg ; !e*
a/
a/*
/a/x
src/lib/
src/*/deep
**/deep/*.c
*.TXT
bad*
ROWS
finish
