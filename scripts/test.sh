#!/bin/bash
# Runs every test of the project, each stage installing what it needs.
# Every stage runs even when an earlier one fails; the exit status is 1 if any failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
stages=(native windows windows64 host repro i386 cross robust bench-smoke)
passed=0
failed=()
for stage in "${stages[@]}"; do
    echo "=== stage: $stage"
    if "$root/scripts/test-$stage.sh"; then
        passed=$((passed + 1))
    else
        echo "=== stage $stage FAILED"
        failed+=("$stage")
    fi
done
[ ${#failed[@]} -gt 0 ] && echo "failed stages: ${failed[*]}"
echo "stages: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
