#!/bin/bash
# Runs every test of the project, each stage installing what it needs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/test-native.sh"
"$root/scripts/test-windows.sh"
"$root/scripts/test-host.sh"
"$root/scripts/test-i386.sh"
"$root/scripts/test-robust.sh"
"$root/scripts/test-bench-smoke.sh"
