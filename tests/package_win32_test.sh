#!/bin/bash
# The Windows release zip: exactly its four files, README.txt in CRLF,
# checksums that verify, and a tiger160sum.exe that hashes once unpacked,
# and loads the DLL beside it with --plugin.
#   package_win32_test.sh ZIP [WINE]
set -euo pipefail
zip=$(realpath "$1")
wine=${2:-wine}
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cd "$t"
cmake -E tar xf "$zip"
top=$(basename "$zip" .zip)
listing=$(cd "$top" && find . -type f | sort | tr '\n' ' ')
[ "$listing" = "./README.txt ./SHA256SUMS ./tiger160.dll ./tiger160sum.exe " ] || { echo "FAIL: contents: $listing"; exit 1; }
# The README for Windows users, of this zip's kind, with CRLF line ends
# (Notepad before Windows 10 shows LF text as one line).
bits=${top##*-win}
head -1 "$top/README.txt" | tr -d '\r' | grep -q "for $bits-bit Windows$" ||
    { echo "FAIL: README.txt: $(head -1 "$top/README.txt")"; exit 1; }
if LC_ALL=C grep -qv $'\r$' "$top/README.txt"; then echo "FAIL: README.txt: a line without CRLF"; exit 1; fi
(cd "$top" && sha256sum --quiet -c SHA256SUMS) || { echo "FAIL: checksums"; exit 1; }
printf abc >abc
out=$(WINEDEBUG=-all "$wine" "$top/tiger160sum.exe" abc | tr -d '\r')
[ "$out" = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95  abc" ] || { echo "FAIL: unpacked host: $out"; exit 1; }
out=$(WINEDEBUG=-all "$wine" "$top/tiger160sum.exe" --plugin "$top/tiger160.dll" abc | tr -d '\r')
[ "$out" = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95  abc" ] || { echo "FAIL: unpacked DLL: $out"; exit 1; }
echo "$top.zip: contents, checksums, unpacked host and DLL OK"
