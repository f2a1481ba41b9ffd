// Developer hooks that build small scenes next to the player and check them: a circuit bench, a
// row of shapes, a dark room with a torch, a crafting table and furnace on show, a portal frame
// that is lit and used, and a trip straight into the nether.

#include "game/game_hooks.hpp"

#include "entities/player.hpp"
#include "rules/physics.hpp"
#include "rules/portal.hpp"
#include "util/format.hpp"
#include "world/chunk.hpp"

#include <cmath>

namespace tv::hooks {

namespace {

constexpr double POWER_STEP = 0.1;     // seconds of the circuit bench's power step
constexpr int NETHER_FALLBACK_Y = 70;  // landing height when the nether column has none
constexpr double OBSERVER_LIFT = 7.0;  // an observer lands this much higher

std::string id_text(int id) { return std::to_string(id); }

// The cell a coordinate lies in (floor), clamped far beyond reach.
int floor_cell(double v) { return trunc_cell(std::isfinite(v) ? std::floor(v) : 0.0); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// REDSTONE, REDSTONETEST: a lever, four wires and a lamp in a row, a door beside the wire

void Run::redstone() {
    if (!env.set("REDSTONE") || !has_player()) return;
    const glm::ivec3 b = player_cell() + glm::ivec3(3, 0, 0);
    load_chunks(floor_div(b.x, CHUNK_SIZE) - 1, floor_div(b.z, CHUNK_SIZE) - 1, floor_div(b.x + 8, CHUNK_SIZE),
                floor_div(b.z, CHUNK_SIZE) + 1);
    Sketch s;
    for (int dx = -1; dx <= 7; ++dx) {
        s.set(b.x + dx, b.y - 1, b.z, STONE);
        s.set(b.x + dx, b.y, b.z, AIR);
    }
    s.set(b, LEVER_OFF);
    for (int dx = 1; dx <= 4; ++dx) s.set(b.x + dx, b.y, b.z, REDSTONE_WIRE);
    s.set(b.x + 5, b.y, b.z, LAMP_OFF);
    s.set(b.x + 2, b.y - 1, b.z + 1, STONE);
    s.set(b.x + 2, b.y, b.z + 1, DOOR_CLOSED);
    s.set(b.x + 2, b.y + 1, b.z + 1, DOOR_CLOSED);
    s.write(*g.manager);

    if (!env.set("REDSTONETEST")) return;
    const glm::ivec3 lamp = b + glm::ivec3(5, 0, 0);
    const glm::ivec3 door = b + glm::ivec3(2, 0, 1);
    for (const bool on : {true, false}) {
        g._toggle_block(block(b), b);
        g._redstone_tick(POWER_STEP);
        print_line(std::string("REDSTONE ") + (on ? "on" : "off") + " lamp=" + id_text(block(lamp)) + "(want" +
                   id_text(on ? LAMP_ON : LAMP_OFF) + ") door=" + id_text(block(door)) + "(want" +
                   id_text(on ? DOOR_OPEN : DOOR_CLOSED) + ")");
    }
}

// ---------------------------------------------------------------------------------------------
// BUILD, BUILDTEST: slabs, a fence and its gate, a door and a trapdoor in a row along z

void Run::build() {
    if (!env.set("BUILD") || !has_player()) return;
    const glm::ivec3 b = player_cell() + glm::ivec3(3, 0, 0);
    Sketch s;
    for (int dz = -4; dz <= 4; ++dz) {
        s.set(b.x, b.y - 1, b.z + dz, STONE);
        for (int dy = 0; dy < 3; ++dy) s.set(b.x, b.y + dy, b.z + dz, AIR);
    }
    s.set(b.x, b.y, b.z - 4, SLAB_STONE);
    s.set(b.x, b.y, b.z - 3, SLAB_WOOD);
    s.set(b.x, b.y, b.z - 2, FENCE);
    s.set(b.x, b.y, b.z - 1, FENCE_GATE);
    s.set(b.x, b.y, b.z, DOOR_CLOSED);
    s.set(b.x, b.y + 1, b.z, DOOR_CLOSED);
    s.set(b.x, b.y, b.z + 2, TRAPDOOR_CLOSED);
    s.set(b.x, b.y, b.z + 3, SLAB_COBBLE);
    s.write(*g.manager);

    if (!env.set("BUILDTEST")) return;
    const glm::ivec3 door = b;
    g._toggle_block(block(door), door);
    print_line("BUILDTEST door_lo: " + id_text(block(door)) +
               " door_hi: " + id_text(block(door + glm::ivec3(0, 1, 0))) + " (want " + id_text(DOOR_OPEN) + " both)");
    const glm::ivec3 trapdoor = b + glm::ivec3(0, 0, 2);
    g._toggle_block(block(trapdoor), trapdoor);
    print_line("BUILDTEST trapdoor: " + id_text(block(trapdoor)) + " (want " + id_text(TRAPDOOR_OPEN) + " )");

    // A box 0.7 above the stone slab, falling 0.5 in one step, comes to rest on the slab's top.
    const glm::dvec3 from(b.x + 0.5, b.y + 0.7, b.z - 3.5);
    const physics::MoveResult r = physics::move(*g.manager, from, glm::dvec3(0.0, -0.5, 0.0));
    print_line("BUILDTEST slab_rest_y=" + format_fixed(r.pos.y, 2) + " (want " + format_fixed(b.y + 0.5, 2) +
               ") on_ground=" + format_bool(r.on_ground));
}

// ---------------------------------------------------------------------------------------------
// LIGHTTEST, NOTORCH: a closed stone room around the player, lit by one torch or by nothing

void Run::light() {
    if (!env.set("LIGHTTEST") || !has_player()) return;
    const glm::ivec3 c = player_cell();
    const int cx = floor_div(c.x, CHUNK_SIZE), cz = floor_div(c.z, CHUNK_SIZE);
    load_chunks(cx - 1, cz - 1, cx + 1, cz + 1);
    Sketch s;
    for (int dx = -1; dx <= 8; ++dx)
        for (int dy = -1; dy <= 5; ++dy)
            for (int dz = -5; dz <= 5; ++dz) {
                const bool inside = dx >= 0 && dx <= 7 && dy >= 0 && dy <= 4 && dz >= -4 && dz <= 4;
                s.set(c.x + dx, c.y + dy, c.z + dz, inside ? AIR : STONE);
            }
    if (!env.set("NOTORCH")) s.set(c.x + 6, c.y + 2, c.z, TORCH);
    s.write(*g.manager);

    Player& p = *g.player;
    p.pos3 = glm::dvec3(c.x + 1.5, c.y, c.z + 0.5);
    p.prev = p.pos3;
    p.flying = true;
    p.freeze_look = true;
    p.freeze_move = true;
    p.yaw = 90.0;
    p.pitch = 0.0;
}

// ---------------------------------------------------------------------------------------------
// SHOWCT: a crafting table, a furnace and a pane of glass

void Run::show_blocks() {
    if (!env.set("SHOWCT") || !has_player()) return;
    const glm::ivec3 c = player_cell();
    Sketch s;
    s.set(c + glm::ivec3(3, 0, 0), CRAFTING_TABLE);
    s.set(c + glm::ivec3(5, 0, 0), FURNACE);
    s.set(c + glm::ivec3(4, 0, 2), GLASS);
    s.write(*g.manager);
}

// ---------------------------------------------------------------------------------------------
// PORTAL, PORTALGO: an obsidian frame on a stone floor, lit, then travelled through

void Run::portal() {
    if (!env.set("PORTAL") || !has_player()) return;
    const glm::ivec3 b = player_cell() + glm::ivec3(3, 0, 0);
    Sketch s;
    for (int dx = -2; dx <= 3; ++dx)
        for (int dy = -2; dy <= 5; ++dy)
            for (int dz = -2; dz <= 2; ++dz) s.set(b.x + dx, b.y + dy, b.z + dz, AIR);
    for (int dx = -1; dx <= 2; ++dx)
        for (int dz = -1; dz <= 1; ++dz) s.set(b.x + dx, b.y - 1, b.z + dz, STONE);
    for (int dx = -1; dx <= 2; ++dx) {
        s.set(b.x + dx, b.y - 1, b.z, OBSIDIAN);
        s.set(b.x + dx, b.y + 3, b.z, OBSIDIAN);
    }
    for (int dy = 0; dy <= 2; ++dy) {
        s.set(b.x - 1, b.y + dy, b.z, OBSIDIAN);
        s.set(b.x + 2, b.y + dy, b.z, OBSIDIAN);
    }
    s.write(*g.manager);

    // Struck from above onto the frame's bottom row: b is the air cell above it.
    const bool lit = g._ignite_portal(b, glm::ivec3(0, 1, 0));
    print_line("PORTALTEST lit=" + format_bool(lit) + " block=" + id_text(block(b)) +
               " want=" + id_text(NETHER_PORTAL));

    if (!env.set("PORTALGO") || !g.portal) return;
    g.portal->_teleport();
    if (!has_player()) return;
    const glm::dvec3 at = g.player->pos3;
    const int under = g.manager->get_block(floor_cell(at.x), floor_cell(at.y) - 1, floor_cell(at.z));
    print_line("PORTALGO dim=" + g.current_dim + " pos=" + position_text(at) + " feet_block=" + id_text(under));
}

// ---------------------------------------------------------------------------------------------
// DIM: straight into the nether above the player's column

void Run::dimension() {
    if (env.get("DIM") != std::optional<std::string>("nether") || !has_player()) return;
    const std::shared_ptr<ChunkManager> nether = g._get_dimension(std::string(portal::NETHER));
    const glm::ivec3 c = player_cell();
    const int cx = floor_div(c.x, CHUNK_SIZE), cz = floor_div(c.z, CHUNK_SIZE);
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) nether->preload(cx + dx, cz + dz);
    double y = Game::_safe_spawn(*nether, c.x, c.z).value_or(NETHER_FALLBACK_Y);
    if (env.set("OBS")) y += OBSERVER_LIFT;
    g.switch_dimension(std::string(portal::NETHER), glm::dvec3(c.x + 0.5, y, c.z + 0.5));
}

}  // namespace tv::hooks
