#!/usr/bin/env bash
# The Debian package, made by cpack from this build and unpacked into a scratch root, checked as
# Debian checks packages and played as a person would from an unrelated working folder with a
# fresh HOME: lintian finds no error; the game lies in /usr/games and its assets in
# /usr/share/games/tessarine; /usr/share/doc/tessarine holds the copyright file (with the font's
# licence) and the changelog; the font is a link to fonts-dejavu-core's file, on which the package
# depends; it needs runtime libraries only, reaches the title over the backdrop with its labels
# drawn in that font, keeps options.txt in the data folder once the options screen is left, and
# writes nothing beside the executable, into its own tree or into the working folder.
source "$(dirname "$0")/e2e_lib.bash"

for tool in cpack dpkg-deb xdotool lintian; do
  command -v "$tool" >/dev/null || fail "$tool is needed (scripts/setup installs it)"
done
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$FONT" ] || fail "fonts-dejavu-core is needed (scripts/setup installs it)"

cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$WORK/cpack.log")"
debs=("$WORK"/pkg/*.deb)
[ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "want one package, have: ${debs[*]}"
deb=${debs[0]}
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2-2.0-0 libepoxy0 libopenal1 libcurl4 libgl1 fonts-dejavu-core; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a development package: $depends"
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section: $(dpkg-deb -f "$deb" Section)"
description=$(dpkg-deb -f "$deb" Description)
[[ "$(head -n1 <<<"$description")" != [Tt]essarine* ]] || fail "the description starts with the package name"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no extended description: $description"

# Debian's own checks: no error (warnings such as the missing manual page are allowed).
lintian --no-tag-display-limit "$deb" >"$WORK/lintian.log" 2>&1 || true
! grep -q '^E: ' "$WORK/lintian.log" || fail "lintian errors: $(grep '^E: ' "$WORK/lintian.log")"

ROOT="$WORK/root"
dpkg-deb -x "$deb" "$ROOT"
for f in usr/games/tessarine usr/share/games/tessarine/assets/textures/terrain.png \
  usr/share/games/tessarine/assets/audio/click.wav usr/share/applications/tessarine.desktop \
  usr/share/icons/hicolor/256x256/apps/tessarine.png usr/share/doc/tessarine/copyright \
  usr/share/doc/tessarine/changelog.gz; do
  [ -f "$ROOT/$f" ] || fail "package lacks $f"
done
[ ! -e "$ROOT/usr/bin" ] || fail "the package has /usr/bin: $(ls "$ROOT/usr/bin")"
[ "$(ls "$ROOT/usr/games")" = "tessarine" ] || fail "games holds more than the game: $(ls "$ROOT/usr/games")"
link="$ROOT/usr/share/games/tessarine/assets/fonts/DejaVuSans.ttf"
[ -L "$link" ] || fail "the font is not a link"
[ "$(readlink "$link")" = ../../../../fonts/truetype/dejavu/DejaVuSans.ttf ] || fail "font link: $(readlink "$link")"
[ -z "$(find "$ROOT" -name 'DejaVuSans*' -type f)" ] || fail "a copy of the font: $(find "$ROOT" -name 'DejaVuSans*' -type f)"
copyright="$ROOT/usr/share/doc/tessarine/copyright"
grep -q '^Files: usr/share/games/tessarine/assets/fonts/DejaVuSans.ttf$' "$copyright" || fail "copyright: no font stanza"
grep -q '^License: bitstream-vera$' "$copyright" || fail "copyright: no font licence"
grep -q 'Bitstream Vera is a trademark of Bitstream, Inc.' "$copyright" || fail "copyright: no font copyright"
version=$(dpkg-deb -f "$deb" Version)
[ "$(gzip -dc "$ROOT/usr/share/doc/tessarine/changelog.gz" | head -n1)" = "tessarine ($version) unstable; urgency=medium" ] ||
  fail "changelog: $(gzip -dc "$ROOT/usr/share/doc/tessarine/changelog.gz" | head -n1)"
grep -qx "Exec=tessarine" "$ROOT/usr/share/applications/tessarine.desktop" || fail "desktop entry Exec"
grep -qx "Icon=tessarine" "$ROOT/usr/share/applications/tessarine.desktop" || fail "desktop entry Icon"

# The dependency's font, where installing fonts-dejavu-core puts it.
mkdir -p "$ROOT/usr/share/fonts/truetype/dejavu"
cp "$FONT" "$ROOT/usr/share/fonts/truetype/dejavu/"
tree_of() { (cd "$ROOT" && find . -printf '%p %s %T@\n' | sort); }
tree_of >"$WORK/tree.before"

# The capture line (5 s in) tells that frames are running; then the mouse takes over, through
# the window as a player sees it: each button is found by its drawn caption (which needs the
# font), clicked once it shows the pointer on it, and gone before the next. The game never
# outlives the script.
mkdir "$WORK/elsewhere"
cd "$WORK/elsewhere"
TRV426_SHOT="$WORK/title.png" "$ROOT/usr/games/tessarine" >"$OUT" 2>"$ERR" &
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
[ ! -s "$ERR" ] || fail "wrote to the error stream"
png_check "$WORK/title.png" --sky --terrain

data="$HOME/.tessarine_v426_clone"
[ "$(cat "$data/options.txt" 2>/dev/null)" = "$(printf '%s\n' mouse_sensitivity:130.0 mouse_smoothing:0.5 fov:70.0 \
  render_distance:4 help_seen:0 sound_volume:80 music_volume:50)" ] || fail "options.txt in the data folder: $(cat "$data/options.txt" 2>&1)"
[ "$(cd "$HOME" && find . -type f)" = "./.tessarine_v426_clone/options.txt" ] || fail "HOME holds: $(cd "$HOME" && find . -type f)"
[ -z "$(ls -A "$WORK/elsewhere")" ] || fail "wrote into the working folder: $(ls -A "$WORK/elsewhere")"
tree_of >"$WORK/tree.after"
diff "$WORK/tree.before" "$WORK/tree.after" >&2 || fail "the installed tree changed"
echo "ok"
