#!/usr/bin/env bash
# A hosted night world with a frozen herd of seven mobs, the first of them (a pig) killed for its
# two pork, and a second player on this machine that joins after the herd's arena was built: it
# finds the arena's edits in its welcome and sees the six living herd mobs in the host's mob
# broadcasts (it reports every 2 s; the run lasts until a report has seen them).
source "$(dirname "$0")/e2e_lib.bash"

start_game TRV426_FREEZE=1 TRV426_HOST=1 TRV426_TIME=18000 TRV426_MOBS=1 TRV426_FREEZEMOBS=1 TRV426_KILL=1 \
  TRV426_FAKEPEER=1
until_line PEERSEEN 'mobs_in_broadcast=([6-9]|[1-9][0-9]+) '
peer=$LINE
end_game
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
want_line "KILLTEST dead=True loot_dropped=2"
[[ "$peer" =~ ^PEERSEEN\ mobs_in_broadcast=([0-9]+)\ welcome_edits=([0-9]+)$ ]] || fail "peer line: '$peer'"
[ "${BASH_REMATCH[1]}" -ge 6 ] || fail "the peer saw ${BASH_REMATCH[1]} mobs"
[ "${BASH_REMATCH[2]}" -ge 100 ] || fail "the peer's welcome held ${BASH_REMATCH[2]} edits"
echo "ok"
