#!/usr/bin/env bash
# Every chat command once through the command runner, then the chat bar typed into key by key,
# then the pause menu's creative toggle hidden and shown; and a thunderstorm forced on.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_FREEZE=1 TRV426_CMDTEST=1 TRV426_WEATHER=thunder TRV426_QUIT_AFTER=1
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
want_line "CMD give: Gave 5 Diamond | count: 5"
want_line "CMD gamemode: Game mode set to creative | mode: creative"
want_line "CMD time: Time set to 14000 | t: 14000"
want_line "CMD tp: Teleported to 100 70 -50 | pos: [100, 70, -50]"
# The teleport generated the chunks around its landing, so the whole fill lands.
want_line "CMD fill: Filled 9 blocks with Stone | block: 1"
want_line "CMD bad: Unknown command: /nope  (try /help)"
want_line "CMD help: /gamemode /give /time /tp /fill /weather /help"
want_line "CMD chat_open: True | typed: '/time day'"
want_line "CMD after_enter open: False | time: 1000"
want_line "CMD creative_btn (cmds OFF): False"
want_line "CMD creative_btn (cmds ON): True"
want_line "WEATHERTEST state=2 snow=False active_drops=130"
[ "$(wc -l <"$OUT")" -eq 12 ] || fail "$(wc -l <"$OUT") lines, want 12"
json_get "$HOME/.tessarine_v426_clone/saves/New_World/level.json" 'd["allow_commands"]' | grep -qx True \
  || fail "the commands switch was not saved"
echo "ok"
