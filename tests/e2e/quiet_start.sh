#!/usr/bin/env bash
# With nothing but a quit time the game shows its title menu, prints nothing, saves nothing and
# ends normally.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$OUT" ] || fail "printed something"
[ ! -e "$HOME/.tessarine_v426_clone/saves" ] || fail "made a saves folder"
echo "ok"
