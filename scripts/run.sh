#!/usr/bin/env bash
# Runs Pelmora from a build directory (default: build/ of this repository).
#
#   scripts/run.sh [BUILD_DIR]
#
# The program runs in this repository's folder, where assets/ and scenes/ are:
# O opens the lessons of scenes/, and the pictures (P), scenes (S) and
# thermometer CSVs (E) it saves land in this folder.
#
# With a display, this simply starts the program there.
#
# Without a display, it starts a private Xvfb server, runs Pelmora under it
# for a few seconds, saves a screenshot of its window, quits it with Q and
# prints what the program wrote and its exit code. It exits non-zero when the
# program failed or no screenshot was made. Settings for that mode:
#   PELMORA_SCREENSHOT    where to save the PNG (default ./pelmora-screenshot.png)
#   PELMORA_RUN_SECONDS   how long to let it run before the screenshot (default 5)
#   PELMORA_KEYS          keys to press once the window is up, e.g. "3" or "6 t"
#   PELMORA_STROKES       then strokes to paint, separated by ";", each a button
#                         (1 left: 300, 3 right: 200; "ctrl+1" paints the
#                         material M chose) and the window pixels it is
#                         dragged through, e.g. "1 80 200 160 60; 3 40 40 400 40";
#                         an entry "key K" presses key K in between, e.g.
#                         "key m; ctrl+1 10 80 400 80"
#   PELMORA_PINS          then cells to pin a thermometer on, separated by ";",
#                         each "X Y" in window pixels, e.g. "360 128; 200 100"
#   PELMORA_POINTER       then where to leave the pointer, "X Y" in window pixels
#                         (over the field it shows the probe line)
#   PELMORA_FORCE_XVFB=1  use Xvfb even when a display exists
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"

if [[ ! -x "$build/pelmora" ]]; then
    echo "No Pelmora binary at $build/pelmora: configure and build first, e.g." >&2
    echo "  cmake -S $repo -B $repo/build -DCMAKE_BUILD_TYPE=Release && cmake --build $repo/build -j2" >&2
    exit 2
fi
build="$(cd "$build" && pwd)"

display_usable() {
    [[ -n "${DISPLAY:-}" ]] || return 1
    # Without xdpyinfo we cannot probe: trust DISPLAY.
    command -v xdpyinfo >/dev/null 2>&1 || return 0
    xdpyinfo >/dev/null 2>&1
}

if [[ "${PELMORA_FORCE_XVFB:-0}" != 1 ]] && display_usable; then
    cd "$repo"
    exec "$build/pelmora"
fi

if [[ "${PELMORA_FORCE_XVFB:-0}" == 1 ]]; then
    why="Xvfb requested"
elif [[ -n "${DISPLAY:-}" ]]; then
    why="Display $DISPLAY cannot be opened"
else
    why="No display found"
fi

for tool in Xvfb xdotool import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$why, and $tool is missing (packages: xvfb, xdotool, imagemagick)." >&2
        exit 2
    fi
done

run_seconds="${PELMORA_RUN_SECONDS:-5}"
screenshot="${PELMORA_SCREENSHOT:-pelmora-screenshot.png}"
mkdir -p "$(dirname "$screenshot")"
screenshot="$(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")"
rm -f "$screenshot"

work="$(mktemp -d -t pelmora-run.XXXXXX)"
xvfb_pid=""
program_pid=""
cleanup() {
    if [[ -n "$program_pid" ]] && kill -0 "$program_pid" 2>/dev/null; then
        kill "$program_pid" 2>/dev/null || true
        wait "$program_pid" 2>/dev/null || true
    fi
    if [[ -n "$xvfb_pid" ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to fd 3, so
# parallel runs cannot collide. -noreset: with resets, a client connecting
# just as the last one hangs up is dropped.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
    [[ -s "$work/display" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
if [[ ! -s "$work/display" ]]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi
DISPLAY=":$(tr -d "[:space:]" <"$work/display")"
export DISPLAY

(cd "$repo" && exec "$build/pelmora") >"$work/stdout.txt" 2>"$work/stderr.txt" &
program_pid=$!

window=""
for _ in $(seq 1 300); do
    window="$(xdotool search --name '^Pelmora$' 2>/dev/null | head -n 1 || true)"
    [[ -n "$window" ]] && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done

# Held long enough for a frame to see it even when frames are slow: the
# number keys and Up, Down and T are read from the key state once per frame.
hold_key() {
    xdotool keydown "$1"
    sleep 1
    xdotool keyup "$1"
    sleep 0.5
}

# Button down at the first point, through the others, up at the last; a
# button written "ctrl+N" is dragged with Ctrl held.
paint_stroke() {
    local button=$1 modifier=""
    shift
    if [[ "$button" == ctrl+* ]]; then
        modifier=ctrl
        button="${button#ctrl+}"
    fi
    xdotool mousemove --window "$window" "$1" "$2"
    sleep 0.2
    if [[ -n "$modifier" ]]; then
        xdotool keydown "$modifier"
        sleep 0.2
    fi
    xdotool mousedown "$button"
    sleep 0.2
    shift 2
    while [[ $# -ge 2 ]]; do
        xdotool mousemove --window "$window" "$1" "$2"
        sleep 0.2
        shift 2
    done
    xdotool mouseup "$button"
    sleep 0.2
    if [[ -n "$modifier" ]]; then
        xdotool keyup "$modifier"
        sleep 0.2
    fi
}

if [[ -n "$window" ]]; then
    for key in ${PELMORA_KEYS:-}; do
        hold_key "$key"
    done
    IFS=';' read -r -a strokes <<<"${PELMORA_STROKES:-}"
    for stroke in "${strokes[@]}"; do
        # shellcheck disable=SC2086 # the stroke's words are its arguments
        set -- $stroke
        if [[ "${1:-}" == key ]]; then
            hold_key "$2"
        elif [[ $# -gt 0 ]]; then
            paint_stroke "$@"
        fi
    done
    IFS=';' read -r -a pins <<<"${PELMORA_PINS:-}"
    for pin in "${pins[@]}"; do
        if [[ -n "${pin// /}" ]]; then
            # shellcheck disable=SC2086 # "X Y"
            xdotool mousemove --window "$window" $pin
            sleep 0.2
            hold_key k
        fi
    done
    if [[ -n "${PELMORA_POINTER:-}" ]]; then
        # shellcheck disable=SC2086
        xdotool mousemove --window "$window" ${PELMORA_POINTER}
    fi
    sleep "$run_seconds"
    import -window "$window" "png:$screenshot" 2>"$work/import.log" || true
    hold_key q
fi

# The program pauses one second after its window closes.
status=""
for _ in $(seq 1 150); do
    if ! kill -0 "$program_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if kill -0 "$program_pid" 2>/dev/null; then
    echo "Pelmora did not end after Q; killing it." >&2
    kill "$program_pid" 2>/dev/null || true
fi
set +e
wait "$program_pid"
status=$?
set -e
program_pid=""

echo "--- Pelmora standard output ---"
cat "$work/stdout.txt"
if [[ -s "$work/stderr.txt" ]]; then
    echo "--- Pelmora standard error ---"
    cat "$work/stderr.txt"
fi
echo "--- Pelmora exit code: $status ---"

if [[ -z "$window" ]]; then
    echo "$why: started Pelmora under Xvfb ($DISPLAY), but it never opened its window" \
         "(exit code $status)." >&2
    exit 1
fi
if [[ ! -s "$screenshot" ]]; then
    echo "$why: ran Pelmora under Xvfb for $run_seconds s, but the screenshot failed:" >&2
    cat "$work/import.log" >&2
    exit 1
fi
if [[ "$status" -ne 0 ]]; then
    echo "$why: ran Pelmora under Xvfb for $run_seconds s and saved a screenshot to $screenshot," \
         "but the program ended with exit code $status." >&2
    exit 1
fi
echo "$why: ran Pelmora under Xvfb for $run_seconds s, saved a screenshot to $screenshot, then quit it with Q."
