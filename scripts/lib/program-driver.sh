# Drives the real program under a private Xvfb with xdotool, waiting for the
# frames it has presented (counted by the preloaded swap counter), never for
# a fixed time. Sourced by the scripts that make pictures and lessons.
#
# The caller sets `work` (a scratch directory, removed on exit) and, once the
# program runs, `program_pid`, `program_dir` (its working directory, where
# the swap counter writes `frames`) and `program_output` (its console).

xvfb_pid=""
program_pid=""

driver_cleanup() {
    for pid in "$program_pid" "$xvfb_pid"; do
        if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$work"
}

# The server picks a free display number itself and writes it to fd 3.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [[ -s "$work/display" ]] && break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || { echo "Xvfb did not start." >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
}

presented() {
    local count=""
    [[ -s "$program_dir/frames" ]] && count="$(sed -n 's/^frames=0*\([0-9][0-9]*\).*/\1/p' "$program_dir/frames")"
    echo "${count:-0}"
}
# Waits until at least $1 more frames than now have been presented.
wait_frames() {
    local target=$(($(presented) + $1))
    while (($(presented) < target)); do
        kill -0 "$program_pid" 2>/dev/null || { echo "The program ended early:" >&2; cat "$program_output" >&2; exit 1; }
        sleep 0.02
    done
}
# A key press: down for two frames (so a whole frame sees it), up for two.
press() {
    xdotool keydown "$1"
    wait_frames 2
    xdotool keyup "$1"
    wait_frames 2
}
# Sets `window` to the program's window once it is open, then waits for two
# frames.
find_window() {
    window=""
    for _ in $(seq 1 300); do
        window="$(xdotool search --name '^Pelmora$' 2>/dev/null | head -n 1 || true)"
        [[ -n "$window" ]] && break
        sleep 0.1
    done
    [[ -n "$window" ]] || { echo "No Pelmora window." >&2; cat "$program_output" >&2; exit 1; }
    wait_frames 2
}
# Q ends the program within the frame that sees it.
quit_program() {
    xdotool keydown q
    wait "$program_pid" || true
    program_pid=""
    xdotool keyup q
}
