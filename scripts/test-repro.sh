#!/bin/bash
# Reproducible builds: the same sources built in two folders of different
# names and depths give the same bytes for every release artifact: the Linux
# installation (library, plug-in, tool, headers, CMake and pkg-config files,
# man page), the Windows DLL, tool and zip, and the Debian packages. Names the
# first file that differs. Each build runs in its own copy, as a user's would.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/deps.sh native host windows windows64

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "test-repro: FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(tiger160 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# One time for both builds, as a release would take it from its commit.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
export SOURCE_DATE_EPOCH

# Release artifacts of the Windows builds, relative to the source folder.
windows_artifacts=(
    build/windows/bin/tiger160.dll
    build/windows/bin/tiger160sum.exe
    "build/windows/tiger160-$version-win32.zip"
    build/windows64/bin/tiger160.dll
    build/windows64/bin/tiger160sum.exe
    "build/windows64/tiger160-$version-win64.zip"
)

# build SRC OUT: builds the copy at SRC and gathers its artifacts under OUT.
build() {
    local src=$1 out=$2 f
    mkdir -p "$out/deb"
    (
        cd "$src"
        cmake --preset package
        cmake --build --preset package -j "$(nproc)"
        DESTDIR=$out/linux cmake --install build/package
        scripts/package-windows.sh windows
        scripts/package-windows.sh windows64
        # The test suite runs in the packaging stage; here only the bytes count.
        DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b
    ) >"$out.log" 2>&1 || { tail -40 "$out.log"; fail "build in $src failed"; }
    for f in "${windows_artifacts[@]}"; do
        mkdir -p "$out/$(dirname "$f")"
        cp "$src/$f" "$out/$f"
    done
    cp "$(dirname "$src")"/*.deb "$out/deb/"
}

# Both copies first, so that both builds see the same sources.
one=$work/one/tiger160
two=$work/a/much/longer/folder/tiger160-$version
for src in "$one" "$two"; do
    mkdir -p "$src"
    git ls-files -z --cached --others --exclude-standard | tar --null -T - -c | tar -x -C "$src"
done
build "$one" "$work/out-one"
build "$two" "$work/out-two"

# Every file of either build, in name order; the first difference fails.
count=0
while IFS= read -r -d '' name; do
    a=$work/out-one/$name b=$work/out-two/$name
    [ -f "$a" ] || fail "only the second build has $name"
    [ -f "$b" ] || fail "only the first build has $name"
    cmp -s "$a" "$b" || fail "$name differs: $(cmp "$a" "$b" 2>&1 | head -1)"
    count=$((count + 1))
done < <( (cd "$work/out-one" && find . -type f -print0; cd "$work/out-two" && find . -type f -print0) |
          sort -z -u)
[ "$count" -gt 0 ] || fail "no artifacts"
echo "test-repro: $count files identical in both builds:"
(cd "$work/out-one" && find . -type f | sort | sed 's/^/  /')
# The Windows binaries among them ask for address randomisation and DEP.
tests/check_hardening.sh "$work/out-one/build" || fail "unhardened Windows binaries"
echo "test-repro: 1 passed, 0 failed"
