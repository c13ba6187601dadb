#!/bin/sh
# The plug-in exports Init and GetHash as functions, and no other symbol.
set -eu
lib=$1
defined=$(nm -D --defined-only "$lib" | awk '{print $2 " " $3}' | sort)
expected=$(printf 'T GetHash\nT Init\n')
if [ "$defined" != "$expected" ]; then
    echo "unexpected dynamic symbols in $lib:"; echo "$defined"; exit 1
fi
echo "exports: $(echo "$defined" | tr '\n' ' ')"
