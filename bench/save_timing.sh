#!/usr/bin/env bash
# Builds and runs the save-timing harness (bench/frame_timing/save_timing.cpp) against a Release
# build under a virtual 1280 x 720 screen, with a throw-away HOME that holds the committed world
# "Fixed Seed", whose edits file the harness replaces by one at the cap of edited cells (or CELLS):
# click to first frame, peak memory, autosave frames, Save and Quit, the title's memory.
# Usage: bench/save_timing.sh [build-dir] [rounds] [cells]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
cells=${3:-}
source bench/frame_timing/build_harness.bash
out="$build/save_timing"
build_harness bench/frame_timing/save_timing.cpp "$out" "$build"
run_in_window "$out" "$build" tests/e2e/worlds/Fixed_Seed "$rounds" $cells
