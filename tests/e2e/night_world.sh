#!/usr/bin/env bash
# The committed world set to night, the frozen view looking a little upward along +x: the clock
# line reports the night sky and light, the upper part of the picture is the dark night sky
# (a few stars aside), and the ground below it is drawn, dimmed, rather than left as sky (once
# its chunks have streamed in: checked on the window itself, however long a busy machine takes).
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
start_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=-10 TRV426_TIME=18000 \
  TRV426_SHOT="$WORK/night.png"
until_line CAPTURE
daynight=$(line_of DAYNIGHT)
# The shot is 5 s in: 100 ticks of the clock.
[[ "$daynight" =~ ^DAYNIGHT\ time=18[01][0-9][0-9]\ sky=\(8,\ 10,\ 28\)\ daylight=0.28\ is_night=True$ ]] \
  || fail "clock line: '$daynight'"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival "* ]] || fail "capture line"
until_screen 0,560,1280,620 night '<=5' 2
until_screen 400,100,1280,280 night '>=90'
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
png_check "$WORK/night.png" --in 400,100,1280,280 night '>=90'
echo "ok"
