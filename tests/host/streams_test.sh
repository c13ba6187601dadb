#!/bin/bash
# Standard input, pipes and character devices: hashed as they arrive, never
# copied to a temporary file.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
printf abc >abc
head -c $((5 << 20 | 12345)) /dev/urandom >big  # many pipe-sized pieces and an odd end
BIG=$("$host" big | cut -c1-40)
BC=$(printf bc | "$host" | cut -c1-40)
mkfifo fifo

# Each case: name @ command (run by bash in $t) @ expected stdout (\n: a new line).
while IFS='@' read -r name command expected; do
    expected=${expected//ABC/$ABC}
    expected=${expected//EMPTY/$EMPTY}
    expected=${expected//BIG/$BIG}
    expected=${expected//BC/$BC}
    check "$name" "$(printf '%b' "$expected")" "$(bash -c "$command" 2>&1)"
done <<EOF_TABLE
pipe on stdin, no name@cat big | "$host"@BIG  -
- twice, a pipe: read once, then at its end@cat abc | "$host" - -@ABC  -\nEMPTY  -
- twice, a file: read once, then at its end@"$host" - abc - <abc@ABC  -\nABC  abc\nEMPTY  -
- from where standard input stands@{ read -r -n 1 _; "$host" -; } <abc@BC  -
- among files with -j, in order@cat abc | "$host" -j 4 big - abc -@BIG  big\nABC  -\nABC  abc\nEMPTY  -
/dev/stdin on a pipe@cat big | "$host" /dev/stdin@BIG  /dev/stdin
process substitution@"$host" <(cat big) | cut -c1-40@BIG
/dev/null@"$host" /dev/null@EMPTY  /dev/null
a named fifo with a writer@(printf abc >fifo &) ; "$host" fifo@ABC  fifo
EOF_TABLE

# No temporary copy: with no place for one, standard input is still hashed.
check "no temporary file" "$ABC  -" "$(printf abc | TMPDIR=$t/missing "$host" -)"

out=$("$host" - abc <. 2>err); rc=$?
check "unreadable stream: the run goes on" "$ABC  abc" "$out"
check "unreadable stream: message" "tiger160sum: -: Is a directory" "$(cat err)"
check "unreadable stream: status" 1 $rc

finish
