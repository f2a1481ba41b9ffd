#pragma once
// Portals between the overworld and the nether.
//
// Flint and steel struck on an obsidian frame fills the frame's empty inside with portal blocks.
// A player who stands in a portal block for DWELL seconds travels to the other dimension, at the
// horizontal position divided by SCALE (to the nether) or multiplied by it (back). There a portal
// is looked for near the landing column; when there is none, a lit obsidian frame with room to
// stand in front of it is built, on a small platform when the column offers no ground. COOLDOWN
// keeps the player from travelling straight back.
//
// Moving the player between dimensions is the controller's job: the portal manager reaches the
// controller only through the hooks of `PortalHost`. Everything runs on the main thread; the
// destination's chunks are generated synchronously.

#include "world/block_world.hpp"

#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

namespace portal {

inline constexpr double DWELL = 1.0;     // seconds in a portal before a trip
inline constexpr double COOLDOWN = 2.0;  // seconds after a trip before the next can start
inline constexpr int SCALE = 8;          // one nether column is SCALE overworld columns

// Limits of a frame's inside, in cells.
inline constexpr int MIN_WIDTH = 2;
inline constexpr int MIN_HEIGHT = 3;
inline constexpr int MAX_INSIDE = 23;  // widest and tallest

// Destination columns stay within this distance of the origin, so the cells around them never
// overflow and the edits of a built frame stay inside what peers accept.
inline constexpr int COLUMN_LIMIT = 30'000'000;

// A frame made where a column offers no ground stands on a platform with its floor at
// PLATFORM_Y - 1 and room up to PLATFORM_Y + 3.
inline constexpr int PLATFORM_Y = 64;

inline constexpr std::string_view OVERWORLD = "overworld";
inline constexpr std::string_view NETHER = "nether";

// The axis a frame runs along: `x` frames lie in a plane of constant z, `z` frames in a plane of
// constant x.
enum class Plane { x, z };

// The empty inside of an obsidian frame: `a` runs along the plane's axis, `across` is the fixed
// coordinate of the plane (z for Plane::x, x for Plane::z).
struct Frame {
    Plane plane = Plane::x;
    int across = 0;
    int a_min = 0, a_max = 0;
    int y_min = 0, y_max = 0;

    int width() const { return a_max - a_min + 1; }
    int height() const { return y_max - y_min + 1; }
    // The world cell at (a, y) of the plane.
    glm::ivec3 cell(int a, int y) const { return plane == Plane::x ? glm::ivec3(a, y, across) : glm::ivec3(across, y, a); }
    // Every inside cell in the order they are lit: column by column along the axis, each column
    // bottom to top.
    std::vector<glm::ivec3> inside() const;
};

// Looks for a frame around the air cell `seed` in one plane. The inside is measured from the seed
// along its own row and column only (at most MAX_INSIDE cells past the seed each way); it must be
// MIN_WIDTH..MAX_INSIDE wide and MIN_HEIGHT..MAX_INSIDE tall, hold nothing but air, and be
// enclosed by obsidian in the rows just below and above it and the columns just left and right of
// it. The four corners of the frame are not looked at.
std::optional<Frame> find_frame(const BlockReader& world, glm::ivec3 seed, Plane plane);
// The plane along x first, then the plane along z.
std::optional<Frame> find_frame(const BlockReader& world, glm::ivec3 seed);

// The column a coordinate lands on: floor(v) floor-divided by SCALE going to the nether,
// floor(v) times SCALE going to the overworld; clamped to +-COLUMN_LIMIT.
int to_nether(double v);
int to_overworld(double v);

// The other dimension: the nether from the overworld, the overworld from anywhere else.
std::string other_dimension(std::string_view dim);
// The floor block under built frames and platforms: netherrack in the nether, stone elsewhere.
int floor_block(std::string_view dim);

// Whether a portal block lies within x - 3..x + 3, y - 2..y + 4, z - 3..z + 3.
bool portal_near(const BlockReader& world, int x, int y, int z);

// The 5 x 5 platform around column (x, z): the floor block at PLATFORM_Y - 1 and air in the four
// cells above it, in every column x - 2..x + 2 by z - 2..z + 2.
void build_platform(BlockWorld& world, int x, int z, int floor_id);

// A 4 wide, 5 high obsidian frame (corners included) in the plane z, around a 2 x 3 portal at
// x..x + 1, y..y + 2, and a 4 x 3 standing space on a floor of `floor_id` in front of it (z + 1).
// Written in that order: the obsidian rows, the obsidian columns, the portal, the space in front.
void build_frame(BlockWorld& world, int x, int y, int z, int floor_id);

}  // namespace portal

// What the portal manager needs of the game controller. Every member must be set; the
// controller wires them to its own fields and methods:
//   player_feet      -> the player's `pos3` (feet position), or none while there is no player
//   current_dim      -> `current_dim` ("overworld" or "nether")
//   get_dimension    -> `_get_dimension(name)`: the chunk manager of a dimension, made on first use
//   preload          -> `_get_dimension(dim).preload(cx, cz)`: generate chunk (cx, cz) at once
//   safe_spawn       -> `_safe_spawn(mgr, x, z)`: the feet height of the highest standable cell of
//                       column (x, z) between heights 115 and 7, or none (take the manager as a
//                       `const BlockReader&` and it wires straight through)
//   switch_dimension -> `switch_dimension(target, destination)`: move the player there
struct PortalHost {
    std::function<std::optional<glm::dvec3>()> player_feet;
    std::function<std::string()> current_dim;
    std::function<BlockWorld&(const std::string& dim)> get_dimension;
    std::function<void(const std::string& dim, int cx, int cz)> preload;
    std::function<std::optional<int>(const BlockWorld& mgr, int x, int z)> safe_spawn;
    std::function<void(const std::string& target, const glm::dvec3& destination)> switch_dimension;
};

// One per running world; the controller calls `update` every frame while the world is played
// (also while a screen is open) and `ignite` from its flint-and-steel callback.
class PortalManager {
public:
    // Throws std::invalid_argument when a hook of `game` is missing.
    explicit PortalManager(PortalHost game);

    // Lights the frame around `air_cell`, the cell in front of the struck obsidian face: every
    // inside cell becomes a portal block. False, and nothing changes, without a valid frame.
    bool ignite(glm::ivec3 air_cell);

    // The frame step: runs the cooldown down, counts the time the player stands in a portal and
    // starts a trip once it reaches DWELL.
    void update(double dt);

    // One trip to the other dimension (the developer hooks call it directly). Nothing happens
    // while there is no player.
    void _teleport();

    // Finds or makes the landing of a trip into dimension `dim` at column (tx, tz): generates the
    // 3 x 3 chunks around it, takes the safe height of the column (or builds a platform and uses
    // PLATFORM_Y), builds a frame unless a portal block lies near, and returns the feet position in
    // front of the frame, (tx + 0.5, y, tz + 1.5).
    glm::dvec3 _destination(const std::string& dim, int tx, int tz);

    // The current dimension's chunk manager.
    BlockWorld& mgr();

    PortalHost game;
    double dwell = 0.0;     // seconds spent standing in a portal
    double cooldown = 0.0;  // seconds until travel is possible again
};

}  // namespace tv
