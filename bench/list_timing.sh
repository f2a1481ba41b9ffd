#!/usr/bin/env bash
# Builds and runs the world-list harness (bench/frame_timing/list_timing.cpp) against a Release
# build under a virtual 1280 x 720 screen. The harness fills the saves folder of HOME with three
# very large worlds (some 600 MB); HOME is a throw-away folder unless LIST_TIMING_HOME names one
# to keep them in between runs.
# Usage: bench/list_timing.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source bench/frame_timing/build_harness.bash
out="$build/list_timing"
build_harness bench/frame_timing/list_timing.cpp "$out" "$build"
home=${LIST_TIMING_HOME:-}
if [ -z "$home" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
fi
mkdir -p "$home/.tessarine_v426_clone/saves"
HOME="$home" ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} xvfb-run -a -s "-screen 0 1280x720x24" "$out" "$(cd "$build" && pwd)"
