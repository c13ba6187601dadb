# Shared by the host's end-to-end scripts: source it after setting host= and plugin=.
host=$(realpath "$host")
plugin=$(realpath "$plugin")
t=$(mktemp -d)
chmod 755 "$t"
trap 'chmod -R u+rwx "$t" 2>/dev/null; rm -rf "$t"' EXIT
failures=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        echo "  expected: $(printf '%q' "$2" | head -c 400)"
        echo "  actual:   $(printf '%q' "$3" | head -c 400)"
        failures=$((failures + 1))
    fi
}

contains() {  # contains NAME NEEDLE HAYSTACK
    case $3 in
        *"$2"*) ;;
        *) echo "FAIL: $1"; echo "  missing:  $(printf '%q' "$2")"; echo "  in:       $(printf '%q' "$3")"
           failures=$((failures + 1)) ;;
    esac
}

# Runs a command as an unprivileged user, so that permission bits apply also
# when the tests run as root. Prints nothing and fails if no such user exists.
as_user() {
    if [ "$(id -u)" -ne 0 ]; then "$@"; return; fi
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
}

# A copy of the host and plug-in that the unprivileged user can run.
mkdir "$t/.bin"
cp "$host" "$plugin" "$t/.bin/"
user_host=$t/.bin/$(basename "$host")

# A cross-built host runs under an emulator (TIGER160_EMULATOR, e.g.
# "qemu-aarch64 -L /usr/aarch64-linux-gnu"): host and user_host are then
# small scripts that run it through the emulator.
emulated() { [ -n "${TIGER160_EMULATOR:-}" ]; }
if emulated; then
    for var in host user_host; do
        wrapper=$t/.bin/run-$var
        printf '#!/bin/sh\nexec %s %q "$@"\n' "$TIGER160_EMULATOR" "${!var}" >"$wrapper"
        chmod 755 "$wrapper"
        printf -v "$var" %s "$wrapper"
    done
fi

skip() {  # skip NAME REASON
    echo "SKIP: $1: $2"
}

finish() {
    echo "$failures failures"
    [ "$failures" -eq 0 ]
}

ABC=f258c1e88414ab2a527ab541ffc5b8bf935f7b95
EMPTY=24f0130c63ac933216166e76b1bb925ff373de2d
