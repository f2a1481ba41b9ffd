#!/usr/bin/env bash
# An OpenGL the shaders cannot run on ends the start with one line naming what the display
# offers and what the game needs, status 1, and never a running blank window: the software
# renderer is made to claim older versions, and a display without GLX is tried.
source "$(dirname "$0")/e2e_lib.bash"

NEEDS="the game needs OpenGL 2.1 with GLSL 1.20"

# refused VARS... : the game must end with status 1 and exactly one line of its own (the driver
# may add its own complaints about the faked version), which it puts in LINE.
LINE=
refused() {
  run_game "$@" TRV426_QUIT_AFTER=1
  [ "$STATUS" -eq 1 ] || fail "$*: exit status $STATUS, want 1"
  [ ! -s "$OUT" ] || fail "$*: printed something"
  local ours
  ours=$(grep -v '^Mesa \|^Please report at ' "$ERR" || true)
  [ "$(wc -l <<<"$ours")" -eq 1 ] || fail "$*: want one line of the game's own, have: $ours"
  [ -z "$(find "$HOME" -mindepth 1 -print -quit)" ] || fail "$*: wrote into HOME"
  LINE=$ours
}

refused MESA_GL_VERSION_OVERRIDE=1.5
[[ "$LINE" =~ ^"could not open the window: the display's OpenGL is 1.5 with GLSL "[0-9.]+" (".+"); $NEEDS"$ ]] ||
  fail "OpenGL 1.5: '$LINE'"
refused MESA_GL_VERSION_OVERRIDE=2.0
[[ "$LINE" =~ ^"could not open the window: the display's OpenGL is 2.0 with GLSL " ]] || fail "OpenGL 2.0: '$LINE'"
refused MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=110
[[ "$LINE" =~ ^"could not open the window: the display's OpenGL is 2.1 with no GLSL (".+"); $NEEDS"$ ]] ||
  fail "GLSL 1.10: '$LINE'"

# Exactly what the shaders need still plays.
run_game MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "OpenGL 2.1 with GLSL 1.20: exit status $STATUS"

# A display without GLX: no OpenGL context can be made at all.
# (The game's streams and status go to files of their own: xvfb-run's messages are not the game's.)
xvfb-run -a -s "-screen 0 1280x720x24 -extension GLX" sh -c \
  'TRV426_QUIT_AFTER=1 "$1" >"$2" 2>"$3"; echo $? >"$4"' run "$WORK/game/tessarine" "$OUT" "$ERR" "$WORK/status" \
  >"$WORK/xvfb.log" 2>&1 || true
[ "$(cat "$WORK/status" 2>/dev/null)" = 1 ] || fail "no GLX: exit status '$(cat "$WORK/status" 2>/dev/null)', want 1"
[ "$(cat "$ERR")" = "could not open the window: GLX is not supported" ] || fail "no GLX: error stream"
echo "ok"
