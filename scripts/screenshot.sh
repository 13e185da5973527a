#!/usr/bin/env bash
# Makes the README's pictures from the real program, each under a private Xvfb:
#   docs/screenshot.png    the hot block (key 3) after 3 seconds of spreading;
#   docs/painted-plate.png FixedBorder with a hot zigzag and a cold line
#                          painted in, the legend (L) on, and the pointer inside
#                          the zigzag, so the probe line shows;
#   docs/materials.png     FixedLeftEdge, its upper half painted copper, its
#                          lower half stainless steel, then its left edge
#                          painted hot; 5 seconds later, with the pointer on
#                          the copper.
#
#   scripts/screenshot.sh [BUILD_DIR]     (default: build/ of this repository)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"

check_size() {
    local size
    size="$(identify -format '%wx%h' "$1")"
    if [[ "$size" != 455x256 ]]; then
        echo "$1 is $size, expected the window's 455x256." >&2
        exit 1
    fi
    echo "Wrote $1 ($size)."
}

PELMORA_FORCE_XVFB=1 PELMORA_KEYS=3 PELMORA_RUN_SECONDS=3 PELMORA_SCREENSHOT="$repo/docs/screenshot.png" \
    "$repo/scripts/run.sh" "$build"
check_size "$repo/docs/screenshot.png"

PELMORA_FORCE_XVFB=1 PELMORA_KEYS=l PELMORA_RUN_SECONDS=2 \
    PELMORA_STROKES="1 60 200 140 70 220 200 300 70 380 200; 3 60 236 380 236" \
    PELMORA_POINTER="140 150" PELMORA_SCREENSHOT="$repo/docs/painted-plate.png" \
    "$repo/scripts/run.sh" "$build"
check_size "$repo/docs/painted-plate.png"

PELMORA_FORCE_XVFB=1 PELMORA_KEYS="3 g" PELMORA_RUN_SECONDS=10 \
    PELMORA_PINS="360 128; 420 40; 200 100" PELMORA_POINTER="5000 5000" \
    PELMORA_SCREENSHOT="$repo/docs/thermometers.png" \
    "$repo/scripts/run.sh" "$build"
check_size "$repo/docs/thermometers.png"

# A zigzag of Ctrl + left drag over window rows $1 to $2, 4 pixels apart.
material_zigzag() {
    local y points="ctrl+1"
    for ((y = $1; y <= $2; y += 8)); do
        points+=" 2 $y 452 $y 452 $((y + 4)) 2 $((y + 4))"
    done
    echo "$points"
}

PELMORA_FORCE_XVFB=1 PELMORA_KEYS=2 PELMORA_RUN_SECONDS=5 \
    PELMORA_STROKES="key m; $(material_zigzag 2 122); key m; $(material_zigzag 130 250); 1 1 2 1 128 1 253" \
    PELMORA_POINTER="150 64" PELMORA_SCREENSHOT="$repo/docs/materials.png" \
    "$repo/scripts/run.sh" "$build"
check_size "$repo/docs/materials.png"
