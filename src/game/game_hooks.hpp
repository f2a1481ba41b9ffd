#pragma once
// The developer hooks' shared pieces (game_hooks*.cpp only): one run over the variables, step by
// step in the fixed order, remembering what an earlier step built for the check that follows it.
// Every step acts only when what it needs exists, and only calls the controller's own operations.

#include "game/dev_hooks.hpp"
#include "game/game.hpp"

#include <glm/vec3.hpp>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tv::hooks {

// Tool ids by kind and tier (items::tool_id).
inline constexpr int PICKAXE = 0, SHOVEL = 2, SWORD = 3;
inline constexpr int WOOD = 0, IRON = 2, DIAMOND_TIER = 4;

// The integer part of a coordinate, truncated toward zero (-3.7 gives -3); anything not finite
// counts as 0 and coordinates beyond reach are clamped.
int trunc_cell(double v);

// A position with each coordinate rounded to one decimal: "[0.5, 101.0, -3.2]".
std::string position_text(const glm::dvec3& p);

// A scene drawn first and written after: every cell gets only the id it ends with, all in one
// batch of remeshing.
class Sketch {
public:
    void set(int x, int y, int z, int id) { cells_[{x, y, z}] = id; }
    void set(const glm::ivec3& c, int id) { set(c.x, c.y, c.z, id); }
    void write(ChunkManager& m) const {
        auto batch = m.defer_remesh();
        for (const auto& [c, id] : cells_) m.set_block(c[0], c[1], c[2], id);
    }

private:
    std::map<CellPos, int> cells_;
};

// Closes whatever container screen is open, so that the next one does not open over it.
inline void close_open_screen(Game& g) {
    if (g.inv_open) g._close_gui();
}

class Run {
public:
    Run(Game& game, const DevEnv& vars) : g(game), env(vars) {}

    // In the order start-up applies them.
    void start_world();   // OBS, FREEZE, POS, DEMO, CUBE start a world: LOAD, HOST, JOIN, MODE
    void stage_player();  // FREEZE, PITCH, YAW, OBS, ALT, POS, DEMO, CUBE
    void screen();        // SCREEN
    void inventory();     // INV
    void redstone();      // REDSTONE, REDSTONETEST
    void build();         // BUILD, BUILDTEST
    void light();         // LIGHTTEST, NOTORCH
    void commands();      // CMDTEST
    void weather();       // WEATHER
    void mob_test();      // MOBTEST
    void hotbar();        // HOTBAR
    void show_blocks();   // SHOWCT
    void content();       // CONTENT, CONTENTTEST
    void table();         // TABLE
    void furnace();       // FURNACE
    void mobs();          // MOBS, FREEZEMOBS, KILL
    void fake_peer();     // FAKEPEER
    void drops();         // DROPS
    void portal();        // PORTAL, PORTALGO
    void dimension();     // DIM
    void die();           // DIE
    void fake_update();   // FAKEUPDATE
    void clock();         // TIME
    void no_sky();        // NOSKY
    void crack();         // CRACK
    void net_probe();     // CMDFILE, NETCOST
    void schedule();      // QUIT_AFTER, SHOT, PARTICLES

private:
    bool has_player() const { return g.player && g.manager; }
    // The player cell: the feet position now, each coordinate truncated toward zero.
    glm::ivec3 player_cell() const;
    // Writes one block through the current dimension's chunk manager.
    void put(int x, int y, int z, int id) const;
    void put(const glm::ivec3& c, int id) const { put(c.x, c.y, c.z, id); }
    int block(const glm::ivec3& c) const;
    // Generates the chunks from (cx0, cz0) to (cx1, cz1), both included.
    void load_chunks(int cx0, int cz0, int cx1, int cz1) const;
    // The line a check prints for the command just run.
    std::string echo() const;

    Game& g;
    const DevEnv& env;

    std::optional<glm::ivec3> start_cell_;  // where DEMO and CUBE build from
};

}  // namespace tv::hooks
