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
shared_netns

"${IN_NS[@]}" env TRV426_HOST=1 TRV426_FREEZE=1 TRV426_CMDFILE="$WORK/host.cmd" TRV426_NETCOST=1 \
  "$WORK/game/tessarine" >"$WORK/host.out" 2>"$WORK/host.err" &
HOST_PID=$!
BACKGROUND+=("$HOST_PID")
wait_line "$WORK/host.out" NETREADY 1 "$HOST_PID" >/dev/null

"${IN_NS[@]}" env TRV426_JOIN=127.0.0.1 TRV426_FREEZE=1 TRV426_CMDFILE="$WORK/join.cmd" TRV426_NETCOST=32768 \
  "$WORK/game/tessarine" >"$WORK/join.out" 2>"$WORK/join.err" &
JOIN_PID=$!
BACKGROUND+=("$JOIN_PID")
ready=$(wait_line "$WORK/join.out" NETREADY 1 "$HOST_PID" "$JOIN_PID")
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
  ran=$(wait_line "$WORK/host.out" CMDFILE "$round" "$HOST_PID" "$JOIN_PID")
  [ "$ran" = "$FILLED" ] || fail "the host's fill: '$ran'"
  peer=$(wait_line "$WORK/join.out" PEERCOST "$round" "$HOST_PID" "$JOIN_PID")
  give join
  ran=$(wait_line "$WORK/join.out" CMDFILE "$round" "$HOST_PID" "$JOIN_PID")
  [ "$ran" = "$FILLED" ] || fail "the joined game's fill: '$ran'"
  typed=$(wait_line "$WORK/join.out" CMDCOST "$round" "$HOST_PID" "$JOIN_PID")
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
