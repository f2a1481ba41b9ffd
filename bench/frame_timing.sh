#!/usr/bin/env bash
# Builds and runs the frame-timing harness (bench/frame_timing/) against a Release build under a
# virtual 1280 x 720 screen, with a throw-away HOME that holds the committed world "Fixed Seed".
# The harness is compiled against the build's own source tree (the one its CMake cache names),
# so an older build can be timed with today's harness.
#
# Usage: bench/frame_timing.sh [BUILD] [ROUNDS] [FRAMES] [--vs BUILD_B]
#   BUILD   a configured Release build folder (default: build)
#   ROUNDS  rounds of every scene (default 3), each in a process of its own
#   FRAMES  frames per scene (default 600; flying takes twice as many)
#   --vs    a second build timed in the same session: the runs alternate A B A B ..., so a
#           busy moment of the machine touches both alike, and the report gives, per scene, the
#           medians over the rounds of each build and the median of the per-round ratios A/B.
#           BUILD_B is used as it stands (only BUILD is brought up to date).
# The raw lines of every run are kept in BUILD/frame_timing.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(pwd)/bench/frame_timing
a=build rounds=3 frames=600 b=
pos=0
while [ $# -gt 0 ]; do
  case "$1" in
    --vs) b=$2; shift 2 ;;
    *) case $pos in 0) a=$1 ;; 1) rounds=$1 ;; 2) frames=$1 ;; esac; pos=$((pos + 1)); shift ;;
  esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# harness BUILD OUT: compiles the harness against BUILD and the tree it was configured from.
harness() {
  local build=$1 out=$2 src site
  src=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  site=$(sed -n 's/^TV_UPDATE_SITE:STRING=//p' "$build/CMakeCache.txt")
  [ "$build" != "$a" ] || cmake --build "$build" --target tessarine tv_core tv_platform_sdl tv_platform >/dev/null
  g++ -std=c++20 -O2 -ffp-contract=off -DTV_UPDATE_SITE="\"$site\"" -I"$src/src" -isystem /usr/include/stb \
    $(pkg-config --cflags sdl2 epoxy openal) "$bench/frame_timing.cpp" -o "$out" \
    "$build/libtv_core.a" "$build/libtv_platform_sdl.a" "$build/libtv_platform.a" \
    $(pkg-config --libs sdl2 epoxy openal alsa libcurl) -lpthread
}

# run BUILD HARNESS: one round in a fresh HOME; the summary lines go to stdout.
run() {
  local build=$1 exe=$2 home
  home=$(mktemp -d -p "$work")
  mkdir -p "$home/.tessarine_v426_clone/saves"
  cp -r tests/e2e/worlds/Fixed_Seed "$home/.tessarine_v426_clone/saves/"
  HOME="$home" ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} xvfb-run -a -s "-screen 0 1280x720x24" \
    "$exe" "$(cd "$build" && pwd)" 1 "$frames"
  rm -rf "$home"
}

harness "$a" "$work/a"
[ -z "$b" ] || harness "$b" "$work/b"
log=$a/frame_timing.log
: >"$log"
for r in $(seq 1 "$rounds"); do
  run "$a" "$work/a" | sed "s/^/A\t$r\t/" | tee -a "$log" | cut -f1-5,7-12 >&2
  [ -z "$b" ] || run "$b" "$work/b" | sed "s/^/B\t$r\t/" | tee -a "$log" | cut -f1-5,7-12 >&2
done
python3 "$bench/summary.py" "$log" "$a" "${b:-}"
