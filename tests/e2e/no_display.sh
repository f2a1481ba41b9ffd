#!/usr/bin/env bash
# Without a display the game says so in one line and ends with status 1 at once, instead of
# running unseen on SDL's offscreen driver; that driver still runs the game when named.
source "$(dirname "$0")/e2e_lib.bash"

# A display number no server answers on.
n=90
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done

# Each case: the variables, then the one error-stream line it must give.
check() {
  local want=$1
  shift
  run_game -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@" TRV426_QUIT_AFTER=1
  [ "$STATUS" -eq 1 ] || fail "$*: exit status $STATUS, want 1"
  [ "$(cat "$ERR")" = "$want" ] || fail "$*: error stream"
  [ ! -s "$OUT" ] || fail "$*: printed something"
  [ -z "$(find "$HOME" -mindepth 1 -print -quit)" ] || fail "$*: wrote into HOME: $(find "$HOME" -mindepth 1)"
}
check "could not open the window: no display (DISPLAY is not set)" -u DISPLAY
check "could not open the window: cannot reach the X display \":$n\"" DISPLAY=":$n"

# Asked for by name, the offscreen driver runs the game as before.
run_game -u DISPLAY SDL_VIDEODRIVER=offscreen TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "offscreen by name: exit status $STATUS"
echo "ok"
