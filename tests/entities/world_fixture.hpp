#pragma once
// Shared pieces of the mob, arrow and dropped-item tests: a headless App, a hand-built world with
// a stone floor, a player stand-in with a real inventory, and a log of the effects played.

#include "entities/effects.hpp"
#include "entities/player_link.hpp"
#include "items/inventory.hpp"
#include "platform/app.hpp"
#include "world/fake_world.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tv::testing_support {

struct FakePlayer : PlayerLink {
    glm::dvec3 pos{0.0, 64.0, 0.0};
    bool is_creative = false;
    bool is_hardcore = false;
    std::vector<int> hits;        // every damage call, in order
    glm::dvec2 pushed{0.0};       // summed knock-back
    int pushes = 0;
    Inventory inv;

    glm::dvec3 feet() const override { return pos; }
    bool creative() const override { return is_creative; }
    bool hardcore() const override { return is_hardcore; }
    void damage(int amount) override { hits.push_back(amount); }
    void push(double dvx, double dvz) override {
        pushed += glm::dvec2(dvx, dvz);
        ++pushes;
    }
    int add_item(int id, int count) override { return inv.add(id, count); }
};

struct PlayedSound {
    std::string name;
    double volume, pitch;
};

// The ground is a stone floor at y 63, so feet stand at y 64.
inline constexpr int FLOOR_Y = 63;
inline constexpr double GROUND = FLOOR_Y + 1.0;

struct WorldTest : ::testing::Test {
    std::unique_ptr<platform::App> app;
    fakes::FakeWorld world;
    FakePlayer player;
    std::vector<PlayedSound> sounds;
    std::vector<glm::dvec3> bursts;

    void SetUp() override {
        app = std::make_unique<platform::App>(std::make_unique<platform::HeadlessBackend>(0.05));
        world.fill(-40, FLOOR_Y, -40, 40, FLOOR_Y, 40, STONE);
        effects::set_sound_hook([this](std::string_view n, double v, double p) {
            sounds.push_back({std::string(n), v, p});
        });
        effects::set_explosion_hook([this](const glm::dvec3& p) { bursts.push_back(p); });
    }

    void TearDown() override {
        effects::set_sound_hook({});
        effects::set_explosion_hook({});
        app.reset();
    }

    int count_sound(const std::string& name) const {
        int n = 0;
        for (const PlayedSound& s : sounds) n += s.name == name;
        return n;
    }
};

}  // namespace tv::testing_support
