#!/usr/bin/env bash
# Six dropped items hover in a line in front of a frozen player in the committed world (looking
# along +x over open grass): raw pork, an iron sword, a diamond, an oak log, cobblestone and dirt
# from left to right, too far off to be picked up. Once the ground behind them has streamed in
# (checked on the window itself, however long a busy machine takes), each one's place on the
# screen must hold pixels that are not grass; without the drops the same view is grass all along
# that row.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
start_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=10 TRV426_DROPS=1 \
  TRV426_SHOT="$WORK/drops.png"
until_line CAPTURE
[[ "$LINE" == "CAPTURE state=playing mode=survival pos=[8.5, 66.0, 8.5] "* ]] || fail "capture line"
until_screen 0,420,1280,620 terrain '>=99' 2
for x in 240,475,360 410,475,530 590,475,690 760,475,860 925,475,1035 1085,475,1210; do
  IFS=, read -r x0 y0 x1 <<<"$x"
  share=$("$PYTHON" "$HERE/screen_share.py" "$x0,$y0,$x1,590" nongrass '>=10') || fail "only $share% of $x0,$y0,$x1,590 is not grass"
done
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
png_check "$WORK/drops.png"
inventory=$(cat "$HOME/.tessarine_v426_clone/saves/Fixed_Seed/inventory.json")
[[ "$inventory" != *[0-9]* ]] || fail "an item was picked up: $inventory"
echo "ok"
