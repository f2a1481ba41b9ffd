#!/usr/bin/env bash
# Builds and runs the fill-timing harness (bench/frame_timing/fill_timing.cpp) against a Release
# build under a virtual 1280 x 720 screen, with a throw-away HOME: a creative world filled by /fill
# commands up to TARGET changed cells (7,000,000 by default), against a new one: the cost of a
# fill, frames that take an autosave and the others, peak memory, Save and Quit, and the cells that
# come back when it is opened again.
# Usage: bench/fill_timing.sh [build-dir] [rounds] [target]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
target=${3:-}
source bench/frame_timing/build_harness.bash
out="$build/fill_timing"
build_harness bench/frame_timing/fill_timing.cpp "$out" "$build"
run_in_window "$out" "$build" "" "$rounds" $target
