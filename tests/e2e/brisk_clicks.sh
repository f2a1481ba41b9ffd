#!/usr/bin/env bash
# A player who clicks at a steady, brisk pace, in the real window driven with xdotool: each click
# made 0.35 s or more after the one before (held 80 ms; each burst of clicks one xdotool process,
# so that the pace is exact) presses what it is aimed at, whatever screen the click before opened;
# and so it does on a busy machine, whose frames take 50 to 100 ms (the game is stopped and let go
# in turn). The cases: Singleplayer, then the list's Back; six clicks that each change the screen;
# Options..., then the mouse sensitivity's + five times; Escape, then Back to Game; a right click
# that opens a chest, then a click on its first slot; Back to Game, then a hold that mines.
# E2E_TRIES tries of each case at each pace (1 unless set), at the paces of E2E_PACES (0.35 0.45
# 0.6 unless set). A screen watcher tells the screens the player saw, in order, and when each was
# first there. A click that went unanswered counts as lost when its screen was there 0.1 s or more
# before it was made; one made before that (a machine so loaded that the screen came up later
# than the next click), or dated by a loaded X server less than 0.345 s after the press before it,
# is no loss, and the try is made again, up to E2E_RETRIES (4) more times.
# Prints how many tries of each case lost a click; any lost fails, and so does a case no try of
# which could be judged. Set E2E_SHOTS to a folder to keep screenshots.
source "$(dirname "$0")/e2e_lib.bash"

TRIES=${E2E_TRIES:-1}
RETRIES=${E2E_RETRIES:-4}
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

# burst STEP...: one xdotool process makes the steps PACE seconds apart (press to press); sets
# BURST_AT to the clock just before it starts, so that step i (from 0) is made i PACE or more
# after it, and BURST_STEPS to what each step is ("button" or "key"):
#   click X Y   the left button at (X, Y)       here       the left button where the pointer is
#   rclick      the right button where it is    hold S     the left button held S seconds
#   key NAME    a key                           away X Y   the pointer moves on, right after
burst() {
  local args=() gap
  BURST_STEPS=
  gap=$("$PYTHON" -c "print(f'{max(0.0, $PACE - $HOLD):.3f}')")
  while [ $# -gt 0 ]; do
    [ ${#args[@]} -gt 0 ] && [ "$1" != away ] && args+=(sleep "$gap")
    case "$1" in click | here | rclick | hold) BURST_STEPS+=" button" ;; key) BURST_STEPS+=" key" ;; esac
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
  BURST_AT=${EPOCHREALTIME/,/.}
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
# screens it saw, in order ($WORK/watch keeps when each came).
watched() {
  local mode=$1 final=$2 deadline
  shift 2
  : >"$WORK/watch"
  "$PYTHON" "$HERE/screen_watch.py" "$mode" >>"$WORK/watch" &
  local watcher=$!
  within 15 test -s "$WORK/watch" || fail "the screen watcher names no screen"
  deadline=$((SECONDS + 15))
  burst "$@"
  while [ "$(grep -v '^press' "$WORK/watch" | tail -n 1 | cut -d' ' -f2)" != "$final" ] &&
    [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.1
  done
  sleep 0.5  # a click that went astray would show by now
  kill "$watcher"
  wait "$watcher" 2>/dev/null || true
  SEEN=$(grep -v '^press' "$WORK/watch" | cut -d' ' -f2 | tr '\n' ' ')
  SEEN=${SEEN% }
}

# early STEP SCREEN: whether step STEP of the last burst (from 0) came too soon for the screen to
# answer it: made before the watcher had seen SCREEN there for 0.1 s (or it never saw it), or a
# press dated by the X server less than 0.345 s after the press before it (a loaded server dates
# the presses of a steady hand unevenly).
early() {
  "$PYTHON" - "$WORK/watch" "$BURST_AT" "$PACE" "$1" "$2" "$BURST_STEPS" <<'PY'
import sys
watch, burst_at, pace, step, screen = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
steps = sys.argv[6].split()
lines = [line.split() for line in open(watch)]
came = [float(l[0]) for l in lines if len(l) == 2 and l[1] == screen]
made = burst_at + step * pace  # xdotool sleeps at least this long, so the step came no sooner
if not came or made < came[0] + 0.1:
    sys.exit(0)
presses = [int(l[1]) for l in lines if len(l) == 3 and l[0] == 'press']
if step >= 1 and steps[step] == 'button' and steps[step - 1] == 'button' and len(presses) == steps.count('button'):
    p = steps[:step].count('button')
    if (presses[p] - presses[p - 1]) % 2**32 < 345:
        sys.exit(0)
sys.exit(1)
PY
}

# first_lost WANT: when the screens SEEN went otherwise than WANT (both lists of screen names, the
# first the one the burst began on), "STEP SCREEN" of the step that did not answer: the one made on
# the last screen both agree on; "more" when SEEN went on past WANT. Prints nothing when they agree.
first_lost() {
  local -a want=($1) seen=($SEEN)
  local k
  for ((k = 1; k < ${#want[@]}; k++)); do
    if [ "${seen[$k]:-}" != "${want[$k]}" ]; then
      echo "$((k - 1)) ${want[$((k - 1))]}"
      return
    fi
  done
  [ ${#seen[@]} -le ${#want[@]} ] || echo more
}

# press_gaps: the X server's times between the presses of the last burst, in ms.
press_gaps() {
  awk '$1 == "press" { if (n++) printf "%s%d", (n > 2 ? " " : ""), ($2 - t) % 4294967296; t = $2 }' "$WORK/watch"
}

declare -A LOST TRIED UNJUDGED
# A try of a case: run_try CASE TRY... runs the function TRY (with its arguments), which sets
# VERDICT to "ok", "lost" or "early" (a click unanswered, made too soon for its screen) and DETAIL
# to what went otherwise; an early try is made again, up to RETRIES more times. Counts the try; a
# lost one is reported (and kept as a screenshot when E2E_SHOTS is set). AFTER_TRY, if set, runs
# after each try.
AFTER_TRY=
run_try() {
  local name=$1 n
  shift
  for ((n = 0; n <= RETRIES; n++)); do
    "$@"
    [ "$VERDICT" = early ] && [ "$n" -lt "$RETRIES" ] || break
    echo "again: $name at $PACE s${SLOW:+ (slow frames)}: too soon for its screen: $DETAIL (presses $(press_gaps) ms apart)"
    [ -n "${E2E_SHOTS:-}" ] && shot "again_${name// /_}_$PACE${SLOW:+_slow}_$n"
    $AFTER_TRY
  done
  TRIED[$name]=$((${TRIED[$name]:-0} + 1))
  case "$VERDICT" in
    ok) ;;
    early) UNJUDGED[$name]=$((${UNJUDGED[$name]:-0} + 1)) ;;
    *)
      LOST[$name]=$((${LOST[$name]:-0} + 1))
      echo "lost: $name at $PACE s${SLOW:+ (slow frames)}: $DETAIL (presses $(press_gaps) ms apart)"
      [ -n "${E2E_SHOTS:-}" ] && shot "lost_${name// /_}_$PACE${SLOW:+_slow}_${TRIED[$name]}"
      ;;
  esac
  $AFTER_TRY
  return 0
}

# judge_screens WANT: VERDICT and DETAIL of a burst whose screens should have been WANT.
judge_screens() {
  local lost
  DETAIL=$SEEN
  lost=$(first_lost "$1")
  if [ -z "$lost" ]; then VERDICT=ok
  elif [ "$lost" != more ] && early $lost; then VERDICT=early
  else VERDICT=lost
  fi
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
# Back in the world from its pause menu or a chest screen, unhurried, at the start of a day (so
# that a long run never meets a night, whose dark ground would look like a button's face).
to_world() {
  local deadline=$((SECONDS + 60))
  read_state
  while [ "$STATE" = pause ] || share_is panel $PANEL -ge 90; do
    [ "$SECONDS" -lt "$deadline" ] || fail "never back in the world"
    xdotool key Escape
    sleep 0.7
    read_state
  done
  run_commands "/time day"
  settle
}

option() { sed -n "s/^$1:\([0-9]*\).*$/\1/p" "$WORK/game/options.txt"; }

screens_try() {  # WANT FINAL STEP...: a burst over the title screens
  local want=$1
  shift
  to_title
  watched title "$@"
  judge_screens "$want"
}

sensitivity_try() {
  local sens want x
  to_title
  sens=$(option mouse_sensitivity)
  if [ "${sens:-130}" -le 130 ]; then want=$((${sens:-130} + 50)) x=770; else want=$((sens - 50)) x=510; fi
  watched title options click 640 432 click "$x" 223 click "$x" 223 click "$x" 223 click "$x" 223 click "$x" 223
  click_button 640 677
  sens=$(option mouse_sensitivity)
  DETAIL="sensitivity $sens, not $want"
  VERDICT=ok
  if [ "$sens" != "$want" ]; then
    # As many steps as went unanswered, made before the options were there, are no loss.
    local lost=$(((want > sens ? want - sens : sens - want) / 10)) step ahead=0
    for ((step = 1; step <= 5; step++)); do early "$step" options && ahead=$((ahead + 1)); done
    if [ "$lost" -le "$ahead" ]; then VERDICT=early; else VERDICT=lost; fi
  fi
}

title_cases() {
  local t
  for ((t = 0; t < TRIES; t++)); do
    run_try "Singleplayer, then Back" screens_try "title worlds title" title click 640 317 click 640 648
    run_try "six clicks" screens_try "title worlds create worlds title options title" title \
      click 640 317 click 640 576 click 640 605 click 640 648 click 640 432 click 640 677
    run_try "Options..., then + or - five times" sensitivity_try
  done
}

# open_world: from the title, the world set up afresh is opened; leave_world: Save and Quit.
open_world() {
  to_title
  set_up_world
  click_button 640 317
  until_button hovered 590 144 300
  xdotool click 1
  until_button gone 640 648
  settle
}
leave_world() {
  to_world
  xdotool key Escape
  until_button hovered 640 468
  xdotool click 1          # Save and Quit to Title
  until_button shown 640 317
}
# After a try in the world that went otherwise, the world is set up again: the pointer may have
# turned the view while the pointer was held for looking, and a click may have broken the chest.
again_if_astray() {
  [ "$VERDICT" = ok ] && return
  leave_world
  open_world
}

pause_try() {
  to_world
  watched world world key Escape click 640 274
  judge_screens "world pause world"
}

chest_try() {
  to_world
  watched world chest rclick click 484 245 away 900 600
  slot_taken() { share_is panel $PANEL -ge 90 && share_is dirt $SLOT0 -lt 10; }
  DETAIL="the slot was not taken from ($SEEN)"
  if within 10 slot_taken; then
    VERDICT=ok
    # the dirt goes back
    xdotool mousemove 484 245 && settle && xdotool click 1 && xdotool mousemove 900 600
    until_share dirt $SLOT0 -ge 30
  elif early 1 chest; then VERDICT=early
  else VERDICT=lost
  fi
}

world_cases() {
  local t AFTER_TRY=again_if_astray
  for ((t = 0; t < TRIES; t++)); do
    run_try "Escape, then Back to Game" pause_try
    run_try "a right click opens a chest, then its first slot" chest_try
  done
}

# sand_below: sand under the player's feet, in sight.
sand_below() {
  to_world
  run_commands "/fill 8 65 8 8 65 8 sand" "/tp 8.5 66 8.5"
  within 30 share_is sand $BELOW -ge 60
}

mine_try() {
  if ! sand_below; then
    # The view went astray in a try before (a pointer move read while the pointer was held for
    # looking): the world is set up again, looking straight down.
    echo "the sand is out of sight: the world is set up again"
    [ -n "${E2E_SHOTS:-}" ] && shot "sand_out_of_sight_$PACE${SLOW:+_slow}"
    leave_world
    open_world
    sand_below || fail "sand covers $(share_of sand $BELOW)% of $BELOW, never 60%"
  fi
  xdotool key Escape
  until_state pause
  settle
  watched world world click 640 274 hold 1.5
  DETAIL="the sand is still there ($SEEN)"
  if within 10 share_is sand $BELOW -lt 20; then VERDICT=ok
  elif early 1 world; then VERDICT=early
  else VERDICT=lost
  fi
}

mine_cases() {
  local t AFTER_TRY=again_if_astray
  for ((t = 0; t < TRIES; t++)); do run_try "Back to Game, then a hold that mines" mine_try; done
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
  open_world
  for PACE in $PACES; do world_cases; done
  for PACE in $PACES; do mine_cases; done
  shot "world_$round"
  leave_world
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
  echo "$c: ${LOST[$c]:-0} lost of ${TRIED[$c]}${UNJUDGED[$c]:+, ${UNJUDGED[$c]} made too soon every time}"
  [ "${LOST[$c]:-0}" -eq 0 ] || status=1
  [ "${UNJUDGED[$c]:-0}" -lt "${TRIED[$c]}" ] || { echo "$c: no try could be judged"; status=1; }
done
[ "$status" -eq 0 ] || fail "brisk clicks were lost"
echo "ok"
