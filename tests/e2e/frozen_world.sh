#!/usr/bin/env bash
# The committed world by day, in survival, the frozen view looking along +x over open grass: its
# inner chunks are streamed in by the screenshot, which shows the day sky above the horizon and
# ground below it; the exit saved the world again with the frozen look.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
run_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=10 TRV426_QUIT_AFTER=6 \
  TRV426_SHOT="$WORK/world.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
daynight=$(line_of DAYNIGHT)
[[ "$daynight" =~ ^DAYNIGHT\ time=1[01][0-9][0-9]\ sky=\(120,\ 167,\ 255\)\ daylight=1.00\ is_night=False$ ]] \
  || fail "clock line: '$daynight'"
capture=$(line_of CAPTURE)
[[ "$capture" =~ ^CAPTURE\ state=playing\ mode=survival\ pos=\[8\.5,\ 66\.0,\ 8\.5\]\ chunks=([0-9]+)$ ]] \
  || fail "capture line: '$capture'"
[ "${BASH_REMATCH[1]}" -ge 49 ] || fail "only ${BASH_REMATCH[1]} chunks loaded"
png_check "$WORK/world.png" --in 400,0,960,120 sky '>=90' --in 0,420,1280,620 terrain '>=99'
world="$HOME/.tessarine_v426_clone/saves/Fixed_Seed"
for f in level.json inventory.json edits.json containers.json; do
  [ -s "$world/$f" ] || fail "missing $f"
done
[ "$(json_get "$world/level.json" '(d["name"], d["mode"], d["seed"])')" = "('Fixed Seed', 'survival', 1737)" ] \
  || fail "level.json: $(cat "$world/level.json")"
[ "$(json_get "$world/level.json" '(d["player"]["yaw"], d["player"]["pitch"])')" = "(90.0, 10.0)" ] \
  || fail "the exit save did not record the frozen look: $(cat "$world/level.json")"
echo "ok"
