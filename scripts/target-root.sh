#!/bin/bash
# Unpacks Debian's libgcrypt for other architectures (the oracle tests of the
# cross builds link it): target-root.sh ARCH...  (Debian names: arm64 s390x),
# each into build/target-root/<qemu name>, once.
#
# apt-get runs on package lists of its own, so the machine's dpkg and apt
# configuration stay as they are. Installing them as foreign-architecture
# packages does not work: libgcrypt20-dev cannot be installed for two
# architectures at once, and libc6 must be the same version for all of them,
# which the archive does not always offer (no s390x in the security archive).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=$root/build/target-root
packages=(libgcrypt20 libgcrypt20-dev libgpg-error0 libgpg-error-dev)

wanted=()
for arch in "$@"; do
    case $arch in
        arm64) name=aarch64 ;;
        s390x) name=s390x ;;
        *) echo "target-root.sh: unknown architecture '$arch'" >&2; exit 2 ;;
    esac
    [ -e "$base/$name/.done" ] || wanted+=("$arch")
done
[ ${#wanted[@]} -eq 0 ] && exit 0

apt=$base/apt
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/debs"
options=(-o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
         -o Acquire::Languages=none -o APT::Sandbox::User=root)
for arch in "${wanted[@]}"; do options+=(-o APT::Architectures::="$arch"); done
apt-get "${options[@]}" update -q >/dev/null
for arch in "${wanted[@]}"; do
    case $arch in arm64) name=aarch64 ;; s390x) name=s390x ;; esac
    rm -rf "${apt:?}/debs/$arch" "${base:?}/$name"
    mkdir -p "$apt/debs/$arch" "$base/$name"
    (cd "$apt/debs/$arch" && apt-get "${options[@]}" download -q "${packages[@]/%/:$arch}" >/dev/null)
    for deb in "$apt/debs/$arch"/*.deb; do dpkg-deb -x "$deb" "$base/$name"; done
    touch "$base/$name/.done"
done
