#!/bin/bash
# Runs BM_WindowSizes one grid per process, so that each process's peak
# resident memory is that grid's, and prints the table of the four grids.
#   bench/window-sizes.sh BENCHMARK_BINARY OUTPUT_DIRECTORY [REPETITIONS]
set -euo pipefail
binary=$1
out=$2
repetitions=${3:-5}
mkdir -p "$out"
uptime | tee "$out/uptime-before.txt"
for columns in 455 640 853 1280; do
    "$binary" --benchmark_filter="BM_WindowSizes/cols:$columns/" \
        --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
        --benchmark_out="$out/cols-$columns.json" --benchmark_out_format=json >/dev/null
done
uptime | tee "$out/uptime-after.txt"
python3 "$(dirname "$0")/window-sizes-table.py" "$out"
