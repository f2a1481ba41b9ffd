#!/usr/bin/env bash
# The real window driven with xdotool: the committed world, with its commands switch turned on, is
# played from the world list; "/" opens the chat bar, and "give diamond_pickaxe" typed into it
# (the underscore with Shift) gives the pickaxe, which the saved inventory holds. The "/" that
# opened the bar is typed only once. Loading and leaving with quick clicks keep the saved view.
# Then, in a window narrowed to 480 x 720 while the world runs, the line typed after "t" and the
# teleport's answer show inside the window (drawn where a 16:9 window has them, both were wholly
# left of it). Set E2E_SHOTS to a folder to keep the screenshot.
source "$(dirname "$0")/e2e_lib.bash"

DIAMOND_PICKAXE=274
help_seen
use_fixed_world
world="$HOME/.tessarine_v426_clone/saves/Fixed_Seed"
"$PYTHON" -c 'import json, sys; d = json.load(open(sys.argv[1])); d["allow_commands"] = True; json.dump(d, open(sys.argv[1], "w"))' \
  "$world/level.json"

start_game_window
click_button 640 317                         # Singleplayer
quick_click 590 144                          # the world list's first row: Fixed Seed
xdotool key slash
xdotool type --delay 20 "give diamond_pickaxe"
xdotool key Return Escape
click_button 640 468                         # Save and Quit to Title
until_button hovered 640 490                 # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"

held=$(json_get "$world/inventory.json" "[s[:2] for s in d['slots'] if s]")
[ "$held" = "[[$DIAMOND_PICKAXE, 1]]" ] || fail "saved slots hold $held"
view=$(json_get "$world/level.json" '(d["player"]["yaw"], d["player"]["pitch"])')
[ "$view" = "(35.0, 12.0)" ] || fail "saved yaw and pitch $view"

# A portrait window of a 600 x 900 one's shape, 480 x 720 at the screen's top-left corner: the
# chat bar's lines start a little inside its left edge, the typed line at y 648, the answer at 605.
start_game_window "TRV426_LOAD=$FIXED_WORLD" TRV426_FREEZE=1
xdotool search --onlyvisible --name '^Tessarine Vesk' windowsize --sync 480 720
xdotool key t
xdotool type --delay 20 "tp -7 66 -7"
until_screen 20,640,200,650 white '>=1'
xdotool key Return
until_screen 20,598,200,612 echo '>=1'
shot narrow_chat
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "ok"
