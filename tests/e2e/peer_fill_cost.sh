#!/usr/bin/env bash
# Two real games on this machine in one private network namespace: a host, and a second game that
# joins it. The host fills a 32 x 32 x 32 cube (32,768 cells) next to the joined player; then the
# joined game runs the very same /fill itself. The peer's fill costs the joined game's main thread
# no more CPU time than its own fill does, both in the controller's steps and in whole frames with
# drawing and uploads (each beyond what idle frames cost; see TRV426_NETCOST in
# game_hooks_net.cpp), and the joined game's resident memory stays within 50 MB of where it was
# when the peer's edits began.
source "$(dirname "$0")/e2e_lib.bash"

help_seen
NS_PID= HOST_PID= JOIN_PID=
cleanup() {
  local p
  for p in "$JOIN_PID" "$HOST_PID"; do
    if [ -n "$p" ] && kill -0 "$p" 2>/dev/null; then kill "$p"; wait "$p" 2>/dev/null || true; fi
  done
  if [ -n "$NS_PID" ]; then kill "$NS_PID" 2>/dev/null || true; wait "$NS_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

# The namespace lives as long as a sleeping process in it; both games enter it.
unshare --net --map-root-user sleep infinity &
NS_PID=$!
in_ns() { nsenter -t "$NS_PID" -n -U --preserve-credentials "$@"; }
deadline=$((SECONDS + 30))
until in_ns ip link set lo up 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "cannot enter the private network namespace"
  sleep 0.1
done

# wait_line FILE TAG [N]: waits (at most 240 s) until FILE holds N lines (1) starting with TAG;
# prints the last of them.
wait_line() {
  local deadline=$((SECONDS + 240)) line
  while :; do
    line=$(grep -m"${3:-1}" "^$2 " "$1" | sed -n "${3:-1}p" || true)
    [ -n "$line" ] && { echo "$line"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || { OUT=$1; ERR=${1%.out}.err; fail "no $2 line"; }
    kill -0 "$HOST_PID" 2>/dev/null || { OUT="$WORK/host.out"; ERR="$WORK/host.err"; fail "the host ended early"; }
    if [ -n "$JOIN_PID" ]; then
      kill -0 "$JOIN_PID" 2>/dev/null || { OUT="$WORK/join.out"; ERR="$WORK/join.err"; fail "the joined game ended early"; }
    fi
    sleep 0.2
  done
}

in_ns env TRV426_HOST=1 TRV426_FREEZE=1 TRV426_CMDFILE="$WORK/host.cmd" TRV426_NETCOST=1 \
  "$WORK/game/tessarine" >"$WORK/host.out" 2>"$WORK/host.err" &
HOST_PID=$!
wait_line "$WORK/host.out" NETREADY >/dev/null

in_ns env TRV426_JOIN=127.0.0.1 TRV426_FREEZE=1 TRV426_CMDFILE="$WORK/join.cmd" TRV426_NETCOST=32768 \
  "$WORK/game/tessarine" >"$WORK/join.out" 2>"$WORK/join.err" &
JOIN_PID=$!
ready=$(wait_line "$WORK/join.out" NETREADY)
[[ "$ready" =~ ^NETREADY\ at=(-?[0-9]+),(-?[0-9]+),(-?[0-9]+)$ ]] || fail "ready line: '$ready'"
x=${BASH_REMATCH[1]} y=${BASH_REMATCH[2]} z=${BASH_REMATCH[3]}
y0=$(( y + 31 > 127 ? 96 : y ))
fill="/fill $((x + 3)) $y0 $((z - 16)) $((x + 34)) $((y0 + 31)) $((z + 15)) stone"

# Each game takes its command file whole: written aside, then moved into place. The peer's fill
# and the typed one take turns, three times each, so that the machine's other work weighs on both
# alike; the sums are compared.
give() { printf '%s\n' "$fill" >"$WORK/cmd.tmp" && mv "$WORK/cmd.tmp" "$WORK/$1.cmd"; }
FILLED="CMDFILE ran=1 answer=Filled 32768 blocks with Stone"
for round in 1 2 3; do
  give host
  ran=$(wait_line "$WORK/host.out" CMDFILE "$round")
  [ "$ran" = "$FILLED" ] || fail "the host's fill: '$ran'"
  peer=$(wait_line "$WORK/join.out" PEERCOST "$round")
  give join
  ran=$(wait_line "$WORK/join.out" CMDFILE "$round")
  [ "$ran" = "$FILLED" ] || fail "the joined game's fill: '$ran'"
  typed=$(wait_line "$WORK/join.out" CMDCOST "$round")
  echo "peer's fill:  $peer"
  echo "typed fill:   $typed"
done

OUT="$WORK/join.out" ERR="$WORK/join.err"
python3 - "$WORK/join.out" <<'EOF' || fail "the figures above"
import re, sys
rows = {"PEERCOST": [], "CMDCOST": []}
for line in open(sys.argv[1]):
    tag = line.split(" ", 1)[0]
    if tag in rows:
        rows[tag].append({k: float(v) for k, v in re.findall(r"(\w+)=([-0-9.]+)", line)})
peer, typed = rows["PEERCOST"], rows["CMDCOST"]
total = lambda rs, key: sum(r[key] for r in rs)
ok = True
for key, what in (("step_ms", "the controller's steps"), ("cost_after_ms", "whole frames")):
    p, t = total(peer, key), total(typed, key)
    print(f"{what}: the peer's fills {p:.1f} ms, the typed ones {t:.1f} ms")
    ok = ok and p <= t
for r in peer:
    if r["rss_peak_mb"] - r["rss_start_mb"] > 50 or r["rss_end_mb"] - r["rss_start_mb"] > 50:
        print(f"memory went from {r['rss_start_mb']} MB to {r['rss_peak_mb']} MB at most"); ok = False
sys.exit(0 if ok else 1)
EOF
echo "ok"
