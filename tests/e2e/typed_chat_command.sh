#!/usr/bin/env bash
# The real window driven with xdotool: the committed world, with its commands switch turned on, is
# played from the world list; "/" opens the chat bar, and "give diamond_pickaxe" typed into it
# (the underscore with Shift) gives the pickaxe, which the saved inventory holds. The "/" that
# opened the bar is typed only once. Loading and leaving with quick clicks keep the saved view.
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
echo "ok"
