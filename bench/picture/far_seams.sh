#!/usr/bin/env bash
# How well the world is drawn far from the origin, measured in the real window: the committed
# world "Fixed Seed" with commands on, flown to each distance D (x = z = D, rounded to a chunk
# corner) with /tp, a 31 x 31 stone floor laid with /fill over the chunk corner and looked at
# straight down from 3 blocks above, from three positions in the block beside the corner.
# Prints for each D the pixels of the middle of the screen that are not grey (the stone is grey;
# what shows through the seams between chunks is not), one count per position, and keeps the
# screenshots.
# /tp refuses distances beyond its limit, so a build to measure far out has that limit raised.
#
# Usage: bench/picture/far_seams.sh BUILD OUT_DIR D...
#   BUILD    folder holding a built `tessarine` and its `assets`
#   OUT_DIR  where the screenshots go (seams_<D>_<n>.png)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
shift 2
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$build" "$out" "$@"
fi
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work/home" ALSOFT_DRIVERS=null
saves="$HOME/.tessarine_v426_clone/saves"
mkdir -p "$saves" "$work/game"
cp -r "$repo/tests/e2e/worlds/Fixed_Seed" "$saves/"
python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); d["allow_commands"] = True; json.dump(d, open(sys.argv[1], "w"))' \
  "$saves/Fixed_Seed/level.json"
cp "$build/tessarine" "$work/game/"
ln -s "$build/assets" "$work/game/assets"
printf 'help_seen:1\n' >"$work/game/options.txt"

# The screen as PNG, and the count of non-grey pixels in its middle (away from the HUD).
cat >"$work/grab.py" <<'PY'
import struct, sys, zlib
sys.path.insert(0, sys.argv[2])
from button_state import grab  # the screen through the X library, as the end-to-end tests read it
W, H = 1280, 720
pixels = grab(0, 0, W, H)
rows = [bytes(v for p in pixels[y * W:(y + 1) * W] for v in p) for y in range(H)]
def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
with open(sys.argv[1], 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(b''.join(b'\0' + r for r in rows))) + chunk(b'IEND', b''))
print(sum(1 for y in range(150, 600) for x in range(200, 1080)
          if max(pixels[y * W + x]) - min(pixels[y * W + x]) > 24))
PY

B="$repo/tests/e2e/button_state.py"
click() {
  until [ "$(python3 "$B" "$1" "$2")" = hovered ]; do xdotool mousemove "$1" "$2"; sleep 0.2; done
  xdotool click 1
  sleep 1
}
cmd() {
  xdotool key slash
  sleep 0.3
  xdotool type --delay 15 "$1"
  xdotool key Return
  sleep 0.5
}
"$work/game/tessarine" >"$work/out" 2>"$work/err" &
pid=$!
xdotool search --sync --onlyvisible --name '^Tessarine Vesk' >/dev/null
click 640 317                     # Singleplayer
xdotool mousemove 1240 700
sleep 0.5
click 590 144                     # Fixed Seed
sleep 4
cmd "gamemode c"
cmd "weather clear"
cmd "time noon"
xdotool mousemove_relative -- 0 3000   # look straight down
sleep 0.5
for d in "$@"; do
  c=$(( (d / 16) * 16 ))
  cmd "tp $c 101 $c"
  cmd "fill $((c - 15)) 100 $((c - 15)) $((c + 15)) 100 $((c + 15)) stone"
  sleep 2
  counts=""
  n=0
  for off in "37 61" "05 93" "71 18"; do
    set -- $off
    cmd "tp $((c - 1)).$1 101.5 $((c - 1)).$2"
    sleep 2.5
    n=$((n + 1))
    counts="$counts $(python3 "$work/grab.py" "$out/seams_${d}_$n.png" "$repo/tests/e2e")"
  done
  echo "D=$d non-grey pixels:$counts"
done
