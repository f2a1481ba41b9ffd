#pragma once
// Compile-time numbers shared across the game: world and chunk shape, atlas geometry,
// simulation rate, the player's movement and body measures, and the size of a world's edit log.

#include <cstddef>

namespace tv {

inline constexpr int CHUNK_SIZE = 16;
inline constexpr int WORLD_HEIGHT = 128;
inline constexpr int SEA_LEVEL = 64;
inline constexpr int RENDER_DISTANCE = 4;

inline constexpr int ATLAS_SIZE = 256;
inline constexpr int TILE_PX = 16;
inline constexpr int TILES_PER_ROW = ATLAS_SIZE / TILE_PX;

inline constexpr int TPS = 20;
inline constexpr double TICK_DT = 1.0 / TPS;

inline constexpr double GRAVITY = 0.08;
inline constexpr double VERTICAL_DRAG = 0.98;
inline constexpr double GROUND_FRICTION = 0.546;
inline constexpr double JUMP_VELOCITY = 0.42;
inline constexpr double TERMINAL_VELOCITY = 3.92;
inline constexpr double WALK_SPEED = 4.317 / TPS;
inline constexpr double SPRINT_SPEED = 5.612 / TPS;
inline constexpr double SNEAK_SPEED = 1.295 / TPS;
inline constexpr double STEP_HEIGHT = 0.5;

inline constexpr double PLAYER_WIDTH = 0.6;
inline constexpr double PLAYER_HEIGHT = 1.8;
inline constexpr double EYE_HEIGHT = 1.62;
inline constexpr int SPRINT_FOV_BONUS = 4;

// Distinct block cells the edit logs of a hosted or joined world hold together, every dimension
// counted: the relay's logs and the chunk managers of every game connected to it. An edit of a
// further cell is refused (a cell already edited can always be written again), so the memory a
// host spends on its peers' edits has a bound. A world played alone holds what its save can
// (save::MAX_SAVED_CELLS).
inline constexpr std::size_t EDIT_LOG_CELLS = std::size_t{1} << 19;

}  // namespace tv
