#!/usr/bin/env bash
# A frozen world with the demo build and the crack hook: the view looks along the demo's pillar
# and planks, the pillar's middle block shows crack stage 6, and the mining that would hide it
# again is switched off. The crack is the only flat (12, 12, 12) grey the game draws, so the
# screenshot must hold enough of it. A random world may start with a hill between the player and
# the pillar, so it gets up to three tries.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
for try in 1 2 3; do
  rm -rf "$HOME/.tessarine_v426_clone"
  run_game TRV426_FREEZE=1 TRV426_YAW=80 TRV426_PITCH=8 TRV426_DEMO=1 TRV426_CRACK=1 \
    TRV426_QUIT_AFTER=2 TRV426_SHOT="$WORK/crack.png"
  [ "$STATUS" -ne 0 ] && break
  python3 "$HERE/png_check.py" "$WORK/crack.png" 1280 720 --crack --terrain >/dev/null 2>&1 && break
done
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival "* ]] || fail "capture line"
png_check "$WORK/crack.png" --crack --terrain
# The demo's three pillar blocks and five planks are saved; the crack's pillar is the same one.
edits=$(json_get "$HOME/.tessarine_v426_clone/saves/New_World/edits.json" 'len(d["overworld"])')
[ "$edits" = 8 ] || fail "$edits edited cells saved, want 8"
echo "ok"
