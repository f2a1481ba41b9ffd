#!/usr/bin/env bash
# The eye inside the ground: the committed world with the frozen player sunk into its spawn column
# so that the eye is in the dirt under the grass, looking up. The ground around the eye is drawn
# as seen from inside it, so the upper part of the picture shows the underside of the grass above
# rather than the sky through it. Raised back out of the ground, the same look shows the sky.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
# The spawn column's top block is at y 65: feet at 63 put the eye (1.62 higher) in the block at 64.
run_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_POS=8.5,63.0,8.5 TRV426_YAW=35 TRV426_PITCH=-45 \
  TRV426_QUIT_AFTER=4 TRV426_SHOT="$WORK/inside.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival pos=[8.5, 63.0, 8.5] "* ]] \
  || fail "capture line: '$(line_of CAPTURE)'"
png_check "$WORK/inside.png" --in 0,0,1280,300 sky '<=1' --in 0,0,1280,300 terrain '>=99'

run_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_POS=8.5,66.0,8.5 TRV426_YAW=35 TRV426_PITCH=-45 \
  TRV426_QUIT_AFTER=4 TRV426_SHOT="$WORK/outside.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
png_check "$WORK/outside.png" --in 0,0,1280,300 sky '>=50'
echo "ok"
