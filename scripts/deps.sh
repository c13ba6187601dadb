#!/bin/bash
# Installs the Debian packages a job needs: deps.sh GROUP...  (idempotent)
set -euo pipefail

packages=()
for group in "$@"; do
    case $group in
        # time: /usr/bin/time, for the peak memory of a deep walk in the host
        # tests; strace: the system calls a file costs; python3 and jq read the
        # --json output back; git's check-ignore is the oracle of --exclude.
        # rapidjson-dev (headers only) reads JSON Lines
        # lists in every build of the tool, cross builds included.
        native) packages+=(build-essential cmake libgtest-dev libgmock-dev libgcrypt20-dev rapidjson-dev binutils
                           time strace python3 jq git) ;;
        windows) packages+=(cmake googletest rapidjson-dev g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine
                            wine32:i386 zip) ;;
        windows64) packages+=(cmake googletest rapidjson-dev g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                              wine wine64 zip) ;;
        # debhelper and the test suite's build dependencies for the Debian
        # packages, lintian, devscripts for hardening-check.
        host) packages+=(build-essential cmake dpkg-dev pkg-config debhelper lintian devscripts
                         libgtest-dev libgmock-dev libgcrypt20-dev rapidjson-dev) ;;
        i386) packages+=(build-essential cmake g++-i686-linux-gnu googletest rapidjson-dev time) ;;
        # No foreign architectures: the cross builds' libgcrypt comes from
        # scripts/target-root.sh.
        cross) packages+=(build-essential cmake googletest libgcrypt20-dev rapidjson-dev g++-aarch64-linux-gnu
                          g++-s390x-linux-gnu qemu-user time python3 jq) ;;
        # Sanitizer runtimes come with g++; clang and its runtime for libFuzzer
        # (the i686 cross compiler's libraries for the 32-bit fuzzing build).
        robust) packages+=(clang libclang-rt-14-dev g++-i686-linux-gnu rapidjson-dev valgrind util-linux) ;;
        bench) packages+=(libbenchmark-dev libgcrypt20 libgcrypt20:i386 librhash-dev librhash-dev:i386 rhash
                          libcrypto++-dev libcrypto++-dev:i386 libbotan-2-dev gnuplot-nox time) ;;
        *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
    esac
done

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "deps.sh: need root to install: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# 32-bit packages (wine32:i386) need the i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
apt-get -o DPkg::Lock::Timeout=900 update -q
apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${missing[@]}"
