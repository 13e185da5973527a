#!/usr/bin/env bash
# Plots FixedBorder's cooling at the plate's centre against the heat equation:
# docs/cooling.png. Runs the real program under a private Xvfb, loads
# FixedBorder (key 1), pins a thermometer on the centre cell (pointer + K),
# lets a known number of frames pass (counted by the preloaded swap counter),
# exports the readings (E), and draws the reading minus 200 K against the
# export's simulated time on a log scale, beside the lowest mode of a plate
# whose edges are held at 200 K:
#   (T - 200) = A exp(-alpha pi^2 (1/W^2 + 1/H^2) t),
# W and H the distances between the centres of opposite edge cells (454 and
# 255 cells of 1 mm), alpha = k / (1000 rho c) of aluminium at 200 K (237
# W/(m K), 798 J/(kg K), 2.718 g/cm3: the field ends there). Only A is fitted,
# over the readings after SETTLE_SECONDS, once the higher modes have died.
#
#   scripts/plot-cooling.sh [BUILD_DIR]     (default: build/ of this repository)
#   FRAMES=1600 (frames after the pin; at the default step, 0.25 s each per
#   interleaved sequence) SETTLE_SECONDS=60
#   CSV=path: plot that export instead of running the program
#   KEEP_CSV=path: keep a copy of the program's export there
#
# Needs Xvfb, xdotool, gnuplot (Debian: xvfb xdotool gnuplot-nox) and the
# swap counter the tests build (build/tests/libpelmora_swap_counter.so).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$repo/build}" && pwd)"
frames="${FRAMES:-1600}"
settle="${SETTLE_SECONDS:-60}"
output="$repo/docs/cooling.png"
counter="$build/tests/libpelmora_swap_counter.so"

tools="gnuplot awk"
[[ -n "${CSV:-}" ]] || tools+=" Xvfb xdotool"
for tool in $tools; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is missing; on Debian: sudo apt-get install xvfb xdotool gnuplot-nox" >&2
        exit 2
    fi
done
if [[ -z "${CSV:-}" && ( ! -x "$build/pelmora" || ! -f "$counter" ) ]]; then
    echo "Build the program and the tests first (need $build/pelmora and $counter)." >&2
    exit 2
fi

work="$(mktemp -d -t pelmora-cooling.XXXXXX)"
# shellcheck source=lib/program-driver.sh
source "$repo/scripts/lib/program-driver.sh"
trap driver_cleanup EXIT

run_program() {
start_xvfb

# The program writes its export into its working directory: a copy of the
# build's assets in a scratch directory keeps the build clean.
program_dir="$work/run"
program_output="$work/stdout.txt"
mkdir "$program_dir"
cp -r "$build/assets" "$program_dir/"
(cd "$program_dir" && SWAP_COUNTER_FILE="$program_dir/frames" LD_PRELOAD="$counter" exec "$build/pelmora") \
    >"$program_output" 2>&1 &
program_pid=$!
find_window

# The window opens at 455 x 256 pixels, one cell each: the centre cell is
# (227, 128). The thermometer is pinned in the frame after the load, so its
# first reading is the load's second frame.
press 1
xdotool mousemove --window "$window" 227 128
wait_frames 2
press k
wait_frames "$frames"
press e
quit_program

csv="$(ls "$work"/run/pelmora-thermometers-*.csv 2>/dev/null | head -n 1 || true)"
[[ -n "$csv" ]] || { echo "No export was written:" >&2; cat "$work/stdout.txt" >&2; exit 1; }
cp "$csv" "$work/readings.csv"
    [[ -z "${KEEP_CSV:-}" ]] || cp "$csv" "$KEEP_CSV"

}

if [[ -n "${CSV:-}" ]]; then
    cp "$CSV" "$work/readings.csv"
else
    run_program
fi

# The columns by name: the simulated time "t [s]" and the first thermometer,
# "T1 (...) [K]".
read -r tcol ycol < <(awk -F, '/^#/ { next } {
    for (i = 1; i <= NF; ++i) { if ($i == "t [s]") t = i; if ($i ~ /^T1 / && y == 0) y = i }
    print t + 0, y + 0; exit }' "$work/readings.csv")
if ((tcol == 0 || ycol == 0)); then
    echo "The export has no \"t [s]\" or T1 column:" >&2
    grep -v '^#' "$work/readings.csv" | head -n 1 >&2
    exit 1
fi

rate="$(awk 'BEGIN { pi = 3.14159265358979; alpha = 237 / (1000 * 2.718 * 798)
                     printf "%.9g", alpha * pi * pi * (1 / 0.454^2 + 1 / 0.255^2) }')"
# ln A = the mean of ln(T - 200) + rate t over the settled readings.
amplitude="$(awk -F, -v t="$tcol" -v y="$ycol" -v r="$rate" -v s="$settle" '
    /^#/ || NR == 1 { next }
    $t + 0 >= s && $y - 200 > 0 { sum += log($y - 200) + r * $t; n++ }
    END { if (n == 0) exit 1; printf "%.9g", exp(sum / n) }' "$work/readings.csv")" || {
    echo "No readings after ${settle} s: raise FRAMES." >&2
    exit 1
}
awk -F, -v t="$tcol" -v y="$ycol" '/^#/ || NR == 1 { next } $y - 200 > 0 { print $t, $y - 200 }' \
    "$work/readings.csv" >"$work/points.dat"
last="$(tail -n 1 "$work/points.dat" | cut -d' ' -f1)"
echo "lowest mode: rate $rate /s (time constant $(awk -v r="$rate" 'BEGIN { printf "%.1f", 1 / r }') s), A = $amplitude K; readings up to t = $last s"

mkdir -p "$(dirname "$output")"
gnuplot <<GNUPLOT
set terminal pngcairo size 720,450 font ",10"
set output "$output"
set logscale y
set xlabel "simulated time t [s]"
set ylabel "T - 200 K at the centre [K]"
set title "FixedBorder, 1 mm cells, time step 0.001 (tau = 0.25 s): centre against the lowest mode"
set key top right
set grid
plot "$work/points.dat" using 1:2 with points pt 7 ps 0.3 title "thermometer T1 (227 128), exported", \
     $amplitude * exp(-$rate * x) with lines lw 2 title sprintf("%.1f K exp(-t / %.1f s)", $amplitude, 1 / $rate)
GNUPLOT
echo "Wrote $output."
