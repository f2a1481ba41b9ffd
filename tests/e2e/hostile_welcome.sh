#!/usr/bin/env bash
# The real window driven with xdotool against a scripted host (fake_host.py) in a private network
# namespace: joining through the LAN menu, first a 12 MiB welcome, then a 1 MiB one, each good JSON
# but for one control character. Each join is refused with one short line in the LAN menu ("Could
# not connect: ..."), nothing of the host's text comes along (on screen or on stderr), the menu
# answers the pointer again afterwards, and the game's memory stays far below what a copy of the
# welcome per step would take.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
shared_netns
"${IN_NS[@]}" "$PYTHON" "$HERE/fake_host.py" 25565 bad:12 bad:1 >"$WORK/host.out" 2>&1 &
BACKGROUND+=("$!")
wait_line "$WORK/host.out" LISTENING 1 "$!" >/dev/null

command -v xdotool >/dev/null || fail "xdotool is needed to drive the window (scripts/setup installs it)"
"${IN_NS[@]}" env TRV426_CMDFILE="$WORK/cmd" "$WORK/game/tessarine" >"$OUT" 2>"$ERR" &
GAME_PID=$!
timeout 60 xdotool search --sync --onlyvisible --name '^Tessarine Vesk' >/dev/null || fail "no game window"

# ask WHAT: hands the game one command-file line and waits for its answer line (the n-th so far).
asked=0
ask() {
  printf '%s\n' "$1" >"$WORK/cmd.tmp" && mv "$WORK/cmd.tmp" "$WORK/cmd"
  asked=$((asked + 1))
}

click_button 640 374  # Multiplayer
shots=0
for size in 12 1; do
  until_button hovered 640 446  # Join Game (the address field holds 127.0.0.1)
  t0=$SECONDS
  xdotool click 1
  wait_line "$WORK/host.out" SENT "$((shots + 1))" "$GAME_PID" >/dev/null
  ask status
  status=$(wait_line "$OUT" STATUS "$((shots + 1))" "$GAME_PID")
  echo "$size MiB welcome: $status (after $((SECONDS - t0)) s)"
  [[ "$status" == "STATUS state=multiplayer lost=None lan=Could not connect: bad welcome from server: "* ]] ||
    fail "status after the $size MiB welcome: '$status'"
  [ "${#status}" -le 220 ] || fail "the status line is ${#status} characters long"
  ask "shot $WORK/refused_$size.png"
  shots=$((shots + 1))
  wait_line "$OUT" SHOT "$shots" "$GAME_PID" >/dev/null
  png_check "$WORK/refused_$size.png" --not-flat
  until_button hovered 640 446  # the menu answers the pointer again
done

peak=$(sed -n 's/^VmHWM:\s*\([0-9]*\) kB/\1/p' "/proc/$GAME_PID/status")
# A Release game peaks near 250 MB; under the address checker (its shadow memory and the freed
# blocks it holds back) near 600 MB, more on some machines. A copy of the welcome per step would
# take gigabytes either way.
# The libraries are read whole before they are looked at: a reader that stops at the first match
# can end ldd early, and the pipe's failure (pipefail) would then read as "no address checker".
limit=700
libs=$(ldd "$WORK/game/tessarine" 2>/dev/null) || libs=
[[ "$libs" == *libasan* ]] && limit=1500
echo "peak resident memory: $((peak / 1024)) MB (at most $limit)"
[ "$peak" -le $((limit * 1024)) ] || fail "peak resident memory $((peak / 1024)) MB"
grep -q "aaaa" "$OUT" "$ERR" && fail "the host's text reached the game's output"
xdotool key Escape
until_button hovered 640 490  # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "ok"
