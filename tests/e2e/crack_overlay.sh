#!/usr/bin/env bash
# The committed world with the crack hook: a cobblestone pillar stands three blocks along +x of
# the frozen player, whose view looks down at it; its middle block (the lowest one above the
# grass) shows crack stage 6, and the mining that would hide it again is switched off. The crack
# is the only flat (12, 12, 12) grey the game draws: that block's place on the screen must be
# well covered with it, and the block above it must show none.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
run_game "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1 TRV426_YAW=90 TRV426_PITCH=30 TRV426_CRACK=1 \
  TRV426_QUIT_AFTER=2 TRV426_SHOT="$WORK/crack.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[[ "$(line_of CAPTURE)" == "CAPTURE state=playing mode=survival "* ]] || fail "capture line"
png_check "$WORK/crack.png" --in 540,200,740,385 crack '>=20' --in 520,0,760,190 crack '<=0.5'
# The pillar's three blocks are saved edits of the world.
edits=$(json_get "$HOME/.tessarine_v426_clone/saves/Fixed_Seed/edits.json" 'sorted(e[:4] for e in d["overworld"])')
[ "$edits" = "[[11, 65, 8, 4], [11, 66, 8, 4], [11, 67, 8, 4]]" ] || fail "saved edits: $edits"
echo "ok"
