#!/bin/sh
# tiger160.dll: PE32 for i386, imports only system DLLs, exports GetHash (1)
# and Init (2) and nothing else, and each export is stdcall and realigns the
# stack before any code that could need 16-byte alignment.
#   check_dll.sh OBJDUMP DLL OBJECT...   (OBJECT: the DLL's own object files)
set -eu
objdump=$1 dll=$2
shift 2
fail() { echo "FAIL: $*"; exit 1; }

"$objdump" -f "$dll" | grep -q 'file format pei-i386' || fail "not PE32 i386"
"$objdump" -f "$dll" | grep -q '^architecture: i386' || fail "not i386"

p=$("$objdump" -p "$dll")
imports=$(echo "$p" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort | tr '\n' ' ')
[ "$imports" = "KERNEL32.dll msvcrt.dll " ] || fail "imports: $imports"

echo "$p" | grep -q 'Export Address Table -- Ordinal Base 1' || fail "ordinal base"
entries=$(echo "$p" | grep -c 'Export RVA' || true)
[ "$entries" -eq 2 ] || fail "$entries export entries"
names=$(echo "$p" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr '\n' ' ')
[ "$names" = "GetHash Init " ] || fail "export names: $names"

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
echo "tiger160.dll: PE32 i386; imports $imports; exports $names; stdcall, stack realigned"
