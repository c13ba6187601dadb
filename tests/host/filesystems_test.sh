#!/bin/bash
# tiger160sum -r across file systems: -x (--one-file-system) stays on each
# operand's, and no walk enters a file system whose files have no true size
# (proc, sysfs), so that a walk ends on every Linux machine.
set -u
host=$1
plugin=$2
. "$(dirname "$0")/lib.sh"

cd "$t"
PSEUDO="whose files have no true size: not walked (name its files to hash them)"

# Pseudo file systems, as operands: one notice each, nothing read, and the
# run ends (reading /proc/self/pagemap would not).
for case in "/proc/self proc" "/sys/class sysfs" "/proc proc"; do
    read -r dir kind <<<"$case"
    if [ "$(stat -f -c %T "$dir" 2>/dev/null)" != "$kind" ]; then
        skip "-r $dir" "no $kind file system at $dir"
        continue
    fi
    out=$(timeout 60 "$host" -r "$dir" 2>err); rc=$?
    check "-r $dir: ends, status 0, nothing hashed" "0 " "$rc $out"
    check "-r $dir: the notice" "tiger160sum: $dir: on a $kind file system, $PSEUDO" "$(cat err)"
done
if [ -d /proc/self ]; then
    check "--json -r /proc/self: one SKIPPED object" '{"name":"/proc/self","status":"SKIPPED","error":"on a proc file system, '"$PSEUDO"'"}' \
        "$(timeout 60 "$host" --json -r /proc/self 2>/dev/null)"
    # Its files named one by one are hashed as ever.
    check "a proc file named: hashed" "$(cat /proc/version | "$host" | cut -c1-40)  /proc/version" \
        "$("$host" /proc/version)"
    # A link the walk follows to a proc file: a notice, not read.
    mkdir tp
    printf abc >tp/a
    touch -d @1500000000 tp/a  # a time long past: a --json record keeps it
    ln -s /proc/self/pagemap tp/pm
    printf '%s  tp/a\n' $ABC >tp.sums
    FILE_NOTICE="tiger160sum: tp/pm: on a proc file system, whose files have no true size: not hashed (name it to hash it)"
    while IFS='@' read -r options expected; do
        out=$(timeout 60 "$host" -r --follow $options tp 2>&1); rc=$?
        check "-r --follow $options, a link to /proc/self/pagemap: ends, a notice" "$(printf "$expected")" "$rc $out"
    done <<EOF
@0 $ABC  tp/a\n$FILE_NOTICE
--json@0 {"name":"tp/a","status":"OK","digest":"$ABC","size":3,"mtime":1500000000,"mtime_nsec":0}\n$FILE_NOTICE\n{"name":"tp/pm","status":"SKIPPED","error":"${FILE_NOTICE#*pm: }"}
--audit=tp.sums@0 OK: tp/a\n$FILE_NOTICE\ntiger160sum: 1 ok, 0 changed, 0 new, 0 missing, 0 moved
EOF
fi

# Mounts inside a tree: a tmpfs (another device) and proc, in a mount
# namespace of the test's own (as root, or through a user namespace).
mkdir -p d/m d/p d/sub
printf abc >d/a
printf abc >d/sub/b
walk() {  # walk OPTIONS...: "status" then stdout, then stderr, of a walk of d with d/m and d/p mounted
    timeout 60 unshare -rm sh -c 'mount -t tmpfs none d/m && printf abc >d/m/f && mount --bind /proc d/p &&
        exec "$@"' sh "$host" "$@" 2>err
    echo "status $?"
    cat err
}
if ! unshare -rm sh -c 'mount -t tmpfs none d/m && mount --bind /proc d/p' 2>/dev/null; then
    skip "mounts inside a tree" "no mount namespace to be had here (unshare -rm)"
else
    # Each case: options, the output (status, stdout, stderr).
    while IFS='|' read -r name options expected; do
        # shellcheck disable=SC2086
        check "$name" "$(printf "$expected")" "$(walk $options d)"
    done <<EOF
-r: the tmpfs walked, proc not|-r|$ABC  d/a\n$ABC  d/m/f\n$ABC  d/sub/b\nstatus 0\ntiger160sum: d/p: on a proc file system, $PSEUDO
-x: neither|-r -x|$ABC  d/a\n$ABC  d/sub/b\nstatus 0\ntiger160sum: d/m: on another file system, not walked (-x)\ntiger160sum: d/p: on another file system, not walked (-x)
--one-file-system, --follow|-r --one-file-system --follow|$ABC  d/a\n$ABC  d/sub/b\nstatus 0\ntiger160sum: d/m: on another file system, not walked (-x)\ntiger160sum: d/p: on another file system, not walked (-x)
EOF
    # An operand on a file system of its own is walked with -x: its own is the one kept.
    out=$(unshare -rm sh -c 'mount -t tmpfs none d/m && mkdir d/m/s && printf abc >d/m/s/f && exec "$@"' \
        sh "$host" -r -x d/m 2>&1); rc=$?
    check "-x: an operand that is a mount point" "0 $ABC  d/m/s/f" "$rc $out"
    # A list made without -x, audited with it: what -x leaves out is not missing.
    out=$(unshare -rm sh -c 'mount -t tmpfs none d/m && printf abc >d/m/f && "$1" -r d >d.sums &&
        exec "$1" -r -x --audit=d.sums d' sh "$host" 2>&1); rc=$?
    check "-x --audit of a list made without -x" "0 OK: d/a
tiger160sum: d/m: on another file system, not walked (-x)
OK: d/sub/b
tiger160sum: 2 ok, 0 changed, 0 new, 0 missing, 0 moved" "$rc $out"
fi

# -x on one file system changes nothing.
check "-x on one file system" "$("$host" -r d)" "$("$host" -r -x d)"

finish
