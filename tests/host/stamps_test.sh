#!/bin/bash
# Stamped lists (JSON Lines records with each file's size and modification
# time): --audit tells an edit from damage, -u hashes again only what changed,
# a record made in the same tick as its file's last write is never trusted,
# bad records are reported by line, and a -u killed at any point loses nothing.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
OLD=@1500000000.123456789  # a time long past: records made now trust it

# One audit case a row: what is done to f (made with "abc" and OLD before
# the list), what --audit says, and how many times the next -u hashes f.
while IFS='|' read -r name prepare expected rehashed; do
    rm -rf c && mkdir c && cd c || exit 1
    printf abc >f && touch -d "$OLD" f
    "$host" -r --json . >../c.jsonl
    eval "$prepare"
    out=$("$host" -r --audit=../c.jsonl . 2>/dev/null); rc=$?
    check "--audit, $name" "$(printf '%b' "$expected")" "$rc $out"
    # The same verdict as JSON, with both stamps.
    json=$("$host" -r --json --audit=../c.jsonl . 2>/dev/null)
    case $expected in
        *MODIFIED*|*DAMAGED*) contains "--audit --json, $name: the recorded stamp" \
            '"expected_size":3,"expected_mtime":1500000000,"expected_mtime_nsec":123456789' "$json" ;;
    esac
    cp ../c.jsonl ../c.before
    "$host" -r -u ../c.jsonl . >../u.out 2>&1
    check "-u, $name: f hashed again" "$rehashed" "$(grep -c ' \./f$' ../u.out)"
    check "-u, $name: append-only" "" "$(cmp -n "$(stat -c %s ../c.before)" ../c.before ../c.jsonl 2>&1)"
    cd .. || exit 1
done <<'EOF'
untouched|:|0 OK: ./f|0
edited, a new time|printf abd >f|1 MODIFIED: ./f|1
edited, size changed, time put back|touch -r f ../ref; printf abcd >f; touch -r ../ref f|1 MODIFIED: ./f|1
changed in place, size and time put back|printf abd >f; touch -d "$OLD" f|1 DAMAGED: ./f|0
truncated, time put back|: >f; touch -d "$OLD" f|1 MODIFIED: ./f|1
deleted|rm f|1 MISSING: ./f|0
moved|mv f g|1 MOVED: ./f -> ./g|0
new|printf new >g|1 OK: ./f\nNEW: ./g|0
EOF

# The racy-timestamp rule: a record made in the same tick as the file's last
# write keeps no time, so content written again in that tick, size and time
# put back, is CHANGED (never DAMAGED) and hashed again by -u.
mkdir r
printf abc >r/f
mtime=$(stat -c %.9Y r/f)
"$host" --json r/f >r.jsonl
contains "a record made just after the write: its size" '"size":3}' "$(cat r.jsonl)"
case $(cat r.jsonl) in *mtime*) check "a record made just after the write: no time" "" "$(cat r.jsonl)" ;; esac
printf abd >r/f && touch -d "@$mtime" r/f
out=$("$host" --audit=r.jsonl r/f 2>/dev/null); rc=$?
check "--audit, rewritten in the same tick: CHANGED, not DAMAGED" "1 CHANGED: r/f" "$rc $out"
touch -d "$OLD" r/f
check "-u: a record without its time is hashed again" 1 "$("$host" -u r.jsonl r/f 2>/dev/null | grep -c ' r/f$')"
check "-u: the new record trusts the old time" '"size":3,"mtime":1500000000,"mtime_nsec":123456789}' \
    "$(tail -1 r.jsonl | grep -o '"size".*')"
out=$("$host" --audit=r.jsonl r/f 2>/dev/null); rc=$?
check "--audit after it: OK" "0 OK: r/f" "$rc $out"

# Unreadable: permission bits need a user they apply to.
mkdir p && printf abc >p/f && touch -d "$OLD" p/f
"$host" -r --json p >p.jsonl
chmod 000 p/f
if as_user true 2>/dev/null && ! as_user test -r "$t/p/f"; then
    out=$(as_user "$user_host" -r --audit=p.jsonl p 2>/dev/null); rc=$?
    check "--audit, unreadable" "1 UNREADABLE: p/f" "$rc $out"
else
    skip "--audit, unreadable" "no unprivileged user to run as (setpriv to 65534)"
fi
chmod 644 p/f

# Bad records, one a row: --audit -w names the list and the line and goes on
# with the rest; -u appends nothing for them; -c --strict fails.
printf abc >b && touch -d "$OLD" b
good=$("$host" --json b)
short=${ABC:0:39}
while IFS='|' read -r name record why; do
    printf '%s\n%b\n' "$good" "$record" >bad.jsonl
    cp bad.jsonl bad.before
    out=$("$host" -w --audit=bad.jsonl b 2>&1); rc=$?
    check "bad record, $name: --audit -w" "0 tiger160sum: bad.jsonl: 2: improperly formatted record: $why
OK: b
tiger160sum: 1 ok, 0 changed, 0 modified, 0 damaged, 0 new, 0 missing, 0 moved; 1 line of the list improperly formatted" \
        "$rc $out"
    "$host" -u bad.jsonl b >/dev/null 2>&1
    check "bad record, $name: -u changes nothing" "" "$(cmp bad.jsonl bad.before 2>&1)"
    "$host" --strict -c bad.jsonl >/dev/null 2>&1
    check "bad record, $name: -c --strict fails" 1 $?
done <<EOF
no digest|{"name":"b","size":3}|no digest
digest too short|{"name":"b","digest":"$short"}|a digest of the wrong length
digest not hex|{"name":"b","digest":"${short}g"}|a digest that is not hexadecimal
name holding NUL|{"name":"b\\\\u0000c","digest":"$ABC"}|a name holding NUL
name not UTF-8, no base64|{"name":"b\\xff","digest":"$ABC"}|not UTF-8 (a name that is not goes in name_base64)
size beyond 2^63 - 1|{"name":"b","digest":"$ABC","size":9223372036854775808}|size out of range
negative size|{"name":"b","digest":"$ABC","size":-1}|size out of range
nanoseconds of a whole second|{"name":"b","digest":"$ABC","size":3,"mtime":1,"mtime_nsec":1000000000}|mtime or mtime_nsec out of range
mtime beyond 64 bits|{"name":"b","digest":"$ABC","size":3,"mtime":9223372036854775808,"mtime_nsec":0}|mtime or mtime_nsec out of range
a text line|$ABC  b|not a JSON object
EOF
# A line longer than any record can be: the list is refused, nothing appended.
{ echo "$good"; printf '{"name":"%*s"}\n' 200000 x; } >long.jsonl
cp long.jsonl long.before
out=$("$host" -u long.jsonl b 2>&1); rc=$?
check "a line longer than any record: refused" \
    "1 tiger160sum: long.jsonl: not a Tiger/160 list: line 2 is longer than any entry can be; nothing appended" "$rc $out"
check "a line longer than any record: nothing appended" "" "$(cmp long.jsonl long.before 2>&1)"

# -u keeps the list's form: text lines for a text list, records for a JSON
# one; a list that tells neither is refused before anything is appended.
mkdir k && printf abc >k/a && printf abd >k/b && touch -d "$OLD" k/a k/b
"$host" k/a >k.txt
"$host" --json -u k.txt k/b >/dev/null 2>&1
check "-u --json on a text list: a text line" "$("$host" k/a k/b)" "$(cat k.txt)"
printf '\n\n' >k.blank
out=$("$host" --json -u k.blank k/b 2>&1)
contains "-u on a list of no form: refused" "nothing appended" "$out"
check "-u on a list of no form: unchanged" "$(printf '\n\n.')" "$(cat k.blank; printf .)"
rm -f k.new
"$host" --json -u k.new k/a >/dev/null 2>&1
check "-u --json on a new list: records" '{"name":"k/a","status":"OK",' "$(head -c 28 k.new)"

# A record cut short at the end, as a killed -u leaves it: read without it,
# cut off by the next -u, which goes on from there.
"$host" --json k/a >cut.jsonl
printf '{"name":"k/b","status":"OK","dig' >>cut.jsonl
check "a record cut short: -c reads the rest" "k/a: OK" "$("$host" -c cut.jsonl 2>/dev/null)"
out=$("$host" -u cut.jsonl k/a k/b 2>&1 >/dev/null)
check "-u after a record cut short: a notice" \
    "tiger160sum: cut.jsonl: 2: a record cut short (as a stopped run leaves it), cut off" "$out"
check "-u after a record cut short: whole records, k/b's the second" "2 k/b" \
    "$(wc -l <cut.jsonl) $(tail -1 cut.jsonl | grep -o 'k/b')"
check "-c after it" "k/a: OK
k/b: OK" "$("$host" -c cut.jsonl 2>&1)"

# -u killed at random points, each time followed by --audit: every whole
# line a record, and a last -u completes the list with each file once.
mkdir tree
for i in $(seq 1 40); do
    mkdir "tree/$i"
    for j in $(seq 1 100); do printf '%s %s' "$i" "$j" >"tree/$i/$j"; done
done
find tree -type f -exec touch -d "$OLD" {} +
files=$(find tree -type f | wc -l)
: >kill.jsonl
for round in $(seq 1 12); do
    "$host" -r --json -u kill.jsonl tree >/dev/null 2>&1 &
    sleep "0.0$((RANDOM % 5))$((RANDOM % 10))"
    kill -KILL $! 2>/dev/null
    wait $! 2>/dev/null
    "$host" -r -w --audit=kill.jsonl tree >/dev/null 2>kill.err
    if grep -q "improperly formatted record" kill.err; then
        check "-u killed, round $round: every whole line a record" "" "$(grep improperly kill.err | head -3)"
    fi
    # Half the rounds edit a folder's files (their time put forward), which
    # the next -u hashes again.
    if [ $((round % 2)) -eq 0 ]; then
        for f in tree/"$round"/*; do printf 'edit %s' "$f" >"$f"; done
        touch -d @1600000000 tree/"$round"/*
    fi
done
"$host" -r -u kill.jsonl tree >/dev/null 2>&1
"$host" -r --audit=kill.jsonl tree >/dev/null 2>kill.err; rc=$?
check "-u killed 12 times, then once more: nothing lost, nothing doubled" \
    "0 tiger160sum: $files ok, 0 changed, 0 modified, 0 damaged, 0 new, 0 missing, 0 moved" "$rc $(cat kill.err)"

# -u over a folder long enough to go to threads, and on one: the files whose
# time was put forward are the only ones hashed and appended, each once and
# in the walk's order (by name).
mkdir flat
for i in $(seq 1 3000); do printf '%s' "$i" >"flat/$i"; done
touch -d "$OLD" flat/*
"$host" -r --json flat >flat.jsonl
edited=$(seq 7 97 3000 | LC_ALL=C sort)
for i in $edited; do printf 'edit %s' "$i" >"flat/$i"; done
(cd flat && touch -d @1600000000 $edited)
for jobs in 1 4; do
    cp flat.jsonl "flat.$jobs"
    out=$("$host" -j "$jobs" -r -u "flat.$jobs" flat 2>&1)
    check "-u -j $jobs over a long folder: the edited files hashed" "$(printf 'flat/%s\n' $edited)" \
        "$(printf '%s\n' "$out" | sed 's/^[0-9a-f]*  //')"
    check "-u -j $jobs over a long folder: their records appended" "$(printf '"flat/%s"\n' $edited)" \
        "$(tail -n +3001 "flat.$jobs" | grep -o '^{"name":"[^"]*"' | cut -c9-)"
done

# New files of the size and time of listed ones, met after them: each is
# hashed and appended (a job the walk fills again keeps no listed stamp).
mkdir same
for i in $(seq 100 399); do printf abc >"same/a$i"; done
touch -d "$OLD" same/*
"$host" -r --json same >same.jsonl
for i in $(seq 100 399); do printf xyz >"same/b$i"; done
touch -d "$OLD" same/b*
for jobs in 1 4; do
    cp same.jsonl "same.$jobs"
    "$host" -j "$jobs" -r -u "same.$jobs" same >/dev/null 2>&1
    check "-u -j $jobs: new files like listed ones all appended" "300" "$(grep -c '"same/b' "same.$jobs")"
done

finish
