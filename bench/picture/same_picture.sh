#!/usr/bin/env bash
# Takes the same fixed scenes with two builds of the game and compares the screenshots pixel by
# pixel: the committed world "Fixed Seed" (seed 1737) seen from several places, by day and by
# night, in the nether, with staged rows of box-model blocks, a circuit, crops and a torch, a
# herd of animals and the crack overlay; looking straight up and straight down, with the eye on
# a chunk border and on a chunk corner (where a view test that dropped a chunk it should keep
# would show), and with the eye inside the ground. The debug text's frame-rate digits are left
# out of the comparison (they count real frames). Runs under its own virtual 1280 x 720 screen.
#
# Not every run of one build gives the same picture: animals spawn at random places from the
# unseeded game-wide random source, and mobs move on real frame time. So each build shoots every
# scene SHOTS times; the report gives the smallest difference between two shots of build A (what
# chance alone changes) and the smallest difference between a shot of A and a shot of B.
#
# Usage: bench/picture/same_picture.sh BUILD_A BUILD_B [OUT_DIR] [MAX_PIXELS] [SHOTS]
#   BUILD_A/B  folders holding a built `tessarine` and its `assets`
#   OUT_DIR    where the screenshots go (default: a temporary folder, removed at the end)
#   MAX_PIXELS differing pixels allowed between A and B per scene (default 0)
#   SHOTS      screenshots per scene and build (default 2)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
a=$(cd "$1" && pwd)
b=$(cd "$2" && pwd)
max=${4:-0}
shots=${5:-2}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=${3:-$work/shots}
mkdir -p "$out"

# name|variables (besides loading the world, which every scene does)
scenes=(
  "spawn|TRV426_FREEZE=1"
  "behind|TRV426_FREEZE=1 TRV426_YAW=215 TRV426_PITCH=5"
  "above|TRV426_OBS=1 TRV426_ALT=24 TRV426_YAW=120 TRV426_PITCH=40"
  "night|TRV426_FREEZE=1 TRV426_TIME=18000 TRV426_YAW=300 TRV426_PITCH=2"
  "shapes|TRV426_FREEZE=1 TRV426_BUILD=1 TRV426_YAW=90 TRV426_PITCH=25"
  "circuit|TRV426_FREEZE=1 TRV426_REDSTONE=1 TRV426_YAW=90 TRV426_PITCH=30"
  "content|TRV426_FREEZE=1 TRV426_CONTENT=1 TRV426_YAW=90 TRV426_PITCH=25"
  "herd|TRV426_FREEZE=1 TRV426_MOBS=pig,cow,sheep,chicken,wolf TRV426_FREEZEMOBS=1 TRV426_YAW=90 TRV426_PITCH=10"
  "crack|TRV426_FREEZE=1 TRV426_CRACK=1 TRV426_YAW=90 TRV426_PITCH=20"
  "nether|TRV426_FREEZE=1 TRV426_DIM=nether TRV426_YAW=60 TRV426_PITCH=10"
  "up|TRV426_FREEZE=1 TRV426_POS=10.5,66.0,12.5 TRV426_YAW=0 TRV426_PITCH=-89"
  "down|TRV426_OBS=1 TRV426_ALT=24 TRV426_YAW=0 TRV426_PITCH=89"
  "border|TRV426_FREEZE=1 TRV426_POS=16.0,68.0,8.5 TRV426_YAW=0 TRV426_PITCH=0"
  "corner|TRV426_FREEZE=1 TRV426_POS=16.0,70.0,16.0 TRV426_YAW=45 TRV426_PITCH=35"
  "inside|TRV426_FREEZE=1 TRV426_POS=8.5,63.0,8.5"
)

# shoot BUILD NAME VARS: one screenshot of the scene with that build.
shoot() {
  local build=$1 name=$2 vars=$3 run="$work/run"
  rm -rf "$run"
  mkdir -p "$run/home/.tessarine_v426_clone/saves" "$run/game"
  cp -r "$repo/tests/e2e/worlds/Fixed_Seed" "$run/home/.tessarine_v426_clone/saves/"
  cp "$build/tessarine" "$run/game/"
  ln -s "$build/assets" "$run/game/assets"
  printf 'help_seen:1\n' >"$run/game/options.txt"
  # shellcheck disable=SC2086
  env HOME="$run/home" ALSOFT_DRIVERS=null TRV426_LOAD="Fixed Seed" $vars TRV426_QUIT_AFTER=4 \
    TRV426_SHOT="$out/$name.$4.png" "$run/game/tessarine" >"$run/stdout" 2>&1 || {
    echo "$name: the game failed"; cat "$run/stdout"; return 1; }
}

# differing FILE1 FILE2: the number of differing pixels outside the frame-rate digits.
differing() {
  python3 "$here/png_diff.py" "$1" "$2" --ignore 190,76,240,94 --max-pixels 999999999 --count
}

status=0
printf '%-8s %12s %12s\n' scene "A vs A" "A vs B"
for scene in "${scenes[@]}"; do
  name=${scene%%|*}
  vars=${scene#*|}
  for i in $(seq 1 "$shots"); do
    shoot "$a" "$name" "$vars" "a$i"
    shoot "$b" "$name" "$vars" "b$i"
  done
  same=-
  across=
  best=
  for i in $(seq 1 "$shots"); do
    for j in $(seq 1 "$shots"); do
      n=$(differing "$out/$name.a$i.png" "$out/$name.b$j.png")
      if [ -z "$across" ] || [ "$n" -lt "$across" ]; then across=$n; best="a$i b$j"; fi
      if [ "$j" -gt "$i" ]; then
        m=$(differing "$out/$name.a$i.png" "$out/$name.a$j.png")
        if [ "$same" = - ] || [ "$m" -lt "$same" ]; then same=$m; fi
      fi
    done
  done
  printf '%-8s %12s %12s   (closest pair: %s)\n' "$name" "$same" "$across" "$best"
  [ "$across" -le "$max" ] || status=1
done
exit $status
