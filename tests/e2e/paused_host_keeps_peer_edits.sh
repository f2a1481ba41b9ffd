#!/usr/bin/env bash
# A hosted world is paused with the Escape key while a second player on this machine builds a row
# of glass (it starts once the host's states have stopped); the host quits from the pause menu's
# world and its save holds every one of those edits.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
start_game_window TRV426_HOST=1 TRV426_FREEZE=1 TRV426_FAKEPEER=1 TRV426_PEEREDITS=12
# Play has begun once the title's button there has gone (the world's seed is random, so the
# picture of the world cannot tell). Escape pauses; it is pressed again only when a few seconds
# after a press the pause menu's Back to Game is still not there, so a busy machine's slow frame
# never turns a pause back into play.
until_button gone 640 274
xdotool mousemove 640 360
deadline=$((SECONDS + 120))
until [ "$(button_at 640 274)" = shown ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "Escape never paused the game"
  kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early"
  xdotool key Escape
  pressed=$SECONDS
  until [ "$(button_at 640 274)" = shown ] || [ $((SECONDS - pressed)) -ge 5 ]; do sleep 0.2; done
done
# The peer builds once the host's states have stopped and reports once the relay has the row.
until_line PEEREDITS
sent=$LINE
[[ "$sent" =~ ^PEEREDITS\ sent=12\ from=(-?[0-9]+),(-?[0-9]+),(-?[0-9]+)\ bid=([0-9]+)$ ]] || fail "peer line: '$sent'"
x0=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} z=${BASH_REMATCH[3]} bid=${BASH_REMATCH[4]}
[ "$(button_at 640 274)" = shown ] || fail "the game is no longer paused"
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"

edits="$HOME/.tessarine_v426_clone/saves/New_World/edits.json"
[ -s "$edits" ] || fail "no edits.json"
found=$(json_get "$edits" "sum(1 for e in d['overworld'] if e[1] == $y and e[2] == $z and e[3] == $bid and $x0 <= e[0] < $x0 + 12)")
[ "$found" -eq 12 ] || fail "edits.json holds $found of the peer's 12 edits: $(cat "$edits")"
echo "ok"
