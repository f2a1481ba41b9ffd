#!/usr/bin/env bash
# A frozen world set to night: the clock line reports the night sky and light, and the picture
# is not one flat colour.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_FREEZE=1 TRV426_TIME=18000 TRV426_QUIT_AFTER=2 TRV426_SHOT="$WORK/night.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
daynight=$(line_of DAYNIGHT)
[[ "$daynight" =~ ^DAYNIGHT\ time=180[0-9][0-9]\ sky=\(8,\ 10,\ 28\)\ daylight=0.28\ is_night=True$ ]] \
  || fail "clock line: '$daynight'"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival "* ]] || fail "capture line"
png_check "$WORK/night.png" --not-flat
echo "ok"
