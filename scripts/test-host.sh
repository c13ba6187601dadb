#!/bin/bash
# Installing and packaging: `cmake --install` into a temporary prefix (the
# installed tiger160sum finds its plug-in, a consumer project builds against
# libtiger160-core through find_package and pkg-config), and the Debian
# package (install, hash a file, remove).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh native host

build=$root/build/package
work=$(mktemp -d)
installed_deb=
cleanup() {
    if [ -n "$installed_deb" ]; then dpkg -r tiger160 >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "test-host: FAIL: $*" >&2; exit 1; }

cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)" >/dev/null

printf abc >"$work/abc"
abc="f258c1e88414ab2a527ab541ffc5b8bf935f7b95  $work/abc"

# 1. Installed into a prefix of its own: the tool finds the plug-in from
#    its own folder, the man page is in place, a consumer builds and runs.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
out=$("$prefix/bin/tiger160sum" "$work/abc") || fail "installed tiger160sum failed"
[ "$out" = "$abc" ] || fail "installed tiger160sum printed: $out"
[ -f "$prefix/share/man/man1/tiger160sum.1" ] || fail "man page not installed"
libdir=$(dirname "$(find "$prefix" -name libtiger160.so)")
[ -f "$libdir/libtiger160-core.so.1" ] || fail "libtiger160-core not installed"
exports=$(nm -D --defined-only "$libdir/libtiger160-core.so.1" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "Tiger160HashFile Tiger160HashFinal Tiger160HashInit Tiger160HashUpdate " ] ||
    fail "libtiger160-core exports: $exports"

cmake -S tests/consumer -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/consumer" >/dev/null
out=$("$work/consumer/consumer" "$work/abc") || fail "find_package consumer failed"
[ "$out" = "$abc" ] || fail "find_package consumer printed: $out"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
cc -o "$work/consumer-pc" tests/consumer/consumer.c $(pkg-config --cflags --libs tiger160)
out=$(LD_LIBRARY_PATH=$libdir "$work/consumer-pc" "$work/abc") || fail "pkg-config consumer failed"
[ "$out" = "$abc" ] || fail "pkg-config consumer printed: $out"
echo "test-host: install, find_package and pkg-config consumers: ok"

# 2. The Debian package.
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tiger160_*.deb)
dpkg-deb --contents "$deb" | grep -q 'usr/share/man/man1/tiger160sum.1' || fail "man page missing from $deb"
if dpkg-query -W -f='${Status}' tiger160 2>/dev/null | grep -q 'install ok installed'; then
    fail "tiger160 is already installed on this machine; not touching it"
fi
dpkg -i "$deb" >/dev/null
installed_deb=$deb
out=$(/usr/bin/tiger160sum "$work/abc") || fail "packaged tiger160sum failed"
[ "$out" = "$abc" ] || fail "packaged tiger160sum printed: $out"
[ -f /usr/share/man/man1/tiger160sum.1 ] || fail "packaged man page missing"
dpkg -r tiger160 >/dev/null
installed_deb=
[ ! -e /usr/bin/tiger160sum ] || fail "dpkg -r left /usr/bin/tiger160sum"
echo "test-host: Debian package $(basename "$deb"): installs, hashes, removes: ok"
echo "test-host: 2 passed, 0 failed"
