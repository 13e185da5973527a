#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. Release build: unit tests, start-up process tests and the window and
#      robustness tests of the real program under Xvfb;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build: the unit tests,
#      the start-up and window tests and the tiny-window robustness test, so
#      the frame loop and the renderer run under the sanitizers too;
#   3. libFuzzer (clang, with both sanitizers) on the material reader for
#      PELMORA_FUZZ_SECONDS seconds (default 60), seeded from tests/fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

bash scripts/install-dependencies.sh

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Sanitizer build (address, undefined): unit, start-up, window and tiny-window tests"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== Fuzzing the material reader"
CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target material_fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
cp tests/fuzz/corpus/* "$work/corpus/"
log="$root/build-fuzz/fuzz.log"
if ! (cd "$work" && "$root/build-fuzz/material_fuzzer" -max_total_time="${PELMORA_FUZZ_SECONDS:-60}" \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/" corpus > "$log" 2>&1); then
    tail -n 60 "$log"
    echo "Fuzzing failed: the crashing input is in build-fuzz/ (crash-*, leak-* or timeout-*)."
    exit 1
fi
grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$log" || true
echo "Fuzzing found no crash."
