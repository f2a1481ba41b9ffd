#!/usr/bin/env bash
# The real window driven with xdotool: a world whose disk fills up while it is played is left with
# "Save and Quit to Title"; the save fails, and the main menu says so (and that changes since the
# last save may be lost) until Escape dismisses it. The saves folder is a small tmpfs of the game's
# own mount namespace, filled to the last byte on the script's word.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
shots=${TV_E2E_SHOTS:-$WORK}
saves="$HOME/.tessarine_v426_clone/saves"
said="Could not save the world: level.json: No space left on device"
notice_band=300,605,980,636  # the notice's line under the buttons
command -v xdotool >/dev/null || fail "xdotool is needed to drive the window (scripts/setup installs it)"

# The game in a mount namespace of its own over a 4 MiB tmpfs saves folder holding the fixed world;
# once $WORK/fill exists the folder is filled up and $WORK/filled appears.
unshare --mount --map-root-user sh -c '
  saves=$1 world=$2 work=$3
  shift 3
  mkdir -p "$saves" && mount -t tmpfs -o size=4m tmpfs "$saves" && cp -r "$world" "$saves/" || exit 90
  env "$@" "$work/game/tessarine" &
  pid=$!
  trap "kill \$pid" TERM
  while kill -0 "$pid" 2>/dev/null; do
    if [ -e "$work/fill" ] && [ ! -e "$work/filled" ]; then
      cat /dev/zero >"$saves/filler" 2>/dev/null
      touch "$work/filled"
    fi
    sleep 0.1
  done
  wait "$pid"
' fill_saves "$saves" "$HERE/worlds/Fixed_Seed" "$WORK" TRV426_FREEZE=1 "TRV426_LOAD=$FIXED_WORLD" >"$OUT" 2>"$ERR" &
GAME_PID=$!
timeout 60 xdotool search --sync --onlyvisible --name '^Tessarine Vesk' >/dev/null || fail "no game window"
deadline=$((SECONDS + 60))
until [ -n "$(line_of LOADTEST)" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the world did not load"
  sleep 0.1
done

touch "$WORK/fill"
until [ -e "$WORK/filled" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the saves folder was not filled"
  sleep 0.1
done
xdotool key Escape
click_button 640 468          # Save and Quit to Title
until_button shown 640 317    # the main menu's Singleplayer
"$PYTHON" "$HERE/screen_shot.py" "$shots/failed_leave_save_title.png"
png_check "$shots/failed_leave_save_title.png" --in "$notice_band" notice ">=1"
grep -qxF "$said" "$ERR" || fail "no line '$said' on stderr"

xdotool key Escape            # dismissed: within a minute the notice is gone
deadline=$((SECONDS + 60))
while "$PYTHON" "$HERE/screen_shot.py" "$shots/failed_leave_save_dismissed.png" &&
  ! "$PYTHON" "$HERE/png_check.py" "$shots/failed_leave_save_dismissed.png" 1280 720 --in "$notice_band" notice "<=0" >/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the notice is still shown after Escape"
done
until_button shown 640 317    # still the main menu

until_button hovered 640 490  # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "ok"
