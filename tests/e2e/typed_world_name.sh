#!/usr/bin/env bash
# The real window driven with xdotool: a world created by clicking through the menus and named by
# typing with Shift is saved under the name as typed; pausing, resuming and leaving with quick
# clicks never turn the view, so the saved yaw and pitch are those of a new world.
source "$(dirname "$0")/e2e_lib.bash"

saves="$HOME/.tessarine_v426_clone/saves"
help_seen
start_game_window
click_button 640 317                         # Singleplayer
click_button 640 576                         # the world list's Create New World
until_button hovered 640 547                 # the creation screen's Create New World
xdotool key --delay 20 --repeat 9 BackSpace  # the preset "New World"
xdotool type --delay 20 "Ab_C'x!"
quick_click 640 547                          # Create New World: playing
xdotool keydown w sleep 0.5 keyup w
xdotool key Escape
quick_click 640 274                          # Back to Game
xdotool key Escape
click_button 640 468                         # Save and Quit to Title
until_button hovered 640 490                 # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"

[ "$(ls "$saves" | wc -l)" -eq 1 ] || fail "saves: $(ls "$saves")"
level=$(echo "$saves"/*/level.json)
name=$(json_get "$level" 'd["name"]')
[ "$name" = "Ab_C'x!" ] || fail "saved name '$name'"
view=$(json_get "$level" '(d["player"]["yaw"], d["player"]["pitch"])')
[ "$view" = "(0.0, 0.0)" ] || fail "saved yaw and pitch $view"
echo "ok"
