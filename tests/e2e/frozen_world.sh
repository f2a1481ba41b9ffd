#!/usr/bin/env bash
# The committed world by day, in survival, the frozen view looking along +x over open grass: the
# screenshot (5 s in) reports the day clock and shows the day sky above the horizon; the inner
# chunks stream in until the ground fills the view below it (checked on the window itself, so
# however long a busy machine takes); the exit saved the world again with the frozen look.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
start_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=10 TRV426_SHOT="$WORK/world.png"
until_line CAPTURE
daynight=$(line_of DAYNIGHT)
[[ "$daynight" =~ ^DAYNIGHT\ time=1[01][0-9][0-9]\ sky=\(120,\ 167,\ 255\)\ daylight=1.00\ is_night=False$ ]] \
  || fail "clock line: '$daynight'"
capture=$(line_of CAPTURE)
[[ "$capture" =~ ^CAPTURE\ state=playing\ mode=survival\ pos=\[8\.5,\ 66\.0,\ 8\.5\]\ chunks=([0-9]+)$ ]] \
  || fail "capture line: '$capture'"
# The player's chunk and its four neighbours are there before the first frame.
[ "${BASH_REMATCH[1]}" -ge 5 ] || fail "only ${BASH_REMATCH[1]} chunks loaded"
until_screen 0,420,1280,620 terrain '>=99' 2
until_screen 400,0,960,120 sky '>=90'
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
png_check "$WORK/world.png" --in 400,0,960,120 sky '>=90'
world="$HOME/.tessarine_v426_clone/saves/Fixed_Seed"
for f in level.json inventory.json edits.json containers.json; do
  [ -s "$world/$f" ] || fail "missing $f"
done
[ "$(json_get "$world/level.json" '(d["name"], d["mode"], d["seed"])')" = "('Fixed Seed', 'survival', 1737)" ] \
  || fail "level.json: $(cat "$world/level.json")"
[ "$(json_get "$world/level.json" '(d["player"]["yaw"], d["player"]["pitch"])')" = "(90.0, 10.0)" ] \
  || fail "the exit save did not record the frozen look: $(cat "$world/level.json")"
echo "ok"
