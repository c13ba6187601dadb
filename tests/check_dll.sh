#!/bin/sh
# tiger160.dll: PE32 for i386 or PE32+ for x86-64, imports only system DLLs,
# exports GetHash (1) and Init (2) and nothing else, is relocatable with a
# non-executable stack and data (and, 64-bit, takes addresses anywhere); on
# i386 each export is stdcall and realigns the stack before any code that
# could need 16-byte alignment.
#   check_dll.sh OBJDUMP DLL OBJECT...   (OBJECT: the DLL's own object files)
set -eu
objdump=$1 dll=$2
shift 2
fail() { echo "FAIL: $*"; exit 1; }

f=$("$objdump" -f "$dll")
p=$("$objdump" -p "$dll")
if echo "$f" | grep -q 'file format pei-i386'; then
    kind="PE32 i386" flags="DYNAMIC_BASE NX_COMPAT"
    echo "$f" | grep -q '^architecture: i386,' || fail "not i386"
    echo "$p" | grep -q '^Magic[[:space:]]*010b' || fail "not PE32"
elif echo "$f" | grep -q 'file format pei-x86-64'; then
    kind="PE32+ x86-64" flags="HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT"
    echo "$f" | grep -q '^architecture: i386:x86-64,' || fail "not x86-64"
    echo "$p" | grep -q '^Magic[[:space:]]*020b' || fail "not PE32+"
else
    fail "neither PE32 i386 nor PE32+ x86-64"
fi
for flag in $flags; do
    echo "$p" | sed -n '/^DllCharacteristics/,/^[A-Z]/p' | grep -qx "[[:space:]]*$flag" || fail "no $flag"
done

imports=$(echo "$p" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports: $imports"

echo "$p" | grep -q 'Export Address Table -- Ordinal Base 1' || fail "ordinal base"
entries=$(echo "$p" | grep -c 'Export RVA' || true)
[ "$entries" -eq 2 ] || fail "$entries export entries"
names=$(echo "$p" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')
[ "$names" = "GetHash Init " ] || fail "export names: $names"

if [ "$kind" = "PE32+ x86-64" ]; then
    # One calling convention, and the caller keeps the stack aligned.
    echo "tiger160.dll: $kind; $flags; imports $imports; exports $names"
    exit 0
fi

# The exports' code, from the object that defines them.
for fn in '_Init@8 8' '_GetHash@12 c'; do
    sym=${fn% *} pop=${fn#* }
    code=""
    for obj in "$@"; do
        case $obj in *.obj|*.o) ;; *) continue ;; esac
        code=$("$objdump" -d --no-show-raw-insn --disassemble="$sym" "$obj" | sed -n "/<$sym>:/,\$p")
        [ -n "$code" ] && break
    done
    [ -n "$code" ] || fail "$sym not found in $*"
    rets=$(echo "$code" | grep -cE '[[:space:]]ret' || true)
    stdrets=$(echo "$code" | grep -cE "[[:space:]]ret[[:space:]]+\\\$0x$pop\$" || true)
    [ "$rets" -gt 0 ] && [ "$rets" -eq "$stdrets" ] || fail "$sym does not return with ret \$0x$pop"
    if ! echo "$code" | grep -qE 'and[[:space:]]+\$0xfffffff0,%esp'; then
        # Without realignment only a leaf that uses no SSE register is safe.
        echo "$code" | grep -qE '[[:space:]]call|%xmm' && fail "$sym calls out without realigning the stack"
    fi
done
echo "tiger160.dll: $kind; $flags; imports $imports; exports $names; stdcall, stack realigned"
