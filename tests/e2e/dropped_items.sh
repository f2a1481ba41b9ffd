#!/usr/bin/env bash
# Six dropped items hover in a line beside a frozen player (looking along +x at them): dirt,
# cobblestone, an oak log, a diamond, an iron sword and raw pork, too far off to be picked up.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
run_game TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=10 TRV426_DROPS=1 TRV426_QUIT_AFTER=2 \
  TRV426_SHOT="$WORK/drops.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival "* ]] || fail "capture line"
png_check "$WORK/drops.png" --not-flat --terrain
inventory=$(cat "$HOME/.tessarine_v426_clone/saves/New_World/inventory.json")
[[ "$inventory" != *[0-9]* ]] || fail "an item was picked up: $inventory"
echo "ok"
