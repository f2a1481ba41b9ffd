#!/usr/bin/env bash
# The committed world set to night, the frozen view looking a little upward along +x: the clock
# line reports the night sky and light, the upper part of the picture is the dark night sky
# (a few stars aside), and the ground below it is drawn, dimmed, rather than left as sky.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
run_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=-10 TRV426_TIME=18000 \
  TRV426_QUIT_AFTER=2 TRV426_SHOT="$WORK/night.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
daynight=$(line_of DAYNIGHT)
[[ "$daynight" =~ ^DAYNIGHT\ time=180[0-9][0-9]\ sky=\(8,\ 10,\ 28\)\ daylight=0.28\ is_night=True$ ]] \
  || fail "clock line: '$daynight'"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival "* ]] || fail "capture line"
png_check "$WORK/night.png" --in 400,100,1280,280 night '>=90' --in 0,560,1280,620 night '<=5'
echo "ok"
