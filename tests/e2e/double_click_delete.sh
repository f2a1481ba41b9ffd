#!/usr/bin/env bash
# The real window driven with xdotool: "Delete" in the world list acts at once, and the next
# world's Delete then moves up under the pointer. A double click deletes one world, not two; a
# single click later still deletes at once. Set E2E_SHOTS to a folder to keep the screenshots.
source "$(dirname "$0")/e2e_lib.bash"

saves="$HOME/.tessarine_v426_clone/saves"
# Three worlds, listed newest first: Alpha, Bravo, Charlie.
for w in Alpha:30 Bravo:20 Charlie:10; do
  mkdir -p "$saves/${w%%:*}"
  printf '{"version": 1, "name": "%s", "mode": "survival", "allow_commands": false, "seed": 5, "last_played": %s}' \
    "${w%%:*}" "${w##*:}" >"$saves/${w%%:*}/level.json"
done
worlds_left() { (cd "$saves" && ls | tr '\n' ' '); }

# until_worlds "LIST ": waits at most 60 s until the saves folder holds exactly those worlds.
until_worlds() {
  local deadline=$((SECONDS + 60))
  while [ "$(worlds_left)" != "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "worlds left: '$(worlds_left)', never '$1'"
    sleep 0.1
  done
}

help_seen
start_game_window
until_button hovered 640 317         # Singleplayer (the third row stands there once clicked)
xdotool click 1
until_button shown 928 144 100       # the first row's Delete: Alpha's
until_button hovered 928 144 100
shot worlds_before
xdotool click --repeat 2 --delay 80 1
until_worlds "Bravo Charlie "
# Events are handled in order: once the pointer's next move shows, both clicks have been.
until_button hovered 640 648         # Back
shot after_double_click
[ "$(worlds_left)" = "Bravo Charlie " ] || fail "a double click left '$(worlds_left)'"

# One click, with no confirmation, deletes the world under it.
until_button hovered 928 144 100     # Bravo's Delete, now in the first row
xdotool click 1
until_worlds "Charlie "
until_button hovered 640 648
shot after_single_click

click_button 640 648                 # Back
until_button hovered 640 490         # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ "$(worlds_left)" = "Charlie " ] || fail "worlds left: '$(worlds_left)'"
echo "ok"
