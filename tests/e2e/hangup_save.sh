#!/usr/bin/env bash
# Closing the terminal that a running world was started from ends the game the way closing its
# window does: the world is saved on the way out and the game ends normally.
source "$(dirname "$0")/e2e_lib.bash"

use_fixed_world
help_seen
level="$HOME/.tessarine_v426_clone/saves/Fixed_Seed/level.json"
start_game TRV426_FREEZE=1 "TRV426_LOAD=$FIXED_WORLD" TRV426_YAW=90 TRV426_PITCH=10
# The start save is on disk before the load line is printed.
until_line LOADTEST
started=$(json_get "$level" 'd["time"]')
# Once the first frame is drawn, the clock runs on (by the time the frames take); the first
# autosave is 30 s away.
until_screen 400,0,960,120 sky '>=90'
kill -HUP "$GAME_PID"
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
saved=$(json_get "$level" 'd["time"]')
"$PYTHON" -c 'import sys; sys.exit(float(sys.argv[2]) <= float(sys.argv[1]))' "$started" "$saved" ||
  fail "the saved clock ($saved) is where the start save left it ($started): nothing saved on hang-up"
echo "ok"
