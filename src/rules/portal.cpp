/*
 * Lights obsidian frames, maps columns between the overworld and the nether, and builds landing
 * frames and platforms. portal::find_frame measures and checks a frame around one air cell, and
 * PortalManager::ignite fills what it finds with portal blocks. Each frame, update counts how long
 * the player's feet or head cell holds a portal block; at DWELL it calls _teleport. _teleport
 * scales the feet column, has _destination prepare the landing, then hands the move to the
 * controller's switch_dimension hook. The dwell and cooldown fields carry that timing from frame
 * to frame.
 */
#include "rules/portal.hpp"

#include "blocks/block_registry.hpp"
#include "config.hpp"
#include "world/chunk.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tv {

namespace portal {

std::vector<glm::ivec3> Frame::inside() const {
    std::vector<glm::ivec3> cells;
    // Each factor is cast before multiplying, so the product is computed in size_t.
    cells.reserve(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()));
    for (int a = a_min; a <= a_max; ++a)
        for (int y = y_min; y <= y_max; ++y) cells.push_back(cell(a, y));
    return cells;
}

std::optional<Frame> find_frame(const BlockReader& world, glm::ivec3 seed, Plane plane) {
    Frame f;
    f.plane = plane;
    // A Plane::x frame lies in a plane of constant z, so the seed's z is the fixed coordinate.
    f.across = plane == Plane::x ? seed.z : seed.x;
    const auto at = [&](int a, int y) {
        const glm::ivec3 c = f.cell(a, y);
        return world.get_block(c.x, c.y, c.z);
    };
    const int a0 = plane == Plane::x ? seed.x : seed.z;
    const int y0 = seed.y;
    // The seed itself must be air, or this plane has no frame.
    if (at(a0, y0) != AIR) return std::nullopt;

    f.a_min = f.a_max = a0;
    f.y_min = f.y_max = y0;
    while (at(f.a_min - 1, y0) == AIR && a0 - f.a_min < MAX_INSIDE) --f.a_min;
    while (at(f.a_max + 1, y0) == AIR && f.a_max - a0 < MAX_INSIDE) ++f.a_max;
    while (at(a0, f.y_min - 1) == AIR && y0 - f.y_min < MAX_INSIDE) --f.y_min;
    while (at(a0, f.y_max + 1) == AIR && f.y_max - y0 < MAX_INSIDE) ++f.y_max;

    // The walks can reach 2 * MAX_INSIDE + 1 = 47 cells, so a run that is still too long is
    // rejected here.
    if (f.width() < MIN_WIDTH || f.width() > MAX_INSIDE) return std::nullopt;
    if (f.height() < MIN_HEIGHT || f.height() > MAX_INSIDE) return std::nullopt;

    // The walks only covered the seed's cross, so the whole rectangle is checked for air.
    for (int a = f.a_min; a <= f.a_max; ++a)
        for (int y = f.y_min; y <= f.y_max; ++y)
            if (at(a, y) != AIR) return std::nullopt;

    // The corner cells, such as (a_min - 1, y_min - 1), are never read.
    for (int a = f.a_min; a <= f.a_max; ++a)
        if (at(a, f.y_min - 1) != OBSIDIAN || at(a, f.y_max + 1) != OBSIDIAN) return std::nullopt;
    for (int y = f.y_min; y <= f.y_max; ++y)
        if (at(f.a_min - 1, y) != OBSIDIAN || at(f.a_max + 1, y) != OBSIDIAN) return std::nullopt;
    return f;
}

std::optional<Frame> find_frame(const BlockReader& world, glm::ivec3 seed) {
    // A cell that opens in both planes is lit along x.
    if (auto f = find_frame(world, seed, Plane::x)) return f;
    return find_frame(world, seed, Plane::z);
}

namespace {

int clamp_column(long long c) {
    // The clamp happens in long long before narrowing to int.
    return static_cast<int>(std::clamp<long long>(c, -COLUMN_LIMIT, COLUMN_LIMIT));
}

// Division rounding toward minus infinity.
long long floor_div_ll(long long a, long long b) {
    long long q = a / b;
    // C++ division truncates toward zero. For a = -1 and b = 8, q starts at 0, the remainder -1 is
    // non-zero and the signs differ, so q becomes -1.
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

}  // namespace

int to_nether(double v) { return clamp_column(floor_div_ll(cell_of(v), SCALE)); }

// Widening before the multiply keeps cell * 8 from overflowing int ahead of the clamp.
int to_overworld(double v) { return clamp_column(static_cast<long long>(cell_of(v)) * SCALE); }

std::string other_dimension(std::string_view dim) {
    // Any name other than the overworld leads to the overworld.
    return std::string(dim == OVERWORLD ? NETHER : OVERWORLD);
}

int floor_block(std::string_view dim) { return dim == NETHER ? NETHERRACK : STONE; }

bool portal_near(const BlockReader& world, int x, int y, int z) {
    for (int dx = -3; dx <= 3; ++dx)
        for (int dy = -2; dy <= 4; ++dy)
            for (int dz = -3; dz <= 3; ++dz)
                if (world.get_block(x + dx, y + dy, z + dz) == NETHER_PORTAL) return true;
    return false;
}

void build_platform(BlockWorld& world, int x, int z, int floor_id) {
    for (int px = x - 2; px <= x + 2; ++px)
        for (int pz = z - 2; pz <= z + 2; ++pz) {
            world.set_block(px, PLATFORM_Y - 1, pz, floor_id);
            for (int y = PLATFORM_Y; y <= PLATFORM_Y + 3; ++y) world.set_block(px, y, pz, AIR);
        }
}

void build_frame(BlockWorld& world, int x, int y, int z, int floor_id) {
    for (int fx = x - 1; fx <= x + 2; ++fx) {
        world.set_block(fx, y - 1, z, OBSIDIAN);
        world.set_block(fx, y + 3, z, OBSIDIAN);
    }
    for (int fy = y; fy <= y + 2; ++fy) {
        world.set_block(x - 1, fy, z, OBSIDIAN);
        world.set_block(x + 2, fy, z, OBSIDIAN);
    }
    for (int fx = x; fx <= x + 1; ++fx)
        for (int fy = y; fy <= y + 2; ++fy) world.set_block(fx, fy, z, NETHER_PORTAL);
    // This is row z + 1, where _destination puts the feet.
    for (int fx = x - 1; fx <= x + 2; ++fx) {
        world.set_block(fx, y - 1, z + 1, floor_id);
        for (int fy = y; fy <= y + 2; ++fy) world.set_block(fx, fy, z + 1, AIR);
    }
}

}  // namespace portal

PortalManager::PortalManager(PortalHost game_) : game(std::move(game_)) {
    if (!game.player_feet || !game.current_dim || !game.get_dimension || !game.preload || !game.safe_spawn ||
        !game.switch_dimension)
        throw std::invalid_argument("PortalManager: every controller hook must be set");
}

// The current dimension is asked again on every call, so after switch_dimension this returns the
// new world.
BlockWorld& PortalManager::mgr() { return game.get_dimension(game.current_dim()); }

bool PortalManager::ignite(glm::ivec3 air_cell) {
    BlockWorld& world = mgr();
    const std::optional<portal::Frame> frame = portal::find_frame(world, air_cell);
    if (!frame) return false;
    auto burst = world.burst();
    for (const glm::ivec3& c : frame->inside()) world.set_block(c.x, c.y, c.z, NETHER_PORTAL);
    return true;
}

void PortalManager::update(double dt) {
    if (!(dt > 0.0)) dt = 0.0;  // a stalled clock (or NaN) counts as no time
    cooldown = std::max(0.0, cooldown - dt);

    const std::optional<glm::dvec3> feet = game.player_feet();
    bool in_portal = false;
    if (feet) {
        const BlockWorld& world = mgr();
        const int x = cell_of(feet->x), y = cell_of(feet->y), z = cell_of(feet->z);
        // The feet cell and the cell above it both count. Feet at y = 64.3 test cells 64 and 65.
        in_portal = world.get_block(x, y, z) == NETHER_PORTAL || world.get_block(x, y + 1, z) == NETHER_PORTAL;
    }
    if (!in_portal) {
        // Stepping out resets the count, so the DWELL seconds must be unbroken.
        dwell = 0.0;
        return;
    }
    // While cooling down, dwell stays where it is and does not grow.
    if (cooldown > 0.0) return;
    dwell += dt;
    if (dwell >= portal::DWELL) {
        dwell = 0.0;
        _teleport();
    }
}

void PortalManager::_teleport() {
    const std::optional<glm::dvec3> feet = game.player_feet();
    if (!feet) return;
    const std::string target = portal::other_dimension(game.current_dim());
    const bool down = target == portal::NETHER;
    const int tx = down ? portal::to_nether(feet->x) : portal::to_overworld(feet->x);
    const int tz = down ? portal::to_nether(feet->z) : portal::to_overworld(feet->z);
    const glm::dvec3 dest = _destination(target, tx, tz);
    game.switch_dimension(target, dest);
    // Because the cooldown starts after the move, a portal at the landing cannot send the player
    // straight back.
    cooldown = portal::COOLDOWN;
}

glm::dvec3 PortalManager::_destination(const std::string& dim, int tx, int tz) {
    BlockWorld& world = game.get_dimension(dim);
    const int cx = floor_div(tx, CHUNK_SIZE);
    const int cz = floor_div(tz, CHUNK_SIZE);
    // The 3 x 3 chunks are generated so that writes just across a chunk edge from the column land
    // in generated chunks.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) game.preload(dim, cx + dx, cz + dz);

    const int floor_id = portal::floor_block(dim);
    auto burst = world.burst();  // the platform and the frame: each chunk remeshed once
    int y = portal::PLATFORM_Y;
    if (const std::optional<int> safe = game.safe_spawn(world, tx, tz))
        y = *safe;
    else
        portal::build_platform(world, tx, tz, floor_id);

    // When a portal is already near, no frame is built, but the feet still go to tz + 1.5.
    if (!portal::portal_near(world, tx, y, tz)) portal::build_frame(world, tx, y, tz, floor_id);
    return {tx + 0.5, static_cast<double>(y), tz + 1.5};
}

}  // namespace tv
