#!/usr/bin/env bash
# Builds the lessons in scenes/ the way a user would: the real program under a
# private Xvfb, driven with xdotool through its keys and mouse only, each
# lesson saved with S and pictured with P. Read it to see how a lesson is
# made, and copy a lesson function to make your own.
#
#   scripts/make-lessons.sh [BUILD_DIR]     (default: build/ of this repository)
#   LESSONS="01 04": build only these (default: every lesson below)
#
# Writes scenes/NN-name.json and docs/lessons/NN-name.png. Needs Xvfb and
# xdotool (Debian: xvfb xdotool) and the swap counter the tests build
# (build/tests/libpelmora_swap_counter.so): every step waits for frames the
# program has presented, never for a fixed time.
#
# The window opens at 455 x 256 pixels and a number key loads a plate of
# 455 x 256 cells of 1 mm, one pixel each, so a pointer position in the window
# is the cell of the same column and row.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
counter="$build/tests/libpelmora_swap_counter.so"
lessons="${LESSONS:-01 02 03 04}"

for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing; on Debian: sudo apt-get install xvfb xdotool" >&2
        exit 2
    fi
done
if [[ ! -x "$build/pelmora" || ! -f "$counter" ]]; then
    echo "Build the program and the tests first (need $build/pelmora and $counter)." >&2
    exit 2
fi

work="$(mktemp -d -t pelmora-lessons.XXXXXX)"
# shellcheck source=lib/program-driver.sh
source "$repo/scripts/lib/program-driver.sh"
trap driver_cleanup EXIT
start_xvfb

# ---- Driving the program ------------------------------------------------

# press KEY N: N presses.
presses() {
    local i
    for ((i = 0; i < $2; ++i)); do press "$1"; done
}
point() {
    xdotool mousemove --window "$window" "$1" "$2"
    wait_frames 2
}
# stroke BUTTON X0 Y0 X1 Y1 [MODIFIER]: a straight drag; the program paints
# every cell within the brush's radius of the segment.
stroke() {
    local button=$1 modifier=${6:-}
    [[ -z "$modifier" ]] || { xdotool keydown "$modifier"; wait_frames 2; }
    point "$2" "$3"
    xdotool mousedown "$button"
    wait_frames 2
    point "$4" "$5"
    xdotool mouseup "$button"
    wait_frames 2
    [[ -z "$modifier" ]] || { xdotool keyup "$modifier"; wait_frames 2; }
}
# Vertical strokes, each from the top row to the bottom one, at the columns
# given: with radius 20, columns 20, 61, 102, ... cover 41 columns each.
columns() {
    local button=$1 modifier=$2 x
    shift 2
    for x in "$@"; do stroke "$button" "$x" 0 "$x" 255 "$modifier"; done
}
# The brush's radius from 2 (the start) to $1.
radius() {
    if (($1 > brush_radius)); then presses bracketright $(($1 - brush_radius)); fi
    if (($1 < brush_radius)); then presses bracketleft $((brush_radius - $1)); fi
    brush_radius=$1
}
# The brush's temperature from 300 K (the start) to $1, 5 K a wheel notch,
# turned with the pointer over the window (the wheel turns the window under
# it).
brush_temperature() {
    local notches=$((($1 - brush_kelvin) / 5)) i
    point 227 128
    for ((i = 0; i < ${notches#-}; ++i)); do
        if ((notches > 0)); then xdotool click 4; else xdotool click 5; fi
        wait_frames 2
    done
    brush_kelvin=$1
}
# The brush's material: M steps through Aluminum, Copper, Stainless steel
# (the shipped tables; a table added to assets/materials/ comes after them).
material() {
    local index
    case "$1" in
    Aluminum) index=0 ;;
    Copper) index=1 ;;
    Steel) index=2 ;;
    esac
    presses m $(((index - brush_material + 3) % 3))
    brush_material=$index
}
pin() {
    point "$1" "$2"
    press k
}

# Starts the program in a scratch directory of its own, paused (Space) before
# anything steps, so that a lesson is saved as built, at t = 0.
start() {
    run="$work/run-$1"
    program_dir="$run"
    program_output="$run/stdout.txt"
    mkdir "$run"
    cp -r "$build/assets" "$run/"
    (cd "$run" && SWAP_COUNTER_FILE="$run/frames" LD_PRELOAD="$counter" OMP_NUM_THREADS=1 exec "$build/pelmora") \
        >"$program_output" 2>&1 &
    program_pid=$!
    find_window
    press space
    brush_radius=2
    brush_kelvin=300
    brush_material=0
}

# Saves the scene (S) as scenes/NAME.json, with the title and the question
# the program shows for 5 s when it opens the lesson:
#   save_scene NAME TITLE QUESTION
# The program has no key to type them in, so they are written into the saved
# file, after its version, as JSON strings.
save_scene() {
    press s
    local file
    file="$(ls "$run"/pelmora-scene-*.json 2>/dev/null | head -n 1 || true)"
    [[ -n "$file" ]] || { echo "No scene was saved:" >&2; cat "$run/stdout.txt" >&2; exit 1; }
    mkdir -p "$repo/scenes"
    python3 - "$file" "$repo/scenes/$1.json" "$2" "$3" <<'PYTHON'
import json, sys
source, target, title, question = sys.argv[1:5]
text = open(source, encoding="utf-8").read()
version = ' "version": 1,\n'
assert version in text, "no version line in " + source
fields = ' "title": %s,\n "question": %s,\n' % (json.dumps(title), json.dumps(question))
open(target, "w", encoding="utf-8").write(text.replace(version, version + fields, 1))
PYTHON
    rm "$file"
    echo "Wrote scenes/$1.json."
}
# Saves the window (P) as docs/lessons/NAME.png.
save_picture() {
    press p
    local file
    file="$(ls "$run"/pelmora-[0-9]*.png 2>/dev/null | head -n 1 || true)"
    [[ -n "$file" ]] || { echo "No picture was saved:" >&2; cat "$run/stdout.txt" >&2; exit 1; }
    mkdir -p "$repo/docs/lessons"
    mv "$file" "$repo/docs/lessons/$1.png"
    echo "Wrote docs/lessons/$1.png."
}
stop() {
    quit_program
}

# Vertical strokes at radius 20 that cover every column.
all_columns=(20 61 102 143 184 225 266 307 348 389 430 434)
# Horizontal strokes at radius 20 that cover every row.
all_rows=(20 61 102 143 184 225 235)

# Every cell free at $1 K: the plate painted at that temperature, then freed
# (Shift), which leaves every edge insulating.
uniform() {
    radius 20
    brush_temperature "$1"
    local y
    for y in "${all_rows[@]}"; do stroke 1 0 "$y" 454 "$y"; done
    for y in "${all_rows[@]}"; do stroke 1 0 "$y" 454 "$y" shift; done
}

# ---- The lessons ----------------------------------------------------------
# Each is built paused, so that it is saved as painted, at t = 0, and opens
# paused: Space starts it. The steady ones are saved at a time step of 1e-4
# (tau = 2.5 s: they settle within a few hundred frames), the transient at
# the default 0.001 (tau = 0.25 s). Their pictures are taken after enough
# frames at that step to show what the README describes.

# The cold cells: columns 0 to 299 fixed at 200 K (right button, radius 20).
cold_block() {
    radius 20
    columns 3 "" 20 61 102 143 184 225 266 279
}

# 01: a composite wall. Every cell free at 250 K (every edge insulating, so
# the field depends on x alone), columns 0 to 199 fixed at 200 K, copper up
# to column 349 (the cold cells too, so that no line marks a change of
# material among them), steel from 350 on, columns 365 to 454 fixed at
# 300 K. Thermometers in the middle of the copper and either side of the
# interface, on rows of their own so that their labels stand apart.
lesson_01() {
    start 01
    press 2
    uniform 250
    columns 3 "" 20 61 102 143 179
    material Steel
    columns 1 ctrl 370 411 434
    material Copper
    columns 1 ctrl 20 61 102 143 184 225 266 307 329
    brush_temperature 300
    columns 1 "" 385 426 434
    pin 274 128
    pin 347 100
    pin 352 156
    press Down
    save_scene 01-composite-wall "A composite wall: copper and stainless steel in series" \
        "Where does the temperature fall most: across 150 mm of copper or 15 mm of steel?"
    press space
    wait_frames 400
    save_picture 01-composite-wall
    stop
}

# 02: a heat spreader. FixedBorder (edges at 200 K) painted steel and fixed
# at 200 K everywhere, then two channels freed, row by row (rows 86 to 114
# and 176 to 204, clear of the text lines at the top), so that they start at
# 200 K; a hot spot of radius 4 at 300 K at the left of each (column 60); the
# upper channel has a copper strip 9 cells wide (rows 96 to 104) from the
# spot to column 440. Thermometers along the strip, 40 mm apart, and one
# beside the bare spot.
lesson_02() {
    start 02
    press 1
    radius 20
    material Steel
    columns 1 ctrl "${all_columns[@]}"
    columns 3 "" "${all_columns[@]}"
    radius 0
    local y
    for y in $(seq 86 114) $(seq 176 204); do stroke 1 1 "$y" 453 "$y" shift; done
    radius 4
    material Copper
    stroke 1 60 100 440 100 ctrl
    stroke 1 60 100 60 100
    stroke 1 60 190 60 190
    pin 100 100
    pin 140 100
    pin 180 100
    pin 100 190
    press Down
    save_scene 02-heat-spreader "A heat spreader: a copper strip in a steel channel" \
        "How far along the strip does the hot spot's heat reach, and how far without the strip?"
    press space
    wait_frames 400
    save_picture 02-heat-spreader
    stop
}

# 03: an insulated edge against a fixed one. Aluminium, every cell free at
# 250 K (every edge insulating), the cold cells up to column 299, a hot line
# at 300 K in columns 375 to 379. Thermometers on either side of it, and on
# the insulated edge.
lesson_03() {
    start 03
    press 2
    uniform 250
    cold_block
    brush_temperature 300
    radius 2
    stroke 1 377 0 377 255
    pin 300 128
    pin 337 128
    pin 416 128
    pin 454 128
    pin 454 0
    press Down
    save_scene 03-insulated-edge "An insulated edge against a fixed one" \
        "Where does the heat of the hot line go: to the fixed cold cells, or to the insulated edge?"
    press space
    wait_frames 400
    save_picture 03-insulated-edge
    stop
}

# 04: a transient. Aluminium at 250 K everywhere, every edge insulating; two
# hot lines at 300 K, one column each, at columns 100 and 300. The middle,
# column 200, is 100 mm from each; so is the left edge from the line at 100.
# The graph and the clock line are on.
lesson_04() {
    start 04
    press 2
    uniform 250
    radius 0
    brush_temperature 300
    stroke 1 100 0 100 255
    stroke 1 300 0 300 255
    pin 200 128
    pin 0 128
    pin 454 128
    press g
    press i
    save_scene 04-halfway-time "How long to halfway" \
        "When does the middle thermometer, 100 mm from both hot lines, reach 275 K?"
    press space
    # The middle is halfway after about 38 s: 152 steps of each sequence.
    wait_frames 304
    save_picture 04-halfway-time
    stop
}

for lesson in $lessons; do
    "lesson_$lesson"
done
