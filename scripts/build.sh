#!/usr/bin/env bash
# Configures and builds the Release program (only the program: scripts/test.sh
# builds the tests and benchmarks).
# Usage: scripts/build.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" -j "$(nproc)" --target pelmora
echo "Built $(pwd)/$build_dir/pelmora"
