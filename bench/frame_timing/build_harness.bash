# Sourced by the timing scripts of bench/. build_harness SOURCE OUT BUILD compiles a harness of
# bench/frame_timing/ against the Release build BUILD (which it brings up to date first) and this
# tree's sources.
build_harness() {
  local src=$1 out=$2 build=$3 site
  cmake --build "$build" --target tessarine >/dev/null
  site=$(sed -n 's/^TV_UPDATE_SITE:STRING=//p' "$build/CMakeCache.txt")
  g++ -std=c++20 -O2 -ffp-contract=off -DTV_UPDATE_SITE="\"$site\"" -Isrc -isystem /usr/include/stb \
    $(pkg-config --cflags sdl2 epoxy openal) "$src" -o "$out" \
    "$build/libtv_core.a" "$build/libtv_platform_sdl.a" "$build/libtv_platform.a" \
    $(pkg-config --libs sdl2 epoxy openal alsa libcurl) -lpthread
}

# run_in_window OUT BUILD WORLD [ARGS...] runs the harness OUT under a virtual 1280 x 720 screen in
# a throw-away HOME (holding a copy of the committed world folder WORLD in its saves, when WORLD
# is not empty), with BUILD's folder and ARGS as its arguments.
run_in_window() {
  local out=$1 build=$2 world=$3 home status=0
  shift 3
  home=$(mktemp -d)
  mkdir -p "$home/.tessarine_v426_clone/saves"
  [ -z "$world" ] || cp -r "$world" "$home/.tessarine_v426_clone/saves/"
  HOME="$home" ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} xvfb-run -a -s "-screen 0 1280x720x24" \
    "$out" "$(cd "$build" && pwd)" "$@" || status=$?
  rm -rf "$home"
  return $status
}
