#!/usr/bin/env bash
# The title menu over its turning backdrop: the capture line counts the backdrop's chunks, and
# the screenshot shows both the sky and the backdrop's terrain.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_QUIT_AFTER=2 TRV426_SHOT="$WORK/title.png"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
capture=$(line_of CAPTURE)
[[ "$capture" =~ ^CAPTURE\ state=menu\ backdrop_chunks=([0-9]+)$ ]] || fail "capture line: '$capture'"
[ "${BASH_REMATCH[1]}" -gt 0 ] || fail "no backdrop chunks"
[ -z "$(line_of DAYNIGHT)" ] || fail "a clock line without a world"
[ "$(wc -l <"$OUT")" -eq 1 ] || fail "more than the capture line"
png_check "$WORK/title.png" --sky --terrain
[ ! -e "$HOME/.tessarine_v426_clone/saves" ] || fail "made a saves folder"
echo "ok"
