#!/usr/bin/env bash
# The real window driven with xdotool: the second click of a double click presses nothing on the
# screen the first click opened, whatever button stands under the pointer there ("Singleplayer"
# over the list's third row, the list's "Create New World" over the creation screen's, the lower
# half of "Save and Quit to Title" and of the death screen's "Title Menu" over "Quit Game", the
# LAN menu's "Back" over "Quit Game", "Options..." over the sound's "+"). Clicking to fight while
# the player dies presses nothing on the death screen. Quick single clicks on a screen that has
# been up a while all press. Set E2E_SHOTS to a folder to keep the screenshots.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
use_fixed_world
saves="$HOME/.tessarine_v426_clone/saves"
"$PYTHON" -c 'import json, sys; d = json.load(open(sys.argv[1])); d["allow_commands"] = True; json.dump(d, open(sys.argv[1], "w"))' \
  "$saves/Fixed_Seed/level.json"
# Two older worlds: the list shows Fixed Seed, Bravo, Charlie, the third row under "Singleplayer".
for w in Bravo:20 Charlie:10; do
  mkdir -p "$saves/${w%%:*}"
  printf '{"version": 1, "name": "%s", "mode": "survival", "allow_commands": false, "seed": 5, "last_played": %s}' \
    "${w%%:*}" "${w##*:}" >"$saves/${w%%:*}/level.json"
done
cp "$saves/Charlie/level.json" "$WORK/charlie_level.json"
worlds() { (cd "$saves" && ls | tr '\n' ' '); }
alive() { kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended: $1"; }
# Two clicks 80 ms apart at (X, Y), as a player's double click.
double_click() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }
# The options file's value of $1 (empty when it has none).
option() { sed -n "s/^$1:\(.*\)$/\1/p" "$WORK/game/options.txt"; }

start_game_window

# "Singleplayer" (y 295..338) over the list's third row (281..324).
until_button hovered 640 317
double_click 640 310
until_button shown 640 648      # the list's Back
until_button hovered 640 648    # the pointer's next move shows: both clicks have been handled
shot list_after_double_click
cmp -s "$saves/Charlie/level.json" "$WORK/charlie_level.json" || fail "Charlie was opened"

# The list's "Create New World" (554..598) over the creation screen's (525..569).
until_button hovered 640 576
double_click 640 560
until_button shown 640 605      # the creation screen's Cancel
until_button hovered 640 605
shot create_after_double_click
[ "$(worlds)" = "Bravo Charlie Fixed_Seed " ] || fail "a double click made a world: $(worlds)"
click_button 640 605            # Cancel

# A world's row: the world opens.
until_button hovered 590 144 300
double_click 590 144
until_button gone 640 648
shot world_after_double_click

# The lower half of "Save and Quit to Title" (446..490) over the title's "Quit Game" (468..511).
xdotool key Escape
until_button hovered 640 468
double_click 640 480
until_button shown 640 317      # the title's Singleplayer
until_button hovered 640 317
alive "a double click on Save and Quit to Title quit the game"
shot title_after_save_and_quit

# Back into the world, up high: the fall kills the player while they click to fight, the pointer
# over "Title Menu" once the death screen frees it. The clicking goes on past the death.
xdotool click 1
until_button hovered 590 144 300
xdotool click 1
until_button gone 640 648
xdotool key slash
xdotool type --delay 20 "tp 8.5 112 8.5"
xdotool key Return
# A click each 0.1 s for as long as the fall takes, then eight more once the death screen is up.
# One process does each stretch of clicking, and the second starts before the first ends, so
# that no pause between two clicks waits for a process to start: on a busy machine that can take
# longer than a double click, and a click after such a pause would rightly press Title Menu.
xdotool mousemove 640 480 click --repeat 1500 --delay 100 1 &
clicker=$!
BACKGROUND+=("$clicker")
until_button shown 640 403      # the death screen's Respawn
shot death_while_clicking
xdotool mousemove 640 480 click --repeat 8 --delay 100 1
kill "$clicker" 2>/dev/null || fail "the fight's clicking ended before eight clicks past the death"
wait "$clicker" 2>/dev/null || true
xdotool mouseup 1               # in case the clicking stopped between a press and its release
until_button shown 640 403
alive "the fight's clicking pressed Title Menu"
shot death_after_clicking

# The lower half of "Title Menu" (446..490) over the title's "Quit Game".
until_button hovered 640 468
double_click 640 480
until_button shown 640 317
until_button hovered 640 317
alive "a double click on Title Menu quit the game"

# The LAN menu's "Back" (497..540) over the title's "Quit Game" (468..511).
click_button 640 374            # Multiplayer
until_button hovered 640 518
double_click 640 505
until_button shown 640 317
until_button hovered 640 317
alive "a double click on the LAN menu's Back quit the game"

# "Options..." (410..454) over the sound's "+" (446..490, x 734..806): the volume stays.
until_button hovered 640 432
double_click 770 450
until_button shown 640 677 300  # Done
until_button hovered 640 677 300
shot options_after_double_click
click_button 640 677
[ "$(option sound_volume)" = 80 ] || fail "a double click on Options... set the sound volume to $(option sound_volume)"

# Quick single clicks on a screen that has been up a while all press: three on the FOV's "+".
click_button 640 432            # Options...
until_button hovered 770 346 72
xdotool click --repeat 3 --delay 150 1
until_button hovered 640 677 300
click_button 640 677
case "$(option fov)" in 80 | 80.0) ;; *) fail "three quick clicks on + left the field of view at $(option fov)" ;; esac

until_button hovered 640 490    # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "ok"
