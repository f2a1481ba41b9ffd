#!/usr/bin/env bash
# Two real games in one private network namespace: a host, and a second game whose player joins it
# through the LAN menu in the real window (xdotool). When the host's process is killed, the joined
# player is told so on screen within seconds, over the running world, through the pause menu, until
# leaving the world, and the host's figure goes. Then the same with a host that vanishes without a
# word (the namespace's only network link goes down, as a cable pulled out): the joined game
# notices it by itself.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
shared_netns
command -v xdotool >/dev/null || fail "xdotool is needed to drive the window (scripts/setup installs it)"

# start_host N: a hosted world (standing still) whose output goes to host<N>.out.
start_host() {
  "${IN_NS[@]}" env TRV426_HOST=1 TRV426_FREEZE=1 TRV426_NETCOST=1 "$WORK/game/tessarine" \
    >"$WORK/host$1.out" 2>"$WORK/host$1.err" &
  HOST_PID=$!
  BACKGROUND+=("$HOST_PID")
  wait_line "$WORK/host$1.out" NETREADY 1 "$HOST_PID" >/dev/null
}

# status: the joined game's STATUS line, asked for through its command file.
status() {
  local n
  n=$(grep -c "^STATUS " "$OUT" || true)
  printf 'status\n' >"$WORK/cmd.tmp" && mv "$WORK/cmd.tmp" "$WORK/cmd"
  wait_line "$OUT" STATUS "$((n + 1))" "$GAME_PID"
}

# How long the joined game may take to tell its player that the host has gone: a host whose system
# closes the connection is noticed at once, a silent one after about 5 s (the client's LOST_AFTER).
# The bound leaves room for a loaded machine and a sanitizer build, but not for a minute's time-out.
LOST_WITHIN=20

# The wall clock in milliseconds.
now_ms() {
  local t=${EPOCHREALTIME//[.,]/}
  echo $((10#$t / 1000))
}

# until_lost T0: waits until the joined game shows the lost-host line; fails when that takes more
# than LOST_WITHIN s from T0 (now_ms taken before the host went). Sets LOST (the game's status line)
# and TOOK (the time taken, "6.2 s"). The time counts to the answer that showed the line, so it is
# never shorter than the real one.
until_lost() {
  local t0=$1 took
  while :; do
    LOST=$(status)
    took=$(($(now_ms) - t0))
    TOOK="$((took / 1000)).$((took % 1000 / 100)) s"
    [ "$took" -le $((LOST_WITHIN * 1000)) ] ||
      fail "the joined game had not told its player within $LOST_WITHIN s ($TOOK): '$LOST'"
    [[ "$LOST" == *" lost=None "* ]] || return 0
    sleep 0.2
  done
}

# join_through_menu: from the main menu, Multiplayer, then Join Game (the address is 127.0.0.1).
join_through_menu() {
  click_button 640 374
  until_button hovered 640 446
  xdotool click 1
  local deadline=$((SECONDS + 60)) now
  until [[ "$(status)" == "STATUS state=playing lost=None "*" avatars=1 "* ]]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the join did not start a world with the host's figure in it"
    sleep 0.2
  done
}

shot() {
  local n
  n=$(grep -c "^SHOT " "$OUT" || true)
  printf 'shot %s\n' "$1" >"$WORK/cmd.tmp" && mv "$WORK/cmd.tmp" "$WORK/cmd"
  wait_line "$OUT" SHOT "$((n + 1))" "$GAME_PID" >/dev/null
}

start_host 1
"${IN_NS[@]}" env TRV426_CMDFILE="$WORK/cmd" "$WORK/game/tessarine" >"$OUT" 2>"$ERR" &
GAME_PID=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$GAME_PID" | head -1) || true
[ -n "$window" ] || fail "no window of the joining game"
xdotool windowraise "$window" windowfocus --sync "$window" >/dev/null 2>&1 || true  # over the host's
join_through_menu

# 1. The host's process is killed: its system closes the connection.
t0=$(now_ms)
kill -KILL "$HOST_PID"
until_lost "$t0"
echo "host killed: told after $TOOK: $LOST"
# The reader sees the end (closed or reset, as the host's system had our last state read or not),
# unless the game's next state goes out first and finds the connection gone: the first to notice
# names the reason (the client's own tests hold it to that).
ended='closed by the server|Connection reset by peer|could not send: (Broken pipe|Connection reset by peer)'
[[ "$LOST" =~ ^STATUS\ state=playing\ lost=Lost\ the\ connection\ to\ the\ host\ \(($ended)\)\.\  ]] ||
  fail "status: '$LOST'"
[[ "$LOST" == *" avatars=0 mobs=0" ]] || fail "the host's figure or mobs stayed: '$LOST'"
shot "$WORK/host_gone.png"
cp "$WORK/host_gone.png" "${E2E_KEEP:-$WORK}/" 2>/dev/null || true
# The line on its dark strip near the top, below the debug text: no sky shows through it.
png_check "$WORK/host_gone.png" --in 420,125,860,165 sky '<=0.5'
xdotool key Escape  # the pause menu: the line stays (out of the menu's way)
[[ "$(status)" == "STATUS state=pause lost=Lost the connection to the host "* ]] || fail "the line went with the pause menu"
click_button 640 468  # Save and Quit to Title
[[ "$(status)" == "STATUS state=menu lost=None "* ]] || fail "the line outlived the world"

# 2. The host goes silent: the namespace's link goes down under both games.
start_host 2
xdotool windowraise "$window" windowfocus --sync "$window" >/dev/null 2>&1 || true  # over the new host's
join_through_menu
t0=$(now_ms)
"${IN_NS[@]}" ip link set lo down
until_lost "$t0"
echo "link down: told after $TOOK: $LOST"
[[ "$LOST" == "STATUS state=playing lost=Lost the connection to the host ("*"). lan="* ]] || fail "status: '$LOST'"
[[ "$LOST" != *"closed by the server"* ]] || fail "a silent host cannot have closed the connection: '$LOST'"
[[ "$LOST" == *" avatars=0 mobs=0" ]] || fail "the host's figure or mobs stayed: '$LOST'"
"${IN_NS[@]}" ip link set lo up

xdotool key Escape
click_button 640 468  # Save and Quit to Title
until_button hovered 640 490  # Quit Game
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
echo "ok"
