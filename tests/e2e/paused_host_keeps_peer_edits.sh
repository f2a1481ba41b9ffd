#!/usr/bin/env bash
# A hosted world is paused with the Escape key while a second player on this machine builds a row
# of glass (it starts once the host's states have stopped); the host quits from the pause menu's
# world and its save holds every one of those edits.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
command -v xdotool >/dev/null || fail "xdotool is needed to press keys"
( run_game TRV426_HOST=1 TRV426_FREEZE=1 TRV426_FAKEPEER=1 TRV426_PEEREDITS=12 TRV426_QUIT_AFTER=12 \
    TRV426_SHOT="$WORK/paused.png"; echo "$STATUS" >"$WORK/status" ) &
game=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name "Tessarine" | head -1) || true
[ -n "$window" ] || { wait "$game"; fail "no game window"; }
sleep 1
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key --window "$window" Escape
wait "$game"
[ "$(cat "$WORK/status")" -eq 0 ] || fail "exit status $(cat "$WORK/status")"

capture=$(line_of CAPTURE)
[[ "$capture" =~ ^CAPTURE\ state=pause\  ]] || fail "the game was not paused: '$capture'"
sent=$(line_of PEEREDITS)
[[ "$sent" =~ ^PEEREDITS\ sent=12\ from=(-?[0-9]+),(-?[0-9]+),(-?[0-9]+)\ bid=([0-9]+)$ ]] || fail "peer line: '$sent'"
x0=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} z=${BASH_REMATCH[3]} bid=${BASH_REMATCH[4]}

edits="$HOME/.tessarine_v426_clone/saves/New_World/edits.json"
[ -s "$edits" ] || fail "no edits.json"
found=$(json_get "$edits" "sum(1 for e in d['overworld'] if e[1] == $y and e[2] == $z and e[3] == $bid and $x0 <= e[0] < $x0 + 12)")
[ "$found" -eq 12 ] || fail "edits.json holds $found of the peer's 12 edits: $(cat "$edits")"
png_check "$WORK/paused.png"
echo "ok"
