# Shared by the end-to-end scripts (sourced, never run by itself). Each script is called with the
# game binary and the build folder. The game runs from a private copy in a temporary folder, so
# that its options file lands there, with the build's assets beside it and HOME pointed at an
# empty temporary folder; audio goes to the audio library's null output.

set -euo pipefail

GAME_BIN=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
BUILD_DIR=$(cd "$2" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi

WORK=$(mktemp -d)
GAME_PID=
BACKGROUND=()  # further processes a script started (stop_background ends them, newest first)
trap 'stop_game; stop_background; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/home" "$WORK/game"
cp "$GAME_BIN" "$WORK/game/tessarine"
ln -s "$BUILD_DIR/assets" "$WORK/game/assets"
export HOME="$WORK/home"
export ALSOFT_DRIVERS=null
# The Python interpreter itself, looked up once: a version manager's wrapper that the PATH may
# name instead costs seconds a start on a busy machine, and the helpers below start it often.
PYTHON=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) || PYTHON=python3
OUT="$WORK/stdout"
ERR="$WORK/stderr"
STATUS=0

fail() {
  [ -n "${E2E_SHOTS:-}" ] && python3 "$HERE/screen_shot.py" "$E2E_SHOTS/failed.png" 2>/dev/null || true
  echo "FAIL: $*"
  echo "--- stdout"; cat "$OUT" 2>/dev/null || true
  echo "--- stderr"; cat "$ERR" 2>/dev/null || true
  exit 1
}

# The game runs in a network namespace of its own with only a loopback device, so that a world it
# hosts gets the LAN port whatever else on this machine holds it, and nothing it does reaches the
# network. The X display is still reached through its socket file.
NETNS=(unshare --net --map-root-user)
if ! "${NETNS[@]}" ip link set lo up 2>"$WORK/netns.err"; then
  echo "FAIL: cannot make a private network namespace for the game ($(tr '\n' ' ' <"$WORK/netns.err"))"
  echo "      the end-to-end runs need 'unshare --net --map-root-user' (util-linux) and 'ip' (iproute2)"
  exit 1
fi

# run_game VAR=value ...: runs the game with those variables; sets STATUS.
run_game() {
  STATUS=0
  "${NETNS[@]}" sh -c 'ip link set lo up && exec env "$@"' run_game "$@" "$WORK/game/tessarine" \
    >"$OUT" 2>"$ERR" || STATUS=$?
}

# The first stdout line that starts with the tag word $1 (empty when there is none).
line_of() { grep -m1 "^$1 " "$OUT" || true; }

# until_line TAG [REGEX]: waits at most a minute for a stdout line of the game started with
# start_game that starts with the tag word TAG (and goes on to match REGEX, when given); sets LINE.
until_line() {
  local deadline=$((SECONDS + 60)) alive
  while :; do
    alive=yes
    kill -0 "$GAME_PID" 2>/dev/null || alive=
    LINE=$(grep -m1 -E "^$1 ${2:-}" "$OUT" || true)
    [ -z "$LINE" ] || return 0
    [ -n "$alive" ] || fail "the game ended without a $1 line${2:+ matching '$2'}"
    [ "$SECONDS" -lt "$deadline" ] || fail "no $1 line${2:+ matching '$2'} within a minute"
    sleep 0.1
  done
}

# The value of key $2 in line $1 ("chunks=81" -> 81).
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"; }

# png_check FILE flags...: size 1280 x 720 and the given content checks (see png_check.py).
png_check() {
  command -v python3 >/dev/null || fail "python3 is needed to read screenshots"
  "$PYTHON" "$HERE/png_check.py" "$1" 1280 720 "${@:2}" || fail "screenshot $1"
}

# Marks the help panel as seen, so that a world's first start does not open it over the view.
help_seen() { printf 'help_seen:1\n' >"$WORK/game/options.txt"; }

# Fails unless stdout holds exactly line $1 (a whole line, compared as text).
want_line() { grep -qxF -- "$1" "$OUT" || fail "missing line: '$1'"; }

# json_get FILE EXPR: EXPR evaluated by python3 with the file's JSON as d ('len(d["overworld"])').
json_get() { "$PYTHON" -c 'import json, sys; d = json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"; }

# Copies the committed world "Fixed Seed" (seed 1737, by day, the player at the spawn point) into
# the saves folder, so that a run with TRV426_LOAD="Fixed Seed" shows the same scene every time.
FIXED_WORLD="Fixed Seed"
use_fixed_world() {
  mkdir -p "$HOME/.tessarine_v426_clone/saves"
  cp -r "$HERE/worlds/Fixed_Seed" "$HOME/.tessarine_v426_clone/saves/"
}

# --- Driving the real window with xdotool, as a player would ---------------------------------
# Button centres are pixels of the 1280 x 720 window, which opens at the screen's top-left corner.

# start_game VAR=value ...: starts the game in the background with those variables, in a network
# namespace of its own as run_game does; sets GAME_PID (the game's own process).
start_game() {
  "${NETNS[@]}" sh -c 'ip link set lo up && exec env "$@"' run_game "$@" "$WORK/game/tessarine" \
    >"$OUT" 2>"$ERR" &
  GAME_PID=$!
}

# start_game_window VAR=value ...: start_game, then waits until the game's window shows.
start_game_window() {
  command -v xdotool >/dev/null || fail "xdotool is needed to drive the window (scripts/setup installs it)"
  start_game "$@"
  timeout 60 xdotool search --sync --onlyvisible --name '^Tessarine Vesk' >/dev/null || fail "no game window"
}

# end_game: ends the game the way closing its window does (a quit signal: the exit hook saves)
# and waits for it; sets STATUS.
end_game() {
  kill -TERM "$GAME_PID" 2>/dev/null || true
  wait_game_exit
}

# Ends a game still running (a failed script).
stop_game() {
  if [ -n "$GAME_PID" ] && kill -0 "$GAME_PID" 2>/dev/null; then
    kill "$GAME_PID"
    wait "$GAME_PID" 2>/dev/null || true
  fi
}

# wait_game_exit: waits at most 60 s for the game to end by itself; sets STATUS.
wait_game_exit() {
  local deadline=$((SECONDS + 60))
  while kill -0 "$GAME_PID" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the game did not end"
    sleep 0.1
  done
  STATUS=0
  wait "$GAME_PID" || STATUS=$?
  GAME_PID=
}

# screen_digest X0,Y0,X1,Y1: a digest of what that region of the screen shows.
screen_digest() {
  "$PYTHON" -c 'import hashlib, sys
sys.path.insert(0, sys.argv[1])
from button_state import grab
x0, y0, x1, y1 = (int(v) for v in sys.argv[2].split(","))
print(hashlib.sha1(repr(grab(x0, y0, x1 - x0, y1 - y0)).encode()).hexdigest())' "$HERE" "$1"
}

# until_changed X0,Y0,X1,Y1 DIGEST: waits at most a minute until that region shows something else
# than when DIGEST was taken (a label the last click changed, say).
until_changed() {
  local deadline=$((SECONDS + 60))
  while [ "$(screen_digest "$1")" = "$2" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen at $1 never changed"
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early"
    sleep 0.1
  done
}

# until_screen REGION CLASS LIMIT: waits at most a minute until that region of the screen meets
# the limit (see screen_share.py): "until_screen 400,0,960,120 sky '>=90'" waits for a drawn frame.
until_screen() {
  local deadline=$((SECONDS + 60)) share
  while :; do
    share=$("$PYTHON" "$HERE/screen_share.py" "$@") && return 0
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen shows $2 on ${share:-?}% of $1, never $3"
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early"
    sleep 0.1
  done
}

# button_at X Y [WIDTH]: "hovered", "shown" or "none" (see button_state.py).
button_at() { "$PYTHON" "$HERE/button_state.py" "$@"; }

# A screen takes no click within a moment (0.2 s) of showing, nor the rest of a run of clicks
# that began before, so that the second click of the double click that opened it presses nothing
# there. A player who looks at a screen before clicking waits longer than that; so do the
# scripts, with `settle` before they click.
settle() { sleep 0.7; }

# until_button WHAT X Y [WIDTH]: waits at most 60 s until the button at (X, Y) is WHAT ("gone":
# not drawn), putting the pointer on it meanwhile when WHAT is "hovered" (a window that frees the
# pointer puts it back where it was captured). Hovered, it then settles: the caller may click.
until_button() {
  local deadline=$((SECONDS + 60)) now
  while :; do
    [ "$1" = hovered ] && xdotool mousemove "$2" "$3"
    now=$(button_at "${@:2}")
    case "$1:$now" in
      hovered:hovered) settle; return 0 ;;
      shown:shown | gone:none) return 0 ;;
    esac
    [ "$SECONDS" -lt "$deadline" ] || fail "the button at $2,$3 is $now, never $1"
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended early"
    sleep 0.1
  done
}

# click_button X Y: points at the button, clicks it once it shows hovered, and waits until it is
# gone (the click has been handled before the pointer moves on).
click_button() {
  until_button hovered "$1" "$2"
  xdotool click 1
  until_button gone "$1" "$2"
}

# quick_click X Y: like click_button, but the pointer comes from the far corner in the same
# instant as the click, so that the click's frame holds the pointer's travel as motion.
quick_click() {
  until_button hovered "$1" "$2"
  xdotool mousemove 1240 700
  until_button shown "$1" "$2"
  xdotool mousemove "$1" "$2" click 1
  until_button gone "$1" "$2"
}

# shot NAME: saves what the screen shows as NAME.png in $E2E_SHOTS (a folder to look at the
# pictures afterwards), or in the run's own folder when that is not set.
shot() { "$PYTHON" "$HERE/screen_shot.py" "${E2E_SHOTS:-$WORK}/$1.png" || fail "no screenshot $1"; }

# --- Several processes in one private network namespace ---------------------------------------

# Ends the processes of BACKGROUND that still run, newest first.
stop_background() {
  local i p
  for ((i = ${#BACKGROUND[@]} - 1; i >= 0; i--)); do
    p=${BACKGROUND[$i]}
    if kill -0 "$p" 2>/dev/null; then
      kill "$p" 2>/dev/null || true
      wait "$p" 2>/dev/null || true
    fi
  done
}

# shared_netns: makes a network namespace with its loopback up that lives as long as this script
# (a sleeping process holds it); "${IN_NS[@]}" CMD... then runs a command inside it in its own
# place (so $! of a command started in the background is the command's own id; PYTHON, above,
# is the interpreter itself, not a launcher that would run it as a child).
NS_PID=
IN_NS=()
shared_netns() {
  unshare --net --map-root-user sleep infinity &
  NS_PID=$!
  BACKGROUND+=("$NS_PID")
  IN_NS=(nsenter -t "$NS_PID" -n -U --preserve-credentials)
  local deadline=$((SECONDS + 30))
  until "${IN_NS[@]}" ip link set lo up 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "cannot make a private network namespace ('unshare', 'nsenter' and 'ip' are needed)"
    sleep 0.1
  done
}

# wait_line FILE TAG [N [PID...]]: waits (at most 240 s) until FILE holds N lines (default 1)
# starting with the word TAG, and prints the last of them; fails when one of the PIDs ends first.
wait_line() {
  local file=$1 tag=$2 n=${3:-1} deadline=$((SECONDS + 240)) line p
  shift $(($# < 3 ? $# : 3))
  while :; do
    line=$(grep "^$tag " "$file" 2>/dev/null | sed -n "${n}p" || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    # (fail writes to stderr here: a caller may be reading this function's output)
    [ "$SECONDS" -lt "$deadline" ] || { OUT=$file; fail "no $tag line (number $n) in $file" >&2; }
    for p in "$@"; do kill -0 "$p" 2>/dev/null || { OUT=$file; fail "process $p ended early" >&2; }; done
    sleep 0.1
  done
}
