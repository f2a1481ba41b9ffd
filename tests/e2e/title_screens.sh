#!/usr/bin/env bash
# The title screens reached by the screen hook: the world list in an empty saves folder, a world
# created and left again (listed afterwards), and a world created and played.
source "$(dirname "$0")/e2e_lib.bash"

saves="$HOME/.tessarine_v426_clone/saves"
run_game TRV426_SCREEN=worlds TRV426_QUIT_AFTER=0.5
[ "$STATUS" -eq 0 ] || fail "worlds: exit status $STATUS"
[ "$(cat "$OUT")" = "WORLDSOK state=worlds worlds=0" ] || fail "worlds line"

run_game TRV426_SCREEN=createquit TRV426_QUIT_AFTER=0.5
[ "$STATUS" -eq 0 ] || fail "createquit: exit status $STATUS"
[ "$(cat "$OUT")" = "CREATEQUIT listed_after=True count=1 empty_label=False" ] || fail "createquit line"
for f in level.json inventory.json edits.json containers.json; do
  [ -s "$saves/Quit_Cycle_Test/$f" ] || fail "missing Quit_Cycle_Test/$f"
done

run_game TRV426_SCREEN=createplay TRV426_QUIT_AFTER=0.5
[ "$STATUS" -eq 0 ] || fail "createplay: exit status $STATUS"
[ "$(cat "$OUT")" = "CREATEPLAY state=playing mode=survival world=Menu Flow Test saveable=True" ] || fail "createplay line"
[ "$(json_get "$saves/Menu_Flow_Test/level.json" 'd["name"]')" = "Menu Flow Test" ] || fail "Menu_Flow_Test not saved"

run_game TRV426_SCREEN=worlds TRV426_QUIT_AFTER=0.5
[ "$(cat "$OUT")" = "WORLDSOK state=worlds worlds=2" ] || fail "worlds line with two worlds"
echo "ok"
