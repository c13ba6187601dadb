#!/bin/bash
# Checks the hardening of every ELF and PE file under the given files and
# folders: check_hardening.sh [--no-stack-protector NAME]... PATH...
#   ELF: hardening-check (PIE, stack protector, fortified calls, RELRO,
#        immediate binding). A library whose every libc call has a size known
#        only at run time has nothing to fortify; "only unprotected functions"
#        passes there. A file named with --no-stack-protector has no function
#        the stack protector would guard (the caller says why). CET markers
#        are not asked for: Debian's own C start files carry none, so no
#        program linked on Debian has them.
#   PE:  DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA for 64-bit.
# Prints one line per file and fails if any file fails.
set -uo pipefail

unguarded=()
while [ "${1:-}" = --no-stack-protector ]; do unguarded+=("$2"); shift 2; done

failed=0
checked=0
check_elf() {
    local report
    report=$(hardening-check --nocfprotection "$1" 2>&1)
    # Each feature line that says "no" and counts, less the cases above.
    local bad name
    bad=$(grep -E '^ [^:]+: no' <<<"$report" | grep -v '(ignored)$' |
          grep -v 'Fortify Source functions: no, only unprotected functions found!')
    for name in "${unguarded[@]}"; do
        [ "$(basename "$1")" = "$name" ] && bad=$(grep -v 'Stack protected: no' <<<"$bad")
    done
    if [ -n "$bad" ]; then
        echo "FAIL $1:"; echo "$bad"; failed=1
    else
        echo "ok   $1"
    fi
}
check_pe() {
    local header want flag missing=
    header=$(objdump -p "$1" 2>/dev/null) || { echo "FAIL $1: not readable by objdump"; failed=1; return; }
    want=(DYNAMIC_BASE NX_COMPAT)
    grep -q '^Magic.*PE32+' <<<"$header" && want+=(HIGH_ENTROPY_VA)
    for flag in "${want[@]}"; do
        grep -qE "^[[:space:]]+$flag\$" <<<"$header" || missing+=" $flag"
    done
    if [ -n "$missing" ]; then
        echo "FAIL $1: DllCharacteristics lack$missing"; failed=1
    else
        echo "ok   $1 (${want[*]})"
    fi
}

while IFS= read -r -d '' file; do
    case $(head -c 4 "$file" | od -An -tx1 | tr -d ' \n') in
        7f454c46) check_elf "$file" ;;
        4d5a*) check_pe "$file" ;;
        *) continue ;;
    esac
    checked=$((checked + 1))
done < <(find "$@" -type f \( -perm -u+x -o -name '*.so*' -o -name '*.dll' -o -name '*.exe' \) -print0 | sort -z)

[ "$checked" -gt 0 ] || { echo "check_hardening: no ELF or PE file under $*"; exit 1; }
echo "check_hardening: $checked files, $([ $failed -eq 0 ] && echo all hardened || echo some NOT hardened)"
exit $failed
