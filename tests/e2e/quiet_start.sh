#!/usr/bin/env bash
# With nothing but a quit time the game shows its title menu, prints nothing on either stream,
# saves nothing and ends normally. Left to find a sound device itself (on a machine without a
# sound card, as the test machines are), it says at most one line about it, and never passes on
# the sound libraries' own messages.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$OUT" ] || fail "printed something"
[ ! -s "$ERR" ] || fail "wrote to the error stream"
[ ! -e "$HOME/.tessarine_v426_clone/saves" ] || fail "made a saves folder"

run_game -u ALSOFT_DRIVERS TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "own sound device: exit status $STATUS"
[ ! -s "$OUT" ] || fail "own sound device: printed something"
if [ -s "$ERR" ]; then
  [ "$(cat "$ERR")" = "no sound device: the game plays without sound" ] || fail "own sound device: error stream"
fi
echo "ok"
