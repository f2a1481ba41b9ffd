#!/usr/bin/env bash
# A world made and edited by one run is loaded by name by the next: the load check reports the
# saved name, position, health and clock, and the first saved edit is back in the world. A name
# with no world behind it starts nothing and leaves the title menu up.
source "$(dirname "$0")/e2e_lib.bash"

saves="$HOME/.tessarine_v426_clone/saves"
run_game TRV426_FREEZE=1 TRV426_DEMO=1 TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "first run: exit status $STATUS"
level="$saves/New_World/level.json"
want_load=$(json_get "$level" \
  '"LOADTEST name=%s pos=[%r, %r, %r] hp=%d time=%d" % ((d["name"],) + tuple(round(v, 1) for v in d["player"]["pos"]) + (d["player"]["health"], round(d["time"])))')
want_edit=$(json_get "$saves/New_World/edits.json" \
  '"EDITCHECK cell=(%d,%d,%d) want=%d got=%d count=%d" % (tuple(d["overworld"][0]) + (d["overworld"][0][3], len(d["overworld"])))')

run_game TRV426_FREEZE=1 "TRV426_LOAD=New World" TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "second run: exit status $STATUS"
want_line "$want_load"
want_line "$want_edit"
[ "$(wc -l <"$OUT")" -eq 2 ] || fail "more than the two load lines"
[ "$(ls "$saves")" = "New_World" ] || fail "saves: $(ls "$saves")"

run_game TRV426_FREEZE=1 "TRV426_LOAD=No Such World" TRV426_QUIT_AFTER=1 TRV426_SHOT="$WORK/title.png"
[ "$STATUS" -eq 0 ] || fail "third run: exit status $STATUS"
[[ "$(cat "$OUT")" =~ ^CAPTURE\ state=menu\ backdrop_chunks=[0-9]+$ ]] || fail "the missing world started something"
[ "$(ls "$saves")" = "New_World" ] || fail "saves: $(ls "$saves")"
echo "ok"
