#!/usr/bin/env bash
# --help and --version print and end with status 0 without opening a window; any other argument
# prints the usage on the error stream and ends with status 2. None of them touches HOME.
source "$(dirname "$0")/e2e_lib.bash"

usage_first="Usage: tessarine [--help | --version]"

# run_with ARG: the game with that one argument and no display; sets STATUS. None of these gets
# as far as the window, the network or a file.
run_with() {
  STATUS=0
  env -u DISPLAY "$WORK/game/tessarine" "$1" >"$OUT" 2>"$ERR" || STATUS=$?
}
for arg in --help -h; do
  run_with "$arg"
  [ "$STATUS" -eq 0 ] || fail "$arg: exit status $STATUS"
  [ "$(head -n1 "$OUT")" = "$usage_first" ] || fail "$arg: first line"
  grep -q -- "--version" "$OUT" || fail "$arg: the usage lacks --version"
  [ ! -s "$ERR" ] || fail "$arg: wrote to the error stream"
done

run_with --version
[ "$STATUS" -eq 0 ] || fail "--version: exit status $STATUS"
[[ "$(cat "$OUT")" =~ ^"Tessarine Vesk 4.2.6 (clone) "[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: output"
[ ! -s "$ERR" ] || fail "--version: wrote to the error stream"

for arg in --bogus world.txt --help=1; do
  run_with "$arg"
  [ "$STATUS" -eq 2 ] || fail "$arg: exit status $STATUS, want 2"
  [ "$(head -n1 "$ERR")" = "tessarine: unknown argument '$arg'" ] || fail "$arg: first error line"
  [ "$(sed -n 2p "$ERR")" = "$usage_first" ] || fail "$arg: no usage after it"
  [ ! -s "$OUT" ] || fail "$arg: printed on standard output"
done
[ -z "$(find "$HOME" -mindepth 1 -print -quit)" ] || fail "wrote into HOME: $(find "$HOME" -mindepth 1)"
echo "ok"
