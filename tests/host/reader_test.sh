#!/bin/bash
# Every file read to its end as other tools read it: files whose size says
# 0 or too much (/proc, /sys), files under another program's lock, devices
# and fifos in check mode; a file changed or cut while read gets no digest
# line; each failure its own message; --plugin gives regular files to the
# plug-in.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
printf abc >abc
mkfifo fifo

# Each case: name @ command (run by bash in $t) @ expected stdout and stderr
# (\n: a new line; ABC, EMPTY, CAT(FILE): the digest of what `cat FILE` gives).
cat_digest() { cat "$1" | "$host" | cut -c1-40; }
while IFS='@' read -r name command expected; do
    case $name in '#'*) continue ;; esac
    for f in $(grep -o 'CAT([^)]*)' <<<"$expected" | sort -u); do
        file=${f#CAT(}; file=${file%)}
        if [ ! -r "$file" ]; then
            skip "$name" "$file is not there to read"
            continue 2
        fi
        expected=${expected//"$f"/$(cat_digest "$file")}
    done
    expected=${expected//ABC/$ABC}
    expected=${expected//EMPTY/$EMPTY}
    command=${command//ABC/$ABC}
    command=${command//EMPTY/$EMPTY}
    check "$name" "$(printf '%b' "$expected")" "$(bash -c "$command" 2>&1)"
done <<EOF_TABLE
/proc file whose size says 0@"$host" /proc/version@CAT(/proc/version)  /proc/version
/sys file whose size says 4096@"$host" /sys/kernel/mm/transparent_hugepage/enabled | cut -c1-40@CAT(/sys/kernel/mm/transparent_hugepage/enabled)
/proc file in check mode@"$host" /proc/version >l; "$host" -c l@/proc/version: OK
under another program's exclusive flock@flock -x abc "$host" abc@ABC  abc
check mode: /dev/null@echo "EMPTY  /dev/null" >l; "$host" -c l@/dev/null: OK
check mode: a fifo with a writer@echo "ABC  fifo" >l; (timeout 10 sh -c "printf abc >fifo" &); "$host" -c l@fifo: OK
a directory: its own message@mkdir -p d; "$host" d abc; echo \$?@tiger160sum: d: Is a directory\nABC  abc\n1
missing: its own message@"$host" missing; echo \$?@tiger160sum: missing: No such file or directory\n1
EOF_TABLE

# Permission: a file the user may not read.
printf secret >secret
chmod 000 secret
if out=$(as_user "$user_host" secret 2>&1); then
    skip "unreadable file" "read anyway (no unprivileged user to drop to)"
else
    check "unreadable file: message" "tiger160sum: secret: Permission denied" "$out"
fi

# A large file changed while it is read, once the reading has begun (seen
# through the descriptor's position): no digest line, its own message, status 1.
changed_while_read() {  # NAME CHANGE-COMMAND EXPECTED-MESSAGE
    truncate -s 1G big
    "$host" big >out 2>err &
    local pid=$! pos=0 fd
    # The workers have descriptor tables of their own: look in every thread's.
    while [ "$pos" -eq 0 ] && kill -0 $pid 2>/dev/null; do
        for fd in /proc/$pid/task/*/fd/*; do
            case $(readlink "$fd" 2>/dev/null) in */big) ;; *) continue ;; esac
            pos=$(awk '/^pos:/ {print $2}' "${fd%/fd/*}/fdinfo/${fd##*/}" 2>/dev/null)
            pos=${pos:-0}
        done
    done
    if [ "$pos" -eq 0 ] || [ "$pos" -gt $((1 << 28)) ]; then
        wait $pid
        skip "$1" "the file was read too fast to change it mid-way"
        return
    fi
    eval "$2"
    wait $pid; local rc=$?
    check "$1: no digest line" "" "$(cat out)"
    check "$1: message, status" "tiger160sum: big: $3 1" "$(cat err) $rc"
}
if emulated; then
    skip "changed while read" "the emulator's descriptors are not the host's"
else
    changed_while_read "grown while read" "printf x >>big" "file changed while being read"
    changed_while_read "touched while read" "touch -d 2001-01-01 big" "file changed while being read"
    changed_while_read "truncated while read" "truncate -s 1M big" "file truncated while being read"
    rm -f big
fi

# --plugin: regular files through the plug-in's GetHash (which reads a
# /proc file by its size), streams still through the reader.
check "--plugin: regular file" "$ABC  abc" "$("$host" --plugin "$plugin" abc)"
check "--plugin: standard input" "$ABC  -" "$(printf abc | "$host" --plugin "$plugin" -)"
out=$(flock -x abc "$host" --plugin "$plugin" abc 2>&1); rc=$?
check "--plugin: the plug-in's own rule refuses a locked file" "1" "$rc"

finish
