#!/usr/bin/env bash
# Closing the terminal that a running world was started from ends the game the way closing its
# window does: the world is saved on the way out and the game ends normally.
source "$(dirname "$0")/e2e_lib.bash"

use_fixed_world
help_seen
level="$HOME/.tessarine_v426_clone/saves/Fixed_Seed/level.json"
env TRV426_FREEZE=1 "TRV426_LOAD=$FIXED_WORLD" "$WORK/game/tessarine" >"$OUT" 2>"$ERR" &
pid=$!
# The start save is on disk before the load line is printed.
for _ in $(seq 600); do
  [ -n "$(line_of LOADTEST)" ] || ! kill -0 "$pid" 2>/dev/null && break
  sleep 0.1
done
[ -n "$(line_of LOADTEST)" ] || { kill -KILL "$pid" 2>/dev/null; fail "the world did not start"; }
started=$(json_get "$level" 'd["time"]')
sleep 2  # some forty ticks of the clock; the first autosave is 30 s away
kill -HUP "$pid"
STATUS=0
wait "$pid" || STATUS=$?
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
saved=$(json_get "$level" 'd["time"]')
python3 -c 'import sys; sys.exit(float(sys.argv[2]) <= float(sys.argv[1]))' "$started" "$saved" ||
  fail "the saved clock ($saved) is where the start save left it ($started): nothing saved on hang-up"
echo "ok"
