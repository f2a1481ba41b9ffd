#!/usr/bin/env bash
# The Debian package, made by cpack from this build and unpacked into a scratch root, played as a
# person would from an unrelated working folder with a fresh HOME: it needs runtime libraries
# only, reaches the title over the backdrop, keeps options.txt in the data folder once the options
# screen is left, and writes nothing beside the executable, into its own tree or into the working
# folder.
source "$(dirname "$0")/e2e_lib.bash"

for tool in cpack dpkg-deb xdotool; do
  command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup installs it)"
done

cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$WORK/cpack.log")"
debs=("$WORK"/pkg/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "want one package, have: ${debs[*]}"
depends=$(dpkg-deb -f "${debs[0]}" Depends)
for lib in libsdl2-2.0-0 libepoxy0 libopenal1 libcurl4 libgl1; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a development package: $depends"

ROOT="$WORK/root"
dpkg-deb -x "${debs[0]}" "$ROOT"
for f in usr/bin/tessarine usr/share/tessarine/assets/textures/terrain.png \
  usr/share/tessarine/assets/fonts/DejaVuSans.ttf usr/share/tessarine/assets/audio/click.wav \
  usr/share/applications/tessarine.desktop usr/share/icons/hicolor/256x256/apps/tessarine.png; do
  [ -f "$ROOT/$f" ] || fail "package lacks $f"
done
grep -qx "Exec=tessarine" "$ROOT/usr/share/applications/tessarine.desktop" || fail "desktop entry Exec"
grep -qx "Icon=tessarine" "$ROOT/usr/share/applications/tessarine.desktop" || fail "desktop entry Icon"
[ "$(ls "$ROOT/usr/bin")" = "tessarine" ] || fail "bin holds more than the game: $(ls "$ROOT/usr/bin")"
tree_of() { (cd "$ROOT" && find . -printf '%p %s %T@\n' | sort); }
tree_of >"$WORK/tree.before"

# The capture line (5 s in) tells that frames are running; then the mouse takes over. The game
# never outlives the script.
mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
TRV426_SHOT="$WORK/title.png" "$ROOT/usr/bin/tessarine" >"$OUT" 2>"$ERR" &
GAME_PID=$!
until_line CAPTURE
capture=$LINE
[[ "$capture" =~ ^CAPTURE\ state=menu\ backdrop_chunks=([1-9][0-9]*)$ ]] || fail "capture line: '$capture'"
win=$(xdotool search --onlyvisible --name '^Tessarine Vesk 4\.2\.6 \(clone\)$' | head -n1 || true)
[ -n "$win" ] || fail "no game window"
# The backdrop's terrain shows once it has streamed in, however long a busy machine takes.
until_screen 0,0,1280,720 terrain '>=20' 4

click_button 640 432                   # "Options..."
fov=$(screen_digest 560,280,720,310)   # the label "FOV: 65"
until_button hovered 770 345 72        # FOV "+"
xdotool click 1
until_changed 560,280,720,310 "$fov"   # "FOV: 70": the click has landed
click_button 640 676                   # "Done": saves the options
until_button hovered 640 489           # "Quit Game"
xdotool click 1
wait_game_exit
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
png_check "$WORK/title.png" --sky

data="$HOME/.tessarine_v426_clone"
[ "$(cat "$data/options.txt" 2>/dev/null)" = "$(printf '%s\n' mouse_sensitivity:130.0 mouse_smoothing:0.5 fov:70.0 \
  render_distance:4 help_seen:0 sound_volume:80 music_volume:50)" ] || fail "options.txt in the data folder: $(cat "$data/options.txt" 2>&1)"
[ "$(cd "$HOME" && find . -type f)" = "./.tessarine_v426_clone/options.txt" ] || fail "HOME holds: $(cd "$HOME" && find . -type f)"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "wrote into the working folder: $(ls -A "$WORK/elsewhere")"
tree_of >"$WORK/tree.after"
diff "$WORK/tree.before" "$WORK/tree.after" >&2 || fail "the installed tree changed"
echo "ok"
