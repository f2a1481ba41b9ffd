# Sourced by the timing scripts of bench/: build_harness SOURCE OUT BUILD compiles a harness of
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
