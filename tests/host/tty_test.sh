#!/bin/bash
# The progress line, in a real terminal (script(1) gives the host a pty).
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
for i in $(seq 20); do head -c 100000 /dev/zero >"f$i"; done
"$host" f* >list

# Runs COMMAND in a pseudo-terminal; the terminal's bytes land in tty.log.
in_tty() {
    script -q -e -c "$1" tty.log >/dev/null </dev/null
}

# A build root without /dev/pts has no terminal to give.
if ! in_tty true 2>/dev/null; then
    skip "progress line" "no pseudo-terminal can be had here"
    exit 0
fi

# A run that lasts longer than the delay shows the line on stderr; the delay
# is set to 0 here so that the test need not hash for a second.
export TIGER160_HOST=$host
in_tty 'TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" -j 1 f* >out'; rc=$?
check "progress: status" 0 $rc
contains "progress: line with files and bytes" "/20 files, " "$(cat tty.log)"
contains "progress: line is erased at the end" $'\r\033[K' "$(cat tty.log)"
contains "progress: bytes of the total" " of 1.9 MiB, " "$(cat tty.log)"
check "progress: stdout untouched" "$(cat list)" "$(cat out)"

in_tty 'TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" -c list >out'
# With a pool, jobs are found while hashing goes on: the total may still grow ("+").
contains "check mode: progress line" " files, " "$(cat tty.log)"
check "check mode: stdout untouched" 20 "$(grep -c ': OK$' out)"

# One large file: the bytes move while the file is read (the process's read
# counter), also with -j 1, with the time left.
truncate -s 1G big
in_tty 'TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" -j 1 big >/dev/null'
inside=$(tr '\r' '\n' <tty.log | grep -a -o '^0/1 files, [0-9.]* [KMG]\?i\?B of 1.0 GiB, .* left' | grep -v '^0/1 files, 0 B ' | sort -u)
check "large file: bytes move inside the file" yes "$([ "$(wc -l <<<"$inside")" -ge 2 ] && echo yes || echo "$inside")"
rm big

# A stream: its bytes move too, without a total (its length is not known).
in_tty 'head -c 512M /dev/zero | TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" >/dev/null'
inside=$(tr '\r' '\n' <tty.log | grep -a -o '^0/1 files, [0-9.]* [KMG]\?i\?B, [^,]*/s' | grep -v '^0/1 files, 0 B' | sort -u)
check "stream: bytes move, no total" yes "$([ "$(wc -l <<<"$inside")" -ge 2 ] && echo yes || echo "$inside")"

# Interrupted (an endless stream, signalled after a second): the line is
# erased before the process dies of the signal.
for signal in INT TERM; do
    in_tty "(sleep 1; kill -$signal \$\$) & TIGER160SUM_PROGRESS_DELAY=0 exec \"\$TIGER160_HOST\" /dev/zero >/dev/null"; rc=$?
    check "SIG$signal: dies of the signal" $((128 + $(kill -l $signal))) $rc
    contains "SIG$signal: the line was shown" "files, " "$(cat tty.log)"
    check "SIG$signal: the line is erased last" $'\033[K' "$(tr '\r' '\n' <tty.log | grep -a -v '^Script done' | tail -1)"
done

# Standard input is the terminal, and read: no line drawn over what the user
# types (the run waits for input until it is signalled).
in_tty "(sleep 2; kill -TERM \$\$) & TIGER160SUM_PROGRESS_DELAY=0 exec \"\$TIGER160_HOST\" f1 - >/dev/null"
check "standard input on the terminal: no progress line" "" "$(grep -a -o 'files, ' tty.log | head -1)"
in_tty "(sleep 2; kill -TERM \$\$) & TIGER160SUM_PROGRESS_DELAY=0 exec \"\$TIGER160_HOST\" /dev/zero >/dev/null"
contains "standard input on the terminal, not read: the progress line" "files, " "$(cat tty.log)"

# Progress line and output lines on one terminal: each line stays whole.
in_tty 'TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" -j 1 f*'
check "shared terminal: every digest line whole" 20 "$(tr -d '\r' <tty.log | grep -c "^\(.*\[K\)\?[0-9a-f]\{40\}  f[0-9]*$")"

while IFS='|' read -r name command; do
    in_tty "$command"
    check "$name: no progress" "" "$(grep -a 'files,' tty.log)"
done <<'EOF_TABLE'
--no-progress|TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" --no-progress f* >/dev/null
stderr redirected|TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" f* >/dev/null 2>err
short run, default delay|"$TIGER160_HOST" f* >/dev/null
-c --status|TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" -c --status list
--audit --status|TIGER160SUM_PROGRESS_DELAY=0 "$TIGER160_HOST" --audit=list --status f*
EOF_TABLE
check "stderr redirected: nothing in the file" "" "$(cat err)"

finish
