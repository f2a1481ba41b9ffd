#!/usr/bin/env bash
# The real window driven with xdotool: a world whose edits file is damaged opens without the blocks
# it changed, the file is kept aside as edits.json.damaged, and a warning across the top of the
# world says so, naming the file and the folder it is in. Set E2E_SHOTS to a folder to keep the
# screenshot.
source "$(dirname "$0")/e2e_lib.bash"

saves="$HOME/.tessarine_v426_clone/saves"
mkdir -p "$saves/Damaged"
printf '{"version": 1, "name": "Damaged", "mode": "creative", "allow_commands": false, "seed": 5, "last_played": 30}' \
  >"$saves/Damaged/level.json"
head -c 200000 /dev/zero | tr '\0' '[' >"$saves/Damaged/edits.json"  # brackets far deeper than a save goes
cp "$saves/Damaged/edits.json" "$WORK/damaged"
warning_band=200,125,1080,185  # the warning, near the top of the view below the debug text

help_seen
start_game_window
until_button hovered 640 317     # Singleplayer
xdotool click 1
until_button shown 590 144 300   # the first row: Damaged
click_button 590 144
until_screen "$warning_band" strip '>=20'
until_screen "$warning_band" warning '>=1'
shot damaged_world
cmp -s "$saves/Damaged/edits.json.damaged" "$WORK/damaged" || fail "the damaged file was not kept aside whole"
[ "$(json_get "$saves/Damaged/edits.json" 'd')" = "{'overworld': []}" ] || fail "the start save did not write the edits anew"

end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -e "$saves/Damaged/edits.json.damaged.2" ] || fail "set aside twice"
echo "ok"
