#!/usr/bin/env bash
# The title menu over its turning backdrop: the capture line counts the backdrop's chunks, the
# screenshot shows the sky, and the window shows the backdrop's terrain once it has streamed in
# (checked on the window itself, however long a busy machine takes).
source "$(dirname "$0")/e2e_lib.bash"

start_game TRV426_SHOT="$WORK/title.png"
until_line CAPTURE
capture=$LINE
[[ "$capture" =~ ^CAPTURE\ state=menu\ backdrop_chunks=([0-9]+)$ ]] || fail "capture line: '$capture'"
[ "${BASH_REMATCH[1]}" -gt 0 ] || fail "no backdrop chunks"
until_screen 0,0,1280,720 terrain '>=20' 4
until_screen 0,0,1280,720 sky '>=5' 4
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
png_check "$WORK/title.png" --sky
[ -z "$(line_of DAYNIGHT)" ] || fail "a clock line without a world"
[ "$(wc -l <"$OUT")" -eq 1 ] || fail "more than the capture line"
[ ! -e "$HOME/.tessarine_v426_clone/saves" ] || fail "made a saves folder"
echo "ok"
