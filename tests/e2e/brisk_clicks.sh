#!/usr/bin/env bash
# A player who clicks at a steady, brisk pace, in the real window driven with xdotool: each click
# made 0.35 s or more after the one before (held 80 ms; each burst of clicks one xdotool process,
# so that the pace is exact) presses what it is aimed at, whatever screen the click before opened;
# and so it does on a busy machine, whose frames take 50 to 100 ms (the game is stopped and let go
# in turn). The cases: Singleplayer, then the list's Back; six clicks that each change the screen;
# Options..., then the mouse sensitivity's + five times; Escape, then Back to Game; a right click
# that opens a chest, then a click on its first slot; Back to Game, then a hold that mines.
# E2E_TRIES tries of each case at each pace (1 unless set), at the paces of E2E_PACES (0.35 0.45
# 0.6 unless set). A screen watcher tells the screens the player saw, in order. Prints how many
# tries of each case lost a click; any lost fails. Set E2E_SHOTS to a folder to keep screenshots.
source "$(dirname "$0")/e2e_lib.bash"

TRIES=${E2E_TRIES:-1}
PACES=${E2E_PACES:-0.35 0.45 0.6}
HOLD=0.08

help_seen
use_fixed_world
world="$HOME/.tessarine_v426_clone/saves/Fixed_Seed"
# The player on the spawn looking straight down at a chest under their feet that holds 6 dirt,
# their inventory empty (while the world is not open); creative, so that no hunger ends a long run.
set_up_world() {
  "$PYTHON" - "$world" <<'PY'
import json, sys
w = sys.argv[1]
level = json.load(open(w + '/level.json'))
level['player']['pos'] = [8.5, 66.0, 8.5]
level['player']['pitch'] = 90.0
level['mode'] = 'creative'
json.dump(level, open(w + '/level.json', 'w'))
json.dump({'overworld': [[8, 65, 8, 118]]}, open(w + '/edits.json', 'w'))
json.dump({'overworld': {'8,65,8': {'kind': 'chest', 'slots': [[3, 6]]}}}, open(w + '/containers.json', 'w'))
json.dump({}, open(w + '/inventory.json', 'w'))
PY
}
set_up_world

# burst STEP...: one xdotool process makes the steps PACE seconds apart (press to press):
#   click X Y   the left button at (X, Y)       here       the left button where the pointer is
#   rclick      the right button where it is    hold S     the left button held S seconds
#   key NAME    a key                           away X Y   the pointer moves on, right after
burst() {
  local args=() gap
  gap=$("$PYTHON" -c "print(f'{max(0.0, $PACE - $HOLD):.3f}')")
  while [ $# -gt 0 ]; do
    [ ${#args[@]} -gt 0 ] && [ "$1" != away ] && args+=(sleep "$gap")
    case "$1" in
      click) args+=(mousemove "$2" "$3" mousedown 1 sleep "$HOLD" mouseup 1); shift 3 ;;
      here) args+=(mousedown 1 sleep "$HOLD" mouseup 1); shift ;;
      rclick) args+=(mousedown 3 sleep "$HOLD" mouseup 3); shift ;;
      hold) args+=(mousedown 1 sleep "$2" mouseup 1); shift 2 ;;
      key) args+=(keydown "$2" sleep "$HOLD" keyup "$2"); shift 2 ;;
      away) args+=(mousemove "$2" "$3"); shift 3 ;;
      *) fail "burst: no step $1" ;;
    esac
  done
  xdotool "${args[@]}"
}

# within SECONDS CMD...: whether CMD succeeds within that many seconds (tried every 0.1 s).
within() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early"
    sleep 0.1
  done
}

# watched MODE FINAL STEP...: the burst, with the screen watcher (screen_watch.py MODE) running
# from before it until the screen has been FINAL for a moment (at most 15 s); sets SEEN to the
# screens it saw, in order.
watched() {
  local mode=$1 final=$2 deadline
  shift 2
  : >"$WORK/watch"
  "$PYTHON" "$HERE/screen_watch.py" "$mode" >>"$WORK/watch" &
  local watcher=$!
  within 15 test -s "$WORK/watch" || fail "the screen watcher names no screen"
  deadline=$((SECONDS + 15))
  burst "$@"
  while [ "$(tail -n 1 "$WORK/watch")" != "$final" ] && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.1; done
  sleep 0.5  # a click that went astray would show by now
  kill "$watcher"
  wait "$watcher" 2>/dev/null || true
  SEEN=$(tr '\n' ' ' <"$WORK/watch")
  SEEN=${SEEN% }
}

declare -A LOST TRIED
# tally CASE OK: counts a try of CASE, lost unless OK is "yes".
tally() {
  TRIED[$1]=$((${TRIED[$1]:-0} + 1))
  if [ "$2" != yes ]; then
    LOST[$1]=$((${LOST[$1]:-0} + 1))
    echo "lost: $1 at $PACE s${SLOW:+ (slow frames)}: ${3:-}"
    [ -n "${E2E_SHOTS:-}" ] && shot "lost_${1// /_}_$PACE${SLOW:+_slow}_${TRIED[$1]}"
  fi
  return 0
}

# Back to the title from any title-side screen, unhurried.
to_title() {
  local deadline=$((SECONDS + 60))
  until [ "$(button_at 640 317)" != none ] && [ "$(button_at 640 648)" = none ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "never back at the title"
    xdotool key Escape
    sleep 0.7
  done
  settle
}

# The share (percent) of the pixels of a box of the screen that look like dirt, or like sand.
share_of() {
  "$PYTHON" - "$HERE" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from button_state import grab
kind, x0, y0, x1, y1 = sys.argv[2], *(int(v) for v in sys.argv[3].split(','))
px = grab(x0, y0, x1 - x0, y1 - y0)
tests = {
    'dirt': lambda r, g, b: r > b + 25 and r > g + 10 and r < 200,
    'sand': lambda r, g, b: r > 170 and g > 150 and b < r - 25 and abs(r - g) < 40,
    'panel': lambda r, g, b: 185 <= min(r, g, b) and max(r, g, b) <= 210,
}
print(int(100 * sum(1 for c in px if tests[kind](*c)) / len(px)))
PY
}
SLOT0=474,235,494,255   # the chest's first slot
PANEL=600,365,680,405   # the chest screen's panel, between its slots and the inventory's
BELOW=600,320,680,400   # what the crosshair looks at, straight down

# share_is KIND BOX OP LIMIT: whether that share meets the limit now.
share_is() { [ "$(share_of "$1" "$2")" "$3" "$4" ]; }

# until_share KIND BOX OP LIMIT: waits at most a minute until that share meets the limit.
until_share() { within 60 share_is "$@" || fail "$1 covers $(share_of "$1" "$2")% of $2, never $3 $4"; }

# game_do LINE...: the game does these lines of its command file (the developer hook of the
# networked runs: chat commands, "status") and this waits until it has read them.
CMD_RUNS=0
game_do() {
  printf '%s\n' "$@" >"$WORK/cmd.new"
  mv "$WORK/cmd.new" "$WORK/cmd"
  within 60 test ! -e "$WORK/cmd" || fail "the game never read its command file"
}
# run_commands COMMAND...: the game runs these chat commands; waits until they have run.
run_commands() {
  game_do "$@"
  CMD_RUNS=$((CMD_RUNS + 1))
  wait_line "$OUT" CMDFILE "$CMD_RUNS" "$GAME_PID" >/dev/null
}
# read_state: sets STATE to the game's state, as its status line says ("playing", "pause", ...).
STATUSES=0
STATE=
read_state() {
  game_do status
  STATUSES=$((STATUSES + 1))
  STATE=$(field "$(wait_line "$OUT" STATUS "$STATUSES" "$GAME_PID")" state)
}
# until_state STATE: waits at most a minute until the game is in that state.
until_state() {
  local deadline=$((SECONDS + 60))
  read_state
  until [ "$STATE" = "$1" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the game is $STATE, never $1"
    sleep 0.2
    read_state
  done
}
# Back in the world from its pause menu or a chest screen, unhurried.
to_world() {
  local deadline=$((SECONDS + 60))
  read_state
  while [ "$STATE" = pause ] || share_is panel $PANEL -ge 90; do
    [ "$SECONDS" -lt "$deadline" ] || fail "never back in the world"
    xdotool key Escape
    sleep 0.7
    read_state
  done
  settle
}

option() { sed -n "s/^$1:\([0-9]*\).*$/\1/p" "$WORK/game/options.txt"; }

title_cases() {
  local t sens want
  for ((t = 0; t < TRIES; t++)); do
    to_title
    watched title title click 640 317 click 640 648
    tally "Singleplayer, then Back" "$([ "$SEEN" = "title worlds title" ] && echo yes)" "$SEEN"

    to_title
    watched title title click 640 317 click 640 576 click 640 605 click 640 648 click 640 432 click 640 677
    tally "six clicks" "$([ "$SEEN" = "title worlds create worlds title options title" ] && echo yes)" "$SEEN"

    to_title
    sens=$(option mouse_sensitivity)
    if [ "${sens:-130}" -le 130 ]; then want=$((${sens:-130} + 50)) x=770; else want=$((sens - 50)) x=510; fi
    watched title options click 640 432 click "$x" 223 click "$x" 223 click "$x" 223 click "$x" 223 click "$x" 223
    click_button 640 677
    tally "Options..., then + or - five times" "$([ "$(option mouse_sensitivity)" = "$want" ] && echo yes)" \
      "sensitivity $(option mouse_sensitivity), not $want"
  done
}

world_cases() {
  local t ok
  for ((t = 0; t < TRIES; t++)); do
    to_world
    watched world world key Escape click 640 274
    tally "Escape, then Back to Game" "$([ "$SEEN" = "world pause world" ] && echo yes)" "$SEEN"

    to_world
    burst rclick click 484 245 away 900 600
    ok=no
    slot_taken() { share_is panel $PANEL -ge 90 && share_is dirt $SLOT0 -lt 10; }
    within 10 slot_taken && ok=yes
    tally "a right click opens a chest, then its first slot" "$ok" "the slot was not taken from"
    if [ "$ok" = yes ]; then  # the dirt goes back
      xdotool mousemove 484 245 && settle && xdotool click 1 && xdotool mousemove 900 600
      until_share dirt $SLOT0 -ge 30
    fi
  done
}

mine_cases() {
  local t ok
  for ((t = 0; t < TRIES; t++)); do
    to_world
    run_commands "/fill 8 65 8 8 65 8 sand" "/tp 8.5 66 8.5"
    until_share sand $BELOW -ge 60
    xdotool key Escape
    until_state pause
    settle
    burst click 640 274 hold 1.5
    ok=no
    within 10 share_is sand $BELOW -lt 20 && ok=yes
    tally "Back to Game, then a hold that mines" "$ok" "the sand is still there"
  done
}

start_game_window TRV426_CMDFILE="$WORK/cmd"
until_button hovered 640 317
SLOW=
SLOWER=
for round in normal slow; do
  if [ "$round" = slow ]; then
    "$PYTHON" "$HERE/slow_frames.py" "$GAME_PID" &
    SLOWER=$!
    BACKGROUND+=("$SLOWER")
    SLOW=yes
  fi
  for PACE in $PACES; do title_cases; done
  to_title
  [ "$round" = normal ] || set_up_world
  click_button 640 317
  until_button hovered 590 144 300
  xdotool click 1
  until_button gone 640 648
  settle
  for PACE in $PACES; do world_cases; done
  for PACE in $PACES; do mine_cases; done
  shot "world_$round"
  xdotool key Escape
  until_button hovered 640 468
  xdotool click 1          # Save and Quit to Title
  until_button shown 640 317
  if [ -n "$SLOWER" ]; then
    kill "$SLOWER"
    wait "$SLOWER" 2>/dev/null || true
    SLOWER=
  fi
done

until_button hovered 640 490    # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
status=0
for c in "${!TRIED[@]}"; do
  echo "$c: ${LOST[$c]:-0} lost of ${TRIED[$c]}"
  [ "${LOST[$c]:-0}" -eq 0 ] || status=1
done
[ "$status" -eq 0 ] || fail "brisk clicks were lost"
echo "ok"
