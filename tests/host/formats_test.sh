#!/bin/bash
# tiger160sum's output formats, standard input, options and error messages.
set -u
host=$1
plugin=$2
half_plugin=$3
. "$(dirname "$0")/lib.sh"

printf abc >"$t/abc"
: >"$t/empty"
printf abc >"$t/back\\slash"
printf abc >"$t/new
line"
printf abc >"$t/car"$'\r'"ret"
cd "$t"

# Output forms: OPTIONS | FILE | expected line.
while IFS='|' read -r options file expected; do
    # shellcheck disable=SC2086
    check "form '$options' $file" "$expected" "$("$host" $options "$(printf '%b' "$file")")"
done <<EOF_TABLE
|abc|$ABC  abc
|empty|$EMPTY  empty
-b|abc|$ABC *abc
--binary -t|abc|$ABC  abc
--tag|abc|TIGER160 (abc) = $ABC
|back\\\\slash|\\$ABC  back\\\\slash
|new\\nline|\\$ABC  new\\nline
|car\\rret|\\$ABC  car\\rret
--tag|new\\nline|\\TIGER160 (new\\nline) = $ABC
EOF_TABLE

check "-z: NUL after each line, names as they are" \
    "$(printf '%s  new\nline\0%s  abc\0' $ABC $ABC | od -c)" "$("$host" -z 'new
line' abc | od -c)"

out=$("$host" abc empty 2>err); rc=$?
check "two files" "$ABC  abc
$EMPTY  empty" "$out"
check "two files: status" 0 $rc
check "two files: quiet stderr" "" "$(cat err)"

# Standard input: a regular file, a pipe, no name (more in streams_test.sh).
check "stdin from a file" "$ABC  -" "$("$host" - <abc)"
check "stdin from a pipe" "$ABC  -" "$(cat abc | "$host")"

# Failures: the run goes on, one line per failure on stderr, status 1.
while IFS='|' read -r name file message; do
    out=$("$host" "$file" abc 2>err); rc=$?
    check "$name: run goes on" "$ABC  abc" "$out"
    check "$name: status" 1 $rc
    check "$name: message" "tiger160sum: $message" "$(cat err)"
done <<'EOF_TABLE'
missing file|missing|missing: No such file or directory
directory without -r|.|.: Is a directory
EOF_TABLE

"$host" 'no
such' 2>err
check "message names stay on one line" "tiger160sum: 'no'\$'\\n''such': No such file or directory" "$(cat err)"

printf abc >secret
chmod 000 secret
out=$(as_user "$user_host" secret abc 2>err); rc=$?
check "unreadable file: others hashed" "$ABC  abc" "$out"
check "unreadable file: status" 1 $rc
check "unreadable file: message" "tiger160sum: secret: Permission denied" "$(cat err)"

# Usage errors: status 2, a message, a hint, nothing on stdout.
while IFS='|' read -r options message; do
    # shellcheck disable=SC2086
    "$host" $options abc >out 2>err; rc=$?
    check "usage '$options': status" 2 $rc
    check "usage '$options': message" "tiger160sum: $message" "$(head -1 err)"
    check "usage '$options': hint" "Try 'tiger160sum --help' for more information." "$(sed -n 2p err)"
    check "usage '$options': no output" "" "$(cat out)"
done <<'EOF_TABLE'
--bogus|unrecognized option '--bogus'
-q|invalid option -- 'q'
-j 0|invalid number of jobs: '0'
--jobs=x|invalid number of jobs: 'x'
--plugin=|invalid plug-in path: ''
--tag=1|option '--tag' doesn't allow an argument
--quiet|the --quiet option is meaningful only when verifying checksums
-c --tag|the --tag option is meaningless when verifying checksums
-cz|the --zero option is not supported when verifying checksums
EOF_TABLE
"$host" --plugin >/dev/null 2>&1; check "--plugin without path: status" 2 $?
"$host" -j >/dev/null 2>&1; check "-j without a number: status" 2 $?
for jobs in 100000 99999999999999999999999; do
    check "-j $jobs: above 256, accepted as 256" "$ABC  abc" "$("$host" -j $jobs abc 2>&1)"
done

check "options in a cluster and --" "$ABC  abc" "$("$host" -btj2 --plugin="$plugin" -- abc)"
"$host" --help >out; check "--help: status" 0 $?
contains "--help text" "Usage: tiger160sum" "$(cat out)"
check "--version" "tiger160sum 1.3.0" "$("$host" --version)"

# Plug-in problems: status 1, one line naming the file and the reason.
while IFS='|' read -r name path message; do
    if [ -z "$path" ] && emulated; then
        skip "$name" "ldd cannot list the libraries of a program run under an emulator"
        continue
    fi
    "$host" --plugin "$path" abc >out 2>err; rc=$?
    check "$name: status" 1 $rc
    check "$name: one line" 1 "$(wc -l <err)"
    contains "$name: message" "$message" "$(cat err)"
    check "$name: no output" "" "$(cat out)"
done <<EOF_TABLE
plug-in missing|./nowhere.so|tiger160sum: ./nowhere.so: cannot load plug-in: cannot open shared object file
not a library|abc|tiger160sum: abc: cannot load plug-in: 
a name to quote|my plug.so|tiger160sum: 'my plug.so': cannot load plug-in: cannot open shared object file
no exports at all|$(emulated || ldd "$host" | awk '/libc\.so/ {print $3}')|: not a hash plug-in (missing export Init)
GetHash missing|$half_plugin|tiger160sum: $half_plugin: not a hash plug-in (missing export GetHash)
EOF_TABLE

# Without --plugin no plug-in is needed: the tool alone in a folder hashes.
if ! emulated; then
    mkdir alone
    cp "$host" alone/
    check "no plug-in beside the tool" "$ABC  abc" "$(cd "$t" && alone/"$(basename "$host")" abc 2>&1)"
fi

# Started in any of these ways, the tool hashes.
mkdir elsewhere
ln -s "$host" elsewhere/linked
while IFS='|' read -r name command; do
    check "plug-in found, started $name" "$ABC  $t/abc" "$(eval "$command" 2>&1)"
done <<'EOF_TABLE'
through a link in another folder|elsewhere/linked "$t/abc"
through a link found on PATH|PATH="$t/elsewhere:$PATH" linked "$t/abc"
by a relative name|cd "$(dirname "$host")" && "./$(basename "$host")" "$t/abc"; cd "$t"
EOF_TABLE

# Output closed early: stop at once, quietly, without dying of SIGPIPE.
many=()
for i in $(seq 3000); do many+=(abc); done
for jobs in 1 4; do
    "$host" -j $jobs "${many[@]}" 2>err | head -1 >out
    rc=${PIPESTATUS[0]}
    check "closed output -j $jobs: first line" "$ABC  abc" "$(cat out)"
    check "closed output -j $jobs: status 1, no signal" 1 "$rc"
    check "closed output -j $jobs: quiet" "" "$(cat err)"
done
"$host" abc >/dev/full 2>err; rc=$?
check "full disk: status" 1 $rc
check "full disk: message" "tiger160sum: write error: No space left on device" "$(cat err)"

# Scenarios run through sha1sum and tiger160sum alike must give the same
# output and status, once the program name, algorithm and digests are swapped
# (and usage errors, status 1 there, are status 2 here). Each row is a command
# line in which "$sum" is the program.
SHA1_ABC=a9993e364706816aba3e25717850c26c9cd0d89d
SHA1_EMPTY=da39a3ee5e6b4b0d3255bfef95601890afd80709
printf abc >'my file'
printf abc >"it's"
outcome() {  # outcome PROGRAM COMMAND: stdout and stderr, then the status
    (sum=$1; eval "$2") >out 2>&1 </dev/null
    echo "status $?" >>out
    if [ "$1" = sha1sum ]; then
        sed -e "s/sha1sum/tiger160sum/g; s/SHA1 (/TIGER160 (/; s/SHA1 checksum/Tiger\/160 checksum/" \
            -e "s/$SHA1_ABC/$ABC/g; s/$SHA1_EMPTY/$EMPTY/g" out |
            sed -e "/^Try 'tiger160sum --help'/{n;s/^status 1\$/status 2/}"
    else
        cat out
    fi
}
compare_scenarios() {  # one scenario a line on standard input
    while IFS= read -r scenario; do
        check "as sha1sum: $scenario" "$(outcome sha1sum "$scenario")" "$(outcome "$host" "$scenario")"
    done
}
if command -v sha1sum >/dev/null; then
    compare_scenarios <<'EOF_TABLE'
"$sum" --s abc
"$sum" --t abc
"$sum" --st=1 --ta abc
"$sum" --ta abc empty
"$sum" --stat abc
"$sum" --ign abc
"$sum" --quiet --strict abc
"$sum" --warn --status abc
"$sum" --status --warn abc
"$sum" --bogus abc
"$sum" -q abc
"$sum" --ta=1 abc
"$sum" abc --tag -- -b
"$sum" --tag -b abc
"$sum" -t --tag abc
"$sum" --tag -t abc
"$sum" --tag -b -t abc
"$sum" -c -t abc
"$sum" -c --tag -b abc
"$sum" -c -b -z abc
"$sum" -c --ign --tag -t abc
"$sum" abc 'my file' '' "it's" 'a b'\''$c' 'tab	x' 'new'$'\n''line' $'\033'
"$sum" abc 'back\slash' 'new'$'\n''line' "it's" >list; "$sum" -c list
"$sum" abc 'new'$'\n''line' >list; "$sum" --tag 'my file' >>list; "$sum" -c --status --warn list
"$sum" abc >list; "$sum" -c --warn --status list
"$sum" abc >list; "$sum" -c --warn --quiet list
"$sum" abc >list; "$sum" -c --quiet --warn list
"$sum" abc >list; "$sum" -c list 'my list' - <list
"$sum" 'new'$'\n''line' >list; rm 'new'$'\n''line'; "$sum" -c list; printf abc >'new'$'\n''line'
"$sum" -c .
"$sum" - - abc <&-
"$sum" -c - <&-
"$sum" abc >&-
"$sum" --help >&-
"$sum" abc | sed 's/  / /' >list; "$sum" -c list
"$sum" abc | sed 's/  /\t/' >list; "$sum" -c list
"$sum" abc | sed 's/  /\t*/' >list; "$sum" -c list
"$sum" abc | sed 's/  / \t/' >list; "$sum" -c list
"$sum" abc >list; "$sum" abc | sed 's/  / /' >>list; "$sum" -c -w list
"$sum" abc | sed 's/  / /' >list; "$sum" abc >>list; "$sum" -c list
"$sum" abc | sed 's/abc$//' >list; "$sum" -c list
{ "$sum" abc; printf '\0\0\0\n'; } >list; "$sum" -c -w list
printf '\0\0\0\0\0\0\0\0\0\0\n' >list; "$sum" -c -w list
{ head -c 10000 /dev/zero | tr '\0' a; echo; "$sum" abc; } >list; "$sum" -c -w list
"$sum" abc | sed 's/abc$/./' >list; "$sum" -c --ignore-missing list
"$sum" abc | sed 's/abc$/-/' | "$sum" -c -w -
EOF_TABLE
    # Names outside ASCII in messages: text in the user's character set, escaped
    # where it is not. An emulated program's C library may not read this
    # machine's compiled locales (s390x: the other byte order).
    if emulated; then
        skip "names in the user's character set" "the emulated C library may not read this machine's locales"
    else
        compare_scenarios <<'EOF_TABLE'
LC_ALL=C.UTF-8 "$sum" abc 'no such' $'caf\303\251' $'\377' $'\303\251t\303'
LC_ALL=C "$sum" abc $'caf\303\251'
"$sum" abc >list; printf '%s  caf\303\251\n' $SHA1_ABC >>list; LC_ALL=C.UTF-8 "$sum" -c list
EOF_TABLE
    fi
else
    echo "sha1sum not installed: the scenarios compared with it are skipped"
fi

# Three runs appending to one file at once: every line arrives whole.
seq 400 | sed 's/^/file/' >names
while read -r name; do printf %s "$name" >"$name"; done <names
: >appended
printf '%s\n' 1 2 3 | xargs -P 3 -I{} sh -c 'xargs "$0" -j 2 --no-progress <names >>appended' "$host"
check "parallel appends: every line" 1200 "$(wc -l <appended)"
check "parallel appends: no torn line" "" "$(grep -v -E '^[0-9a-f]{40}  file[0-9]+$' appended | head -3)"

finish
