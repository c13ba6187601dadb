#!/bin/bash
# System calls a small file costs, counted by strace over 1,000 files with
# -j 1 (one thread: nothing shared to count) against the same run over an
# empty folder: at most 6 a file (open, fstat, read, fstat, close, and a
# share of a write of many lines),
# so that no extra call creeps back into the loop.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

if ! command -v strace >/dev/null; then
    skip "system calls a file" "strace is not installed (scripts/deps.sh native)"
    finish; exit
fi
if emulated; then
    skip "system calls a file" "under an emulator strace counts the emulator's calls"
    finish; exit
fi
if grep -qa -e __asan_init -e __tsan_init "$host"; then
    skip "system calls a file" "a sanitizer's run time makes calls of its own (and LeakSanitizer refuses ptrace)"
    finish; exit
fi
if ! strace -f -c -o /dev/null true 2>/dev/null; then
    skip "system calls a file" "strace may not trace here (ptrace refused)"
    finish; exit
fi

cd "$t"
files=1000
mkdir many none
head -c 4096 /dev/urandom >many/0
for ((i = 1; i < files; i++)); do cp many/0 "many/$i"; done

calls() {  # calls DIR: system calls of one run over DIR
    strace -f -c -o counts "$host" -j 1 -r "$1" >/dev/null || echo "FAIL: the traced run over $1 failed" >&2
    # One table a personality: a 32-bit program traced by a 64-bit strace
    # gets a second one for its exec.
    awk '$NF == "total" {calls += $4} END {print calls + 0}' counts
}
base=$(calls none)
many=$(calls many)
# Whole calls a file: the few the run makes once more for a larger folder
# (a listing, memory) do not count.
per_file=$(( (many - base) / files ))
if [ "$per_file" -gt 6 ]; then
    echo "FAIL: $per_file system calls a file, at most 6 (over $files files: $many, empty folder: $base)"
    grep -v '^-' counts | head -20
    failures=$((failures + 1))
fi

finish
