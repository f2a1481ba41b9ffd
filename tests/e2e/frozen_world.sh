#!/usr/bin/env bash
# A frozen new world: by day, in survival, its inner chunks streamed in by the screenshot, which
# shows both sky and terrain; the world's files exist and the exit saved it again. Every run is a
# new random world, and now and then the frozen view starts right in front of a tree or a hill
# face; such a view shows no sky, so a world gets up to three tries to show both.
source "$(dirname "$0")/e2e_lib.bash"

for try in 1 2 3; do
  rm -rf "$HOME/.tessarine_v426_clone"
  run_game TRV426_FREEZE=1 TRV426_QUIT_AFTER=6 TRV426_SHOT="$WORK/world.png"
  [ "$STATUS" -ne 0 ] && break
  python3 "$HERE/png_check.py" "$WORK/world.png" 1280 720 --sky --terrain >/dev/null 2>&1 && break
done
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
daynight=$(line_of DAYNIGHT)
[[ "$daynight" =~ ^DAYNIGHT\ time=1[01][0-9][0-9]\ sky=\(120,\ 167,\ 255\)\ daylight=1.00\ is_night=False$ ]] \
  || fail "clock line: '$daynight'"
capture=$(line_of CAPTURE)
[[ "$capture" =~ ^CAPTURE\ state=playing\ mode=survival\ pos=\[-?[0-9]+\.[0-9],\ [0-9]+\.[0-9],\ -?[0-9]+\.[0-9]\]\ chunks=([0-9]+)$ ]] \
  || fail "capture line: '$capture'"
[ "${BASH_REMATCH[1]}" -ge 49 ] || fail "only ${BASH_REMATCH[1]} chunks loaded"
png_check "$WORK/world.png" --sky --terrain
world="$HOME/.tessarine_v426_clone/saves/New_World"
for f in level.json inventory.json edits.json containers.json; do
  [ -s "$world/$f" ] || fail "missing $f"
done
grep -q '"name": "New World"' "$world/level.json" || fail "level.json: $(cat "$world/level.json")"
grep -q '"mode": "survival"' "$world/level.json" || fail "level.json mode"
grep -q '"pitch": 12.0' "$world/level.json" || fail "the exit save did not record the frozen look"
echo "ok"
