#!/usr/bin/env bash
# A save killed at any of its file renames or file syncs loses nothing. The fixed world gets
# blocks and items; then it is played again and again under strace, each run putting the same
# blocks again (so that its exit save writes every file, the edits file too) and killed at the next
# rename (renameat: a save renames within its world's folder), then fsync, of that save, and
# after each kill a plain run loads what it left (finishing a save cut short after its commit
# mark, clearing away one cut short before it): the load lines and the files of items, blocks
# and containers must be as they were. Then the same at each call of an autosave, which
# the writer's thread makes while the frames go on.
source "$(dirname "$0")/e2e_lib.bash"
command -v strace >/dev/null || fail "strace is needed (scripts/setup installs it)"

use_fixed_world
help_seen
export MESA_SHADER_CACHE_DISABLE=true  # no renames or syncs but the game's own
world="$HOME/.tessarine_v426_clone/saves/Fixed_Seed"
play=(TRV426_FREEZE=1 "TRV426_LOAD=$FIXED_WORLD" TRV426_QUIT_AFTER=0.2)

# Something to lose: eight placed blocks and a full inventory.
run_game "${play[@]}" TRV426_DEMO=1 TRV426_INV=1
[ "$STATUS" -eq 0 ] || fail "first run: exit status $STATUS"
contents() { (cd "$world" && cat inventory.json edits.json containers.json | md5sum); }
kept=$(contents)
want_edit=$(json_get "$world/edits.json" \
  '"EDITCHECK cell=(%d,%d,%d) want=%d got=%d count=%d" % (tuple(d["overworld"][0]) + (d["overworld"][0][3], len(d["overworld"])))')

# played_under_strace STRACE-ARGS...: one run of play (and of the settings in `also`) under strace;
# sets STATUS.
also=()
played_under_strace() {
  STATUS=0
  # (A subshell, so that the shell's word about the killed job goes nowhere.)
  (env "${play[@]}" "${also[@]}" strace -f -qq "$@" "$WORK/game/tessarine" >"$OUT" 2>"$ERR"; exit $?) 2>/dev/null || STATUS=$?
}

# The run loaded the world whole: its load lines, and the files as they were.
loaded_whole() {
  grep -q '^LOADTEST name=Fixed Seed pos=\[8.5, 66.0, 8.5\] hp=20 ' "$OUT" || fail "$1: no load line"
  want_line "$want_edit"
  [ "$(contents)" = "$kept" ] || fail "$1: the files of items, blocks and containers changed"
}

# kill_at_each_call WHAT SAVES: a run makes SAVES saves (the start save first, the exit save last).
# A save keeps the edits file as it stands while no block has changed since it was read or written,
# so a run that changes nothing makes SAVES saves of the same calls. A run that puts the first run's
# blocks again, once the world has started, changes blocks (to what they were): its second save
# writes the edits file, the same text again, and the saves after it keep it. One such run is killed
# at each rename, then each fsync, of that second save.
counted=()
kill_at_each_call() {
  local what=$1 saves=$2 call total keep write k
  for call in renameat fsync; do
    also=()
    played_under_strace -o "$WORK/trace" -e trace="$call"
    [ "$STATUS" -eq 0 ] || fail "counting ${call}s: exit status $STATUS"
    total=$(grep -c "$call(" "$WORK/trace")
    keep=$((total / saves))
    [ "$keep" -ge 5 ] && [ $((keep * saves)) -eq "$total" ] || fail "$total ${call}s in $saves saves that change nothing"
    also=(TRV426_DEMO=1)
    played_under_strace -o "$WORK/trace" -e trace="$call"
    [ "$STATUS" -eq 0 ] || fail "counting ${call}s with the blocks put again: exit status $STATUS"
    write=$(($(grep -c "$call(" "$WORK/trace") - (saves - 1) * keep))
    # Writing the edits file takes calls of its own beside the other files'.
    [ "$write" -gt "$keep" ] || fail "the save that writes the edits file makes $write ${call}s, one that keeps it $keep"
    for k in $(seq "$write"); do
      played_under_strace -o /dev/null -e trace="$call" -e inject="$call:signal=KILL:when=$((keep + k))"
      [ "$STATUS" -eq 137 ] || fail "$call $k of the $what: exit status $STATUS, not killed there"
      # The next run loads what the kill left (and finishes or clears it away), so that the next
      # kill meets a folder with no save cut short in it and lands where it is counted.
      run_game "${play[@]}"
      [ "$STATUS" -eq 0 ] || fail "the run after $call $k of the $what: exit status $STATUS"
      loaded_whole "the run after the kill at $call $k of the $what"
    done
    counted+=("$write ${call}s of the $what")
  done
  also=()
}
kill_at_each_call "exit save" 2
# The first frame of play makes an autosave, between the start save and the exit save.
play+=(TRV426_AUTOSAVE=0)
kill_at_each_call "autosave" 3
run_game "${play[@]}"
[ "$STATUS" -eq 0 ] || fail "last run: exit status $STATUS"
loaded_whole "the run after the last kill"
echo "ok: killed at each of ${counted[*]}"
