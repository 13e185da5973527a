#!/usr/bin/env bash
# Long soak of the real program under Xvfb: random presses of its own keys
# (digits, Up, Down, T; never Q until the end) and window resizes, then Q.
# Fails on a crash, a non-zero exit, a frame that never comes, resident memory
# growth beyond a bound after the first minute, or a standard-output line the
# program should not write in such a run.
#
# Frames are counted outside the program: a small preloaded library
# (tests/tools/swap_counter.c, built with the tests as the CMake target
# pelmora_swap_counter) counts glXSwapBuffers calls and the longest gap
# between two. Memory: VmRSS and VmHWM sampled twice a second,
# and VmRSS at a checkpoint each minute, always in the same state (window
# 1366 x 768, key 1 pressed, 20 frames run); the first checkpoint comes after
# the largest grid has been shown, and the last may exceed it by at most
# --growth-limit-mib (32). Results: summary.json and memory.csv in the work
# directory.
#
# Usage: tests/tools/soak.sh [--build DIR] [--minutes N] [--work DIR] [--seed N]
#                        [--growth-limit-mib N] [--hang-seconds N]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$root/build"
minutes=10
work=""
extra=()

while [[ $# -gt 0 ]]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --minutes) minutes="$2"; shift 2 ;;
        --work) work="$2"; shift 2 ;;
        --seed|--growth-limit-mib|--hang-seconds) extra+=("$1" "$2"); shift 2 ;;
        -h|--help) sed -n '2,19p' "$0"; exit 0 ;;
        *) echo "soak.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

build="$(cd "$build" && pwd)"
if [[ ! -x "$build/pelmora" || ! -f "$build/tests/libpelmora_swap_counter.so" ]]; then
    echo "soak.sh: build the targets pelmora and pelmora_swap_counter in $build first" >&2
    exit 2
fi
for tool in xvfb-run xdotool python3; do
    command -v "$tool" >/dev/null || { echo "soak.sh: $tool is needed" >&2; exit 2; }
done

if [[ -z "$work" ]]; then
    work="$(mktemp -d /tmp/pelmora-soak-XXXXXX)"
fi
mkdir -p "$work"

# A sanitizer build keeps freed blocks in quarantine (256 MiB by default) and
# keeps the pages of every block size it has used, which would read as growth
# as grids of new sizes come and go: a small quarantine and regular release of
# free pages keep the memory figures meaningful while still catching use
# after free.
if grep -q '^PELMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    export ASAN_OPTIONS="quarantine_size_mb=16:allocator_release_to_os_interval_ms=500:${ASAN_OPTIONS:-}"
    # Once a window has been open the leak checker reports two small blocks
    # with no frame in the program; a leak report must not set the exit code.
    # The driver judges the report instead: a frame in the project fails.
    export LSAN_OPTIONS="exitcode=0:${LSAN_OPTIONS:-}"
fi

echo "soak.sh: build $build, $minutes min, results in $work"
# Start the search for a free display at a random number: other runs on the
# machine start their own servers from :99 on, and two at once can collide.
exec xvfb-run -a -n $((200 + RANDOM % 700)) -s "-screen 0 1920x1200x24" \
    python3 "$here/soak_driver.py" --binary "$build/pelmora" --assets "$root/assets" \
    --shim "$build/tests/libpelmora_swap_counter.so" --minutes "$minutes" --work "$work" "${extra[@]}"
