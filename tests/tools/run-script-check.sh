#!/usr/bin/env bash
# The README's run command, as a user runs it from this folder: under its own
# Xvfb, O opens the first lesson of scenes/, and the program ends with 0.
# Usage: run-script-check.sh BUILD_DIR SCRATCH_DIR
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mkdir -p "$2"
output="$2/run-script-output.txt"
status=0
PELMORA_FORCE_XVFB=1 PELMORA_KEYS=o PELMORA_RUN_SECONDS=1 PELMORA_SCREENSHOT="$2/run-script.png" \
    bash "$repo/scripts/run.sh" "$1" >"$output" 2>&1 || status=$?
cat "$output"
if [[ "$status" -ne 0 ]]; then
    echo "scripts/run.sh ended with $status" >&2
    exit 1
fi
if ! grep -qx "Opened the scene scenes/01-composite-wall.json." "$output"; then
    echo "O did not open scenes/01-composite-wall.json in the program scripts/run.sh started" >&2
    exit 1
fi
