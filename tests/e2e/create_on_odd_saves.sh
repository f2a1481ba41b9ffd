#!/usr/bin/env bash
# Saves folders that cannot be searched or listed: a link to itself, a plain file, a folder the
# player may not read. The create screen still opens at once, the world starts, and its first save
# failing is reported as any failed save is. The unreadable folder needs a user other than root
# (root reads everything): run as root, the script runs that case as "nobody".
source "$(dirname "$0")/e2e_lib.bash"

data="$HOME/.tessarine_v426_clone"
mkdir -p "$data"
help_seen

check() {
  [ "$STATUS" -eq 0 ] || fail "$1: exit status $STATUS"
  [ "$(cat "$OUT")" = "CREATEPLAY state=playing mode=survival world=Menu Flow Test saveable=True" ] ||
    fail "$1: createplay line"
  grep -q "^Could not save the world: " "$ERR" || fail "$1: the failed save was not reported"
  echo "$1: $(grep -m1 "^Could not save" "$ERR")"
}

ln -s saves "$data/saves"
run_game TRV426_SCREEN=createplay TRV426_QUIT_AFTER=0.5
check "a saves folder that is a link to itself"

rm "$data/saves"
echo "not a folder" >"$data/saves"
run_game TRV426_SCREEN=createplay TRV426_QUIT_AFTER=0.5
check "a saves folder that is a plain file"

rm "$data/saves"
mkdir -m 000 "$data/saves"
if [ "$(id -u)" -ne 0 ]; then
  run_game TRV426_SCREEN=createplay TRV426_QUIT_AFTER=0.5
elif command -v setpriv >/dev/null; then
  # The run's folders as the other user needs them; the display's key readable to it. The
  # assets are copied in beside the game's own copy, and the game is started in that folder: the
  # build folder and the folder this script runs in may lie where the other user cannot go (a
  # checkout in root's home folder).
  chmod 755 "$WORK"
  chmod 777 "$WORK/game"
  rm "$WORK/game/assets"
  cp -RL "$BUILD_DIR/assets" "$WORK/game/assets"
  chmod -R a+rX "$WORK/game"
  chown -R 65534 "$HOME"
  cp "${XAUTHORITY:-/dev/null}" "$WORK/xauth" && chmod 644 "$WORK/xauth"
  STATUS=0
  (cd "$WORK/game" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env HOME="$HOME" XAUTHORITY="$WORK/xauth" TRV426_SCREEN=createplay TRV426_QUIT_AFTER=0.5 "$WORK/game/tessarine") \
    >"$OUT" 2>"$ERR" || STATUS=$?
else
  echo "no setpriv: the unreadable folder is not tried as root"
  echo "ok"
  exit 0
fi
check "a saves folder that may not be read"
chmod 755 "$data/saves"
echo "ok"
