#!/usr/bin/env bash
# Makes docs/screenshot.png from the real program: under a private Xvfb,
# loads the hot block (key 3), lets it spread for 3 seconds and captures the
# window.
#
#   scripts/screenshot.sh [BUILD_DIR]     (default: build/ of this repository)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
output="$repo/docs/screenshot.png"

PELMORA_FORCE_XVFB=1 PELMORA_KEYS=3 PELMORA_RUN_SECONDS=3 PELMORA_SCREENSHOT="$output" \
    "$repo/scripts/run.sh" "${1:-$repo/build}"

size="$(identify -format '%wx%h' "$output")"
if [[ "$size" != 455x256 ]]; then
    echo "$output is $size, expected the window's 455x256." >&2
    exit 1
fi
echo "Wrote $output ($size)."
