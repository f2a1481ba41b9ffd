#!/usr/bin/env bash
# Two real games on one saves folder, driven with xdotool. While the first plays a world, the
# second's world list shows that world "open in another game", and its Play and Delete leave the
# world alone; once the first has quit (saving as it goes), the second plays it. Set E2E_SHOTS to
# a folder to keep the screenshots.
source "$(dirname "$0")/e2e_lib.bash"

saves="$HOME/.tessarine_v426_clone/saves"
world="$saves/Fixed_Seed"
use_fixed_world
help_seen
FIRST_PID=
# A failure also tells how the first game stands (its output is in the run's usual files).
eval "lib_$(declare -f fail)"
fail() {
  if [ -n "$FIRST_PID" ]; then
    if kill -0 "$FIRST_PID" 2>/dev/null; then echo "the first game still runs"; else echo "the first game has ended"; fi
    echo "--- its stderr"; cat "$WORK/stderr" 2>/dev/null || true
  fi
  lib_fail "$@"
}

# The first game plays the world, then pauses: the pointer is free for the other window.
start_game_window
FIRST_PID=$GAME_PID
BACKGROUND+=("$FIRST_PID")
click_button 640 317                # Singleplayer
click_button 590 144                # Fixed Seed: playing
xdotool key Escape
until_button shown 640 274          # the pause menu's Back to Game
level_before=$(cat "$world/level.json")

# The second game, its window over the first one's.
OUT="$WORK/second.out"
ERR="$WORK/second.err"
"$WORK/game/tessarine" >"$OUT" 2>"$ERR" &
GAME_PID=$!
timeout 60 xdotool search --sync --onlyvisible --pid "$GAME_PID" >/dev/null || fail "no window of the second game"
click_button 640 317                # Singleplayer
until_button shown 928 144 100      # the world's row
shot second_list_in_use

# Play: the world list stays (handled once the pointer's next move shows).
kill -0 "$FIRST_PID" 2>/dev/null || fail "the first game ended while it held the world"
until_button hovered 590 144
xdotool click 1
until_button hovered 640 648        # Back
[ "$(button_at 590 144)" = shown ] || fail "the second game left the world list on Play"
# Delete: the world stays as the first game left it.
until_button hovered 928 144 100
xdotool click 1
until_button hovered 640 648
[ "$(button_at 928 144 100)" = shown ] || fail "the row is gone after Delete"
[ "$(cat "$world/level.json" 2>/dev/null)" = "$level_before" ] || fail "the open world was deleted or written"
shot second_after_play_and_delete

# The first game ends (as on closing its window: it saves, then lets the world go).
kill -TERM "$FIRST_PID"
first_status=0
wait "$FIRST_PID" || first_status=$?
FIRST_PID=
[ "$first_status" -eq 0 ] || fail "the first game ended with status $first_status"

# Now the second game plays it, and leaves it saved.
click_button 590 144                # Fixed Seed: playing
xdotool key Escape
until_button shown 640 274
click_button 640 468                # Save and Quit to Title
until_button hovered 640 490        # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "the second game's exit status $STATUS"
[ "$(json_get "$world/level.json" 'd["name"]')" = "Fixed Seed" ] || fail "the world's level after both games"
if grep -q "could not lock" "$ERR" "$WORK/stderr"; then fail "a game could not lock the world"; fi
echo "ok"
