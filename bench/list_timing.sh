#!/usr/bin/env bash
# Builds and runs the world-list harness (bench/frame_timing/list_timing.cpp) against a Release
# build under a virtual 1280 x 720 screen. The harness fills the saves folder of HOME with three
# very large worlds (about 1.9 GB); HOME is a throw-away folder unless LIST_TIMING_HOME names one
# to keep them in between runs.
# Usage: bench/list_timing.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target tessarine >/dev/null
out="$build/list_timing"
site=$(sed -n 's/^TV_UPDATE_SITE:STRING=//p' "$build/CMakeCache.txt")
g++ -std=c++20 -O2 -ffp-contract=off -DTV_UPDATE_SITE="\"$site\"" -Isrc -isystem /usr/include/stb $(pkg-config --cflags sdl2 epoxy openal) \
  bench/frame_timing/list_timing.cpp -o "$out" \
  "$build/libtv_core.a" "$build/libtv_platform_sdl.a" "$build/libtv_platform.a" \
  $(pkg-config --libs sdl2 epoxy openal alsa libcurl) -lpthread
home=${LIST_TIMING_HOME:-}
if [ -z "$home" ]; then
  home=$(mktemp -d)
  trap 'rm -rf "$home"' EXIT
fi
mkdir -p "$home/.tessarine_v426_clone/saves"
HOME="$home" ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} xvfb-run -a -s "-screen 0 1280x720x24" "$out" "$(cd "$build" && pwd)"
