#pragma once
// A running world whose terrain is swapped for a flat one (stone under a floor at y 60 by
// default) loaded 3 chunks around the origin, with the player standing at (0.5, 61, 0.5): every
// column within 48 blocks of the player is loaded and alike, so spawning, explosions and crops
// can be checked cell by cell.

#include "game_fixture.hpp"

#include "entities/item_entity.hpp"
#include "entities/mob.hpp"
#include "entities/projectile.hpp"
#include "rules/interaction.hpp"
#include "world/generator.hpp"
#include "world/random.hpp"

#include <cmath>
#include <utility>
#include <vector>

namespace tv::gametest {

// (y, block) pairs laid into every column.
using Layers = std::vector<std::pair<int, int>>;

inline Layers grass_floor() {
    Layers l{{0, BEDROCK}};
    for (int y = 1; y < 60; ++y) l.emplace_back(y, STONE);
    l.emplace_back(60, GRASS);
    return l;
}

inline Layers with_layer(Layers l, int y, int id) {
    l.emplace_back(y, id);
    return l;
}

class LayerGen final : public ChunkGenerator {
public:
    explicit LayerGen(Layers layers) : layers_(std::move(layers)) {}
    Chunk generate(int cx, int cz) const override {
        Chunk c(cx, cz, make_block_array(), BiomeArray{});
        for (int x = 0; x < CHUNK_SIZE; ++x)
            for (int z = 0; z < CHUNK_SIZE; ++z)
                for (const auto& [y, id] : layers_) c.set(x, y, z, static_cast<std::uint8_t>(id));
        return c;
    }
    std::int64_t world_seed() const override { return 1; }

private:
    Layers layers_;
};

struct FlatWorld : GameTest {
    static constexpr int REACH = 3;  // chunks loaded around the origin
    std::shared_ptr<ChunkManager> flat;

    // Starts a world (a game is made first when there is none) and lays the flat terrain under it.
    void start_flat(const std::string& mode = "survival", Layers layers = grass_floor()) {
        if (!game) make_game();
        start(mode);
        auto gen = std::make_shared<const LayerGen>(std::move(layers));
        flat = std::make_shared<ChunkManager>(1, nullptr, [gen](std::int64_t) { return gen; });
        for (int cx = -REACH; cx <= REACH; ++cx)
            for (int cz = -REACH; cz <= REACH; ++cz) flat->preload(cx, cz);
        game->dimensions.emplace_back("flat", flat);
        game->manager = flat;
        game->player->manager = flat.get();
        game->interaction->manager = flat.get();
        game->player->pos3 = game->player->prev = glm::dvec3(0.5, 61.0, 0.5);
        game->player->vel = glm::dvec3(0.0);
        game->daynight->time = 1000.0;
        game->_spawn_t = 1000.0;  // no spawn attempts unless a test makes them
        rng::seed(20240611);
    }

    std::shared_ptr<Mob> add_mob(std::string_view kind, const glm::dvec3& pos, std::optional<int> size = std::nullopt) {
        auto m = game->_new_mob(kind, pos, size);
        game->_register_mob(m);
        return m;
    }

    // The simulated mob at place `i` of the mob list.
    Mob& mob(std::size_t i) const {
        Mob* m = as_mob(game->mobs.at(i).get());
        if (!m) throw std::logic_error("a mirrored mob in a simulated world");
        return *m;
    }

    void clear_mobs() {
        for (auto& m : game->mobs) m->destroy();
        game->mobs.clear();
    }

    double horizontal_distance(const glm::dvec3& a, const glm::dvec3& b) const { return std::hypot(a.x - b.x, a.z - b.z); }
};

}  // namespace tv::gametest
