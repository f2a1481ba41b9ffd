#!/usr/bin/env bash
# Without the terrain atlas the game says which file it missed and ends with status 1, leaving
# the user's data folder untouched.
source "$(dirname "$0")/e2e_lib.bash"

rm "$WORK/game/assets"
mkdir -p "$WORK/game/assets/textures"
ln -s "$BUILD_DIR/assets/audio" "$WORK/game/assets/audio"
cp "$BUILD_DIR/assets/textures/icons.png" "$BUILD_DIR/assets/textures/mob.png" "$WORK/game/assets/textures/"

run_game TRV426_QUIT_AFTER=1 TRV426_FREEZE=1
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS, want 1"
[ "$(cat "$ERR")" = "could not load assets/textures/terrain.png" ] || fail "error stream"
[ ! -s "$OUT" ] || fail "printed something"
[ -z "$(find "$HOME" -mindepth 1 -print -quit)" ] || fail "wrote into HOME: $(find "$HOME" -mindepth 1)"
echo "ok"
