#!/bin/bash
# Installing and packaging:
#  1. `cmake --install` into a temporary prefix: the installed tiger160sum
#     finds its plug-in, a consumer project builds against libtiger160-core
#     through find_package and pkg-config, every place that shows the version
#     shows the project's;
#  2. hardening-check on every ELF file of the native builds;
#  3. the Debian packages by dpkg-buildpackage: lintian finds no error or
#     warning, their ELF files are hardened, and installed they hash a file
#     and serve the consumer through CMake and pkg-config; then removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh native host

build=$root/build/package
work=$(mktemp -d)
packages=(tiger160 libtiger160-dev libtiger160-core1)
installed=
cleanup() {
    if [ -n "$installed" ]; then dpkg --purge "${packages[@]}" >/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "test-host: FAIL: $*" >&2; exit 1; }

cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

printf abc >"$work/abc"
abc="f258c1e88414ab2a527ab541ffc5b8bf935f7b95  $work/abc"

# Builds tests/consumer through find_package and through pkg-config and runs
# both on the test file; extra arguments go to the CMake configure step.
consumers() {
    local out
    cmake -S tests/consumer -B "$work/consumer" "$@" >/dev/null
    cmake --build "$work/consumer" >/dev/null
    out=$("$work/consumer/consumer" "$work/abc") || fail "find_package consumer failed"
    [ "$out" = "$abc" ] || fail "find_package consumer printed: $out"
    # shellcheck disable=SC2046
    cc -o "$work/consumer-pc" tests/consumer/consumer.c $(pkg-config --cflags --libs tiger160)
    out=$("$work/consumer-pc" "$work/abc") || fail "pkg-config consumer failed"
    [ "$out" = "$abc" ] || fail "pkg-config consumer printed: $out"
    rm -rf "$work/consumer" "$work/consumer-pc"
}

# 1. Installed into a prefix of its own.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
out=$("$prefix/bin/tiger160sum" "$work/abc") || fail "installed tiger160sum failed"
[ "$out" = "$abc" ] || fail "installed tiger160sum printed: $out"
libdir=$(dirname "$(find "$prefix" -name libtiger160-core.so.1)")
[ -f "$libdir/tiger160/libtiger160.so" ] || fail "plug-in not in $libdir/tiger160"
out=$("$prefix/bin/tiger160sum" --plugin "$libdir/tiger160/libtiger160.so" "$work/abc") ||
    fail "installed tiger160sum with the installed plug-in failed"
[ "$out" = "$abc" ] || fail "installed tiger160sum with the installed plug-in printed: $out"
exports=$(nm -D --defined-only "$libdir/libtiger160-core.so.1" | awk '{print $3}' | sort | tr '\n' ' ')
[ "$exports" = "Tiger160HashFile Tiger160HashFinal Tiger160HashInit Tiger160HashLanes Tiger160HashOpenFile Tiger160HashOpenFiles Tiger160HashUpdate Tiger160LaneCount " ] ||
    fail "libtiger160-core exports: $exports"
PKG_CONFIG_PATH=$libdir/pkgconfig LD_LIBRARY_PATH=$libdir consumers -DCMAKE_PREFIX_PATH="$prefix"

# The one version number, wherever it shows.
shown() { [ "$2" = "$3" ] || fail "$1 shows version '$2', the project is $3"; }
shown "tiger160sum --version" "$("$prefix/bin/tiger160sum" --version | head -1)" "tiger160sum $version"
shown "the man page" "$(sed -n 's/^\.TH .* "tiger160 \([^"]*\)".*/\1/p' "$prefix/share/man/man1/tiger160sum.1")" "$version"
shown "tiger160.pc" "$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --modversion tiger160)" "$version"
shown "the CMake package" "$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$libdir/cmake/tiger160/tiger160ConfigVersion.cmake")" "$version"
shown "debian/changelog" "$(dpkg-parsechangelog -l debian/changelog -S Version)" "$version"
echo "test-host: install, find_package and pkg-config consumers, version $version everywhere: ok"

# 2. Every ELF file of the native builds (the ci build's, with its tests,
#    once the native stage has made it). The half plug-in fixture's one
#    function has no array and takes no local's address: nothing to guard.
builds=("$build/bin")
[ -d build/ci/bin ] && builds+=(build/ci/bin)
tests/check_hardening.sh --no-stack-protector libtiger160_half_plugin.so "${builds[@]}" || fail "unhardened binaries"

# 3. The Debian packages, built from a copy of the tracked and new files.
src=$work/src/tiger160-$version
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -c | tar -x -C "$src"
(cd "$src" && dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { tail -50 "$work/build.log"; fail "dpkg-buildpackage failed"; }
arch=$(dpkg --print-architecture)
debs=()
for p in "${packages[@]}"; do debs+=("$work/src/${p}_${version}_$arch.deb"); done
lintian --fail-on error,warning --info "$work/src/tiger160_${version}_$arch.changes" ||
    fail "lintian reports errors or warnings"
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$work/unpacked"; done
tests/check_hardening.sh "$work/unpacked" || fail "unhardened binaries in the packages"

for p in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        fail "$p is already installed on this machine; not touching it"
    fi
done
installed=yes
dpkg -i "${debs[@]}" >/dev/null
out=$(tiger160sum "$work/abc") || fail "packaged tiger160sum failed"
[ "$out" = "$abc" ] || fail "packaged tiger160sum printed: $out"
out=$(tiger160sum --plugin "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tiger160/libtiger160.so" "$work/abc") ||
    fail "packaged tiger160sum with the packaged plug-in failed"
[ "$out" = "$abc" ] || fail "packaged tiger160sum with the packaged plug-in printed: $out"
man -w tiger160sum >/dev/null 2>&1 || [ -f /usr/share/man/man1/tiger160sum.1.gz ] || fail "packaged man page missing"
consumers
dpkg --purge "${packages[@]}" >/dev/null
installed=
for f in /usr/bin/tiger160sum /usr/include/tiger160 "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tiger160"; do
    [ ! -e "$f" ] || fail "dpkg --purge left $f"
done
echo "test-host: Debian packages ${packages[*]} $version: lintian clean, hardened, install, hash, consumers, purge: ok"
echo "test-host: 3 passed, 0 failed"
