#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   1. Release build (the benchmarks too, as a compile check): unit tests,
#      start-up process tests and the window, interaction, thermometer and
#      robustness tests of the real program under Xvfb;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build, with clang (it
#      compiles the Eigen solvers with both sanitizers in half the time GCC
#      takes, and a second compiler sees what the first lets pass): the unit
#      tests and the display checks that, with them, reach every line the
#      display checks reach (tests/CMakeLists.txt), so the frame loop and the
#      renderer run under the sanitizers too;
#   3. libFuzzer (clang, with both sanitizers) on the material reader, then
#      on the scene reader, each alone, for PELMORA_FUZZ_SECONDS seconds
#      between them (default 60, half each), seeded from tests/fuzz/corpus
#      and tests/fuzz/scene-corpus.
# Within a pass ctest runs two tests at a time: each display test binary has an
# Xvfb server of its own, and they spend much of their time waiting on the
# program (its exit pause, frames, X round trips). The passes themselves run
# one after another: beside a build, the extreme-time-step test overran its
# budget on a loaded machine. Only the fuzzer, on one core, runs beside the
# sanitizer tests.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
# Each stage's heading says when it began, for seeing where the time goes.
stage() { echo "== $1 ($(date +%T), ${SECONDS} s in)"; }

bash scripts/install-dependencies.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stage "Release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"

stage "Release tests"
ctest --test-dir build --output-on-failure -j "$jobs"

stage "Sanitizer build (address, undefined; clang)"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"

# The sanitizers name the frames of their reports with llvm-symbolizer, the
# one of the clang they were built with; without it every frame is an
# unknown module, the leak suppressions (tests/tools/lsan.supp) match nothing
# and the driver's leaks fail every display check. So it is looked for
# beside that clang, must name a function of the sanitized program, and is
# given to the sanitizers explicitly; else the test command stops here.
stage "Symbolizer for the sanitizer reports"
symbolizer=$(clang -print-prog-name=llvm-symbolizer)
# Every reader below reads its whole input: a writer cut short by SIGPIPE
# would fail the pipeline (pipefail).
main_address=$(nm build-sanitize/pelmora | awk '$3 == "main" && !found { print "0x" $1; found = 1 }')
if [[ "$symbolizer" != /* || ! -x "$symbolizer" || -z "$main_address" ]] ||
    ! "$symbolizer" --obj=build-sanitize/pelmora "$main_address" 2>/dev/null | grep -x "main" >/dev/null; then
    echo "No working llvm-symbolizer for $(clang --version | sed -n 1p) (found: '$symbolizer')." >&2
    echo "The sanitizer reports could not name their frames, so the leak suppressions would match nothing." >&2
    echo "Install it (Debian: llvm-14, which scripts/install-dependencies.sh installs) and run again." >&2
    exit 1
fi
echo "Sanitizer reports symbolized with $symbolizer."
export ASAN_SYMBOLIZER_PATH="$symbolizer"
sanitizer_options="external_symbolizer_path=$symbolizer"

stage "Fuzz build: the material and scene readers, each alone"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target material_fuzzer scene_fuzzer

stage "Fuzzing the material reader, then the scene reader (beside the sanitizer tests; their report follows them)"
mkdir "$work/corpus" "$work/scene-corpus"
cp tests/fuzz/corpus/* "$work/corpus/"
cp tests/fuzz/scene-corpus/* "$work/scene-corpus/"
fuzz_seconds="${PELMORA_FUZZ_SECONDS:-60}"
material_seconds=$(((fuzz_seconds + 1) / 2))
scene_seconds=$((fuzz_seconds - material_seconds > 0 ? fuzz_seconds - material_seconds : 1))
log="$root/build-fuzz/fuzz.log"
scene_log="$root/build-fuzz/scene-fuzz.log"
(cd "$work" && ASAN_OPTIONS="$sanitizer_options" "$root/build-fuzz/material_fuzzer" -max_total_time="$material_seconds" \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/" corpus > "$log" 2>&1 &&
    ASAN_OPTIONS="$sanitizer_options" exec "$root/build-fuzz/scene_fuzzer" -max_total_time="$scene_seconds" \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$root/build-fuzz/scene-" scene-corpus > "$scene_log" 2>&1) &
fuzzer=$!

stage "Sanitizer tests: unit tests and the chosen display checks"
sanitize_status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:$sanitizer_options" \
    UBSAN_OPTIONS="print_stacktrace=1:$sanitizer_options" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" || sanitize_status=$?

fuzz_status=0
wait "$fuzzer" || fuzz_status=$?
stage "Fuzzing the material reader, then the scene reader"
if [ "$fuzz_status" -ne 0 ]; then
    tail -n 60 "$log"
    [ -f "$scene_log" ] && tail -n 60 "$scene_log"
    echo "Fuzzing failed: the crashing input is in build-fuzz/ (crash-*, leak-* or timeout-*; scene-* for the scene reader)."
    exit 1
fi
for fuzz_log in "$log" "$scene_log"; do
    grep -E "^(Done|stat::number_of_executed_units|stat::peak_rss_mb)" "$fuzz_log" || true
done
echo "Fuzzing found no crash."
if [ "$sanitize_status" -ne 0 ]; then
    echo "Sanitizer tests failed."
    exit "$sanitize_status"
fi
