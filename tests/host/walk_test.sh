#!/bin/bash
# tiger160sum -r and -j: which files, in which order, with how many threads.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
mkdir -p d/sub d/empty-dir
printf abc >d/b
printf abc >d/a
printf abc >d/B
: >d/sub/c
ln -s a d/link-to-file
ln -s . d/loop
ln -s ../outside d/link-to-dir
mkdir outside
printf abc >outside/o
mkfifo d/fifo

out=$("$host" -r d 2>err); rc=$?
check "-r: sorted, links and fifos skipped" "$ABC  d/B
$ABC  d/a
$ABC  d/b
$EMPTY  d/sub/c" "$out"
check "-r: a skipped fifo is a notice, not a failure" "0 tiger160sum: d/fifo: not a regular file, skipped" "$rc $(cat err)"
check "-r: trailing slash" "$ABC  d/B" "$("$host" -r d/ | head -1 | sed 's#d//#d/#')"
check "-r: a file argument is hashed as is" "$ABC  d/a" "$("$host" -r d/a)"
check "-r: links named on the command line are followed" "$ABC  d/link-to-file" "$("$host" -r d/link-to-file)"

out=$("$host" -r --follow d 2>err); rc=$?
check "--follow: links followed, loop reported" "$ABC  d/B
$ABC  d/a
$ABC  d/b
$ABC  d/link-to-dir/o
$ABC  d/link-to-file
$EMPTY  d/sub/c" "$out"
check "--follow: messages" "tiger160sum: d/fifo: not a regular file, skipped
tiger160sum: d/loop: directory loop, not walked again" "$(cat err)"
check "--follow: status" 1 $rc

# Unreadable entries are reported and skipped; the walk goes on.
mkdir -p u/locked u/open
printf abc >u/open/f
printf abc >u/secret
chmod 000 u/locked u/secret
out=$(as_user "$user_host" -r u 2>err); rc=$?
check "unreadable: the rest is hashed" "$ABC  u/open/f" "$out"
check "unreadable: status" 1 $rc
check "unreadable: messages" "tiger160sum: u/locked: Permission denied
tiger160sum: u/secret: Permission denied" "$(cat err)"
chmod 755 u/locked

# A chain of 2,000 nested folders, a file in each: every file found, in a
# time and memory linear in the depth (a walk that keeps a path a folder, or
# asks each folder's real path, takes minutes and hundreds of MB here).
chain=chain expected=
mkdir -p "chain$(printf '/d%.0s' $(seq 2000))"
for ((i = 0; i < 2000; i++)); do chain+=/d; printf abc >"$chain/f"; done
for ((i = 0; i < 2000; i++)); do expected+="$ABC  $chain/f"$'\n'; chain=${chain%/d}; done
# Sanitizers keep freed memory and slow the run: memory is bounded only
# without them, time more loosely with them and under an emulator. One
# thread, so that the figure is the walk's (under qemu-user every thread
# adds megabytes of the emulator's own).
if grep -qa -e __asan_init -e __tsan_init "$t/.bin/tiger160sum"; then sanitized=1; else sanitized=0; fi
if emulated || [ $sanitized = 1 ]; then bound=30; else bound=10; fi
if [ -x /usr/bin/time ]; then
    /usr/bin/time -f '%e %M' -o small.use "$host" -r d/a >/dev/null
    read -r _ small <small.use
    for follow in "" --follow; do
        /usr/bin/time -f '%e %M' -o chain.use "$host" -j 1 -r $follow chain >out 2>err; rc=$?
        read -r seconds peak <chain.use
        check "chain of 2,000 folders $follow: every file, deepest first" "$expected" "$(cat out)"$'\n'
        check "chain of 2,000 folders $follow: status, messages" "0 " "$rc $(cat err)"
        check "chain of 2,000 folders $follow: within $bound s (took $seconds)" yes \
            "$(awk -v s="$seconds" -v b=$bound 'BEGIN {print s < b ? "yes" : "no"}')"
        if [ $sanitized = 1 ]; then
            skip "chain of 2,000 folders $follow: peak memory" "a sanitizer's allocator keeps freed memory"
        else
            check "chain of 2,000 folders $follow: peak memory within 16 MiB of one file's ($peak KiB, $small KiB)" \
                yes "$([ "$peak" -lt $((small + 16384)) ] && echo yes)"
        fi
    done
else
    skip "chain of 2,000 folders" "/usr/bin/time (package time) is not installed"
fi

# A path longer than the system takes (PATH_MAX, 4,096 bytes) is reported
# for the first folder whose path is too long; the files above it are hashed.
name=$(printf 'n%.0s' $(seq 200))
mkdir long
(cd long && for ((i = 0; i < 25; i++)); do mkdir "$name" && cd "$name" && printf abc >f; done)
out=$("$host" -r long 2>err); rc=$?
too_long=$(sed -n 's/^tiger160sum: \(long[/n]*\): File name too long$/\1/p' err)
check "path too long: status" 1 $rc
check "path too long: one message, for the first path beyond the limit" "1 yes" \
    "$(wc -l <err) $([ ${#too_long} -ge 4096 ] && [ $((${#too_long} - 201)) -lt 4096 ] && echo yes)"
check "path too long: every file above it" $(((${#too_long} - 4) / 201 - 1)) "$(grep -c "^$ABC  long/n" <<<"$out")"

# Output is the same, in argument order, for every -j: many small files, a
# few large ones, and failures among them.
mkdir many
for i in $(seq 300); do head -c $((i * 37 % 5000)) /dev/urandom >"many/f$i"; done
for i in 1 2 3; do head -c $((3 << 20)) /dev/urandom >"many/big$i"; done
args=(many/big1 missing many "many/f7" many/big2 /dev/null many/big3)
"$host" -j 1 -r "${args[@]}" >expected 2>expected.err
check "-j 1: failures reported" 1 "$(wc -l <expected.err)"
# The names given after "many" lie below it: its walk has taken them.
check "-j 1: all files and /dev/null, each name below a walked folder once" 305 "$(wc -l <expected)"
for jobs in 2 3 8 64; do
    "$host" -j $jobs -r "${args[@]}" >out 2>err; rc=$?
    check "-j $jobs: same output" "$(cat expected)" "$(cat out)"
    check "-j $jobs: same messages" "$(cat expected.err)" "$(cat err)"
    check "-j $jobs: status" 1 $rc
done
check "default -j: same output" "$(cat expected)" "$("$host" -r "${args[@]}" 2>/dev/null)"

# A slow source (a check list from a pipe): the results found so far come out
# while it is still being written, before threads are started (1 line) and
# with them (40 lines). The list's writer waits for them, at most 20 s.
printf abc >slow-file
for lines in 1 40; do
    for jobs in 1 4; do
        rm -f slow.list slow.out slow.seen
        mkfifo slow.list
        {
            for ((i = 0; i < lines; i++)); do echo "$ABC  slow-file"; done
            for ((i = 0; i < 200; i++)); do
                [ "$(wc -l <slow.out)" -ge $lines ] && { : >slow.seen; break; }
                sleep 0.1
            done
            echo "$ABC  slow-file"
        } >slow.list &
        "$host" -j $jobs -c slow.list >slow.out
        wait
        check "slow source, $lines lines, -j $jobs: out before the source ended" yes \
            "$([ -e slow.seen ] && echo yes)"
        check "slow source, $lines lines, -j $jobs: every line" $((lines + 1)) "$(grep -c ': OK$' slow.out)"
    done
done

# Each thread holds one file open at a time: 32 threads fit in 64 descriptors.
out=$(ulimit -n 64; "$host" -j 32 -r many 2>&1 >/dev/null); rc=$?
check "-j 32 within 64 open files: status" 0 $rc
check "-j 32 within 64 open files: no errors" "" "$out"

# No threads to be had (one process allowed): hashed all the same, without them.
if emulated; then
    skip "no threads" "the emulator starts a thread of its own, which the limit refuses"
else
    chmod 777 "$t"
    out=$(cd many && as_user bash -c 'ulimit -u 1 && exec "$0" -j 8 f1 f2 f3 big1 big2 2>&1' "$user_host"); rc=$?
    check "no threads: status" 0 $rc
    check "no threads: all files" 5 "$(grep -c '^[0-9a-f]\{40\}  ' <<<"$out")"
    chmod 755 "$t"
fi

finish
