#!/usr/bin/env bash
# The sound check before any world: every clip of the audio folder loaded (the null audio output
# still plays them), the stone dig clip among them, and the full particle pool.
source "$(dirname "$0")/e2e_lib.bash"

run_game TRV426_SNDCHECK=1 TRV426_QUIT_AFTER=0.5
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
clips=$(find -L "$WORK/game/assets/audio" -maxdepth 1 -name '*.wav' | wc -l)
[ "$clips" -gt 0 ] || fail "no clips in the build's audio folder"
[ "$(cat "$OUT")" = "SNDCHECK clips=$clips sample=True particles_pool=90" ] || fail "sound line"
echo "ok"
