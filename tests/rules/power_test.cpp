/*
 * Tests for the power network, in two styles. The PowerTest fixture routes every world write
 * through a hook that logs it, records it in a cell log and reports it to the network, so each put
 * both tracks power cells and makes a pass due; tick then runs the network with the player and mob
 * positions used by pressure plates. The free-standing tests skip the network object and call
 * wire_levels and recompute directly, with the tracked set kept by hand through place. A change
 * must be reported before tick for that tick to run a pass.
 */
#include "rules/power.hpp"

#include "blocks/block_registry.hpp"
#include "world/fake_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tv::power {
namespace {

using fakes::FakeWorld;

// A world wired to a network the way the game wires the active chunk manager: every accepted
// write is logged and reported to the bookkeeping at once.
class PowerTest : public ::testing::Test {
protected:
    // The hook also fires for the network's own writes during a pass, which is how the bookkeeping
    // tests see lamp and door changes in edit_log and cells.
    PowerTest() {
        world.on_write = [this](int x, int y, int z, int id) {
            edit_log.push_back({x, y, z, id});
            cells.set(x, y, z, id);
            net.on_block_change(x, y, z, id);
            // The throw comes last, after the log, the cell log and the network have all seen the
            // write, so FailingPassStillClearsTheUpdatingFlag can check the state a pass leaves
            // behind when one of its writes fails.
            if (fail_on && *fail_on == id) throw std::runtime_error("write failed");
        };
    }

    // ASSERT inside a void helper aborts only this helper, not the calling test, so a rejected
    // write fails the test but later lines still run.
    void put(int x, int y, int z, int id) { ASSERT_TRUE(world.set_block(x, y, z, id)); }
    int at(int x, int y, int z) const { return world.get_block(x, y, z); }
    // The default step of 0.05 s is too short to expire a button timer, so tests that do not pass
    // a dt never release a button.
    void tick(double dt = 0.05) { net.tick(dt, world, player, mobs); }

    FakeWorld world;
    PowerNetwork net;
    std::vector<save::BlockEdit> edit_log;
    save::CellLog cells;  // the same edits as a chunk manager logs them: each cell once, its last id
    std::optional<int> fail_on;                // a write of this id throws after it is applied
    glm::dvec3 player{1000.5, 100.0, 1000.5};  // well away from every circuit
    std::vector<glm::dvec3> mobs;
};

// --- wire levels ---

TEST_F(PowerTest, SixteenWiresCarryFifteenLevels) {
    put(0, 1, 0, LEVER_OFF);
    for (int x = 1; x <= 16; ++x) put(x, 1, 0, REDSTONE_WIRE);
    put(15, 1, 1, LAMP_OFF);   // beside the 15th wire
    put(16, 1, -1, LAMP_OFF);  // beside the 16th
    // A tick with the lever still off confirms the lamp beside the 15th wire stays dark before any
    // power exists.
    tick();
    EXPECT_EQ(at(15, 1, 1), LAMP_OFF);

    put(0, 1, 0, LEVER_ON);
    tick();
    std::map<Cell, int> want;
    // Each wire is one level below the cell feeding it: x 1 gets 15 and x 15 gets 1, while x 16
    // would reach 0 and is left out of the map, so unpowered wires are not listed.
    for (int x = 1; x <= 15; ++x) want[{x, 1, 0}] = 16 - x;
    EXPECT_EQ(wire_levels(world, net.redstone()), want);
    EXPECT_EQ(at(15, 1, 1), LAMP_ON);
    EXPECT_EQ(at(16, 1, -1), LAMP_OFF);
}

// build fills a fresh world and the tracked set handed to wire_levels; want maps each powered wire
// cell to its level.
struct LevelCase {
    std::string name;
    std::function<void(FakeWorld&, CellSet&)> build;
    std::map<Cell, int> want;
};

// Only cells with power-related ids are tracked, as the network does, so a block written with
// w.set alone is invisible to wire_levels.
void place(FakeWorld& w, CellSet& tracked, int x, int y, int z, int id) {
    w.set(x, y, z, id);
    if (blocks::is_redstone_block(id)) tracked.insert({x, y, z});
}

TEST(PowerWireLevels, Cases) {
    const LevelCase cases[] = {
        {"a wire fed from both ends keeps the better level",
         [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, LEVER_ON);
             place(w, t, 21, 1, 0, LEVER_ON);
             for (int x = 1; x <= 20; ++x) place(w, t, x, 1, 0, REDSTONE_WIRE);
         },
         [] {
             std::map<Cell, int> m;
             // From the left lever the level is 16 - x, from the right one 15 - (20 - x) = x - 5;
             // at x 10 that gives 6 and 5, and the wire keeps 6.
             for (int x = 1; x <= 20; ++x) m[{x, 1, 0}] = std::max(16 - x, x - 5);
             return m;
         }()},
        {"wire runs straight up and down",
         [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 5, 0, BUTTON_ON);
             place(w, t, 1, 5, 0, REDSTONE_WIRE);
             place(w, t, 1, 6, 0, REDSTONE_WIRE);
             // A wire connects to the wires straight above and below it, so both (1, 6, 0) and (1,
             // 4, 0) get 14, and (1, 3, 0) one step further gets 13.
             place(w, t, 1, 4, 0, REDSTONE_WIRE);
             place(w, t, 1, 3, 0, REDSTONE_WIRE);
         },
         {{{1, 5, 0}, 15}, {{1, 6, 0}, 14}, {{1, 4, 0}, 14}, {{1, 3, 0}, 13}}},
        {"diagonal wires do not connect",
         [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, PLATE_ON);
             place(w, t, 1, 1, 0, REDSTONE_WIRE);
             // Each of these two wires differs from (1, 1, 0) on two axes, so neither shares a
             // face with it.
             place(w, t, 2, 1, 1, REDSTONE_WIRE);
             place(w, t, 2, 2, 0, REDSTONE_WIRE);
         },
         {{{1, 1, 0}, 15}}},
        {"off states, lamps and untracked sources feed nothing",
         [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, LEVER_OFF);
             place(w, t, 2, 1, 0, RTORCH_OFF);
             place(w, t, 4, 1, 0, LAMP_ON);
             w.set(6, 1, 0, LEVER_ON);  // never reported to the network
             // Every wire here touches only an off source, a lit lamp or the untracked lever, so
             // no wire gets a level and the map is empty.
             for (int x : {1, 3, 5, 7}) place(w, t, x, 1, 0, REDSTONE_WIRE);
         },
         {}},
        {"a lit redstone torch is a source",
         [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, RTORCH_ON);
             place(w, t, 1, 1, 0, REDSTONE_WIRE);
         },
         {{{1, 1, 0}, 15}}},
        {"wire in a chunk that is not loaded breaks the line",
         [](FakeWorld& w, CellSet& t) {
             place(w, t, 14, 1, 0, LEVER_ON);
             for (int x = 15; x <= 17; ++x) place(w, t, x, 1, 0, REDSTONE_WIRE);
             // The wires at x 16 and 17 lie in the unloaded chunk, so the line stops at x 15.
             w.unload_chunk(1, 0);
         },
         {{{15, 1, 0}, 15}}},
    };
    // Each case builds its own world and tracked set, so no case sees another's blocks.
    for (const LevelCase& c : cases) {
        FakeWorld w;
        CellSet tracked;
        c.build(w, tracked);
        EXPECT_EQ(wire_levels(w, tracked), c.want) << c.name;
    }
}

// --- one pass: lamps and torches ---

struct PassCase {
    std::string name;
    std::function<void(FakeWorld&, CellSet&)> build;
    // The one cell whose block the case checks after a single pass.
    Cell probe;
    int want;
};

TEST(PowerPass, LampsAndTorches) {
    // A wire at (1, 1, 0), powered by a lever at (0, 1, 0).
    auto powered_wire = [](FakeWorld& w, CellSet& t) {
        place(w, t, 0, 1, 0, LEVER_ON);
        place(w, t, 1, 1, 0, REDSTONE_WIRE);
    };
    // A redstone torch at (0, 2, 0) on stone at (0, 1, 0).
    auto torch_on_stone = [](FakeWorld& w, CellSet& t, int id) {
        w.set(0, 1, 0, STONE);
        place(w, t, 0, 2, 0, id);
    };
    const PassCase cases[] = {
        {"lamp beside a lever lights", [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, LEVER_ON);
             place(w, t, 0, 1, 1, LAMP_OFF);
         }, {0, 1, 1}, LAMP_ON},
        {"lit lamp with no power goes dark", [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, LEVER_OFF);
             place(w, t, 0, 1, 1, LAMP_ON);
         }, {0, 1, 1}, LAMP_OFF},
        {"lamp diagonal to a powered wire stays dark", [&](FakeWorld& w, CellSet& t) {
             powered_wire(w, t);
             place(w, t, 2, 1, 1, LAMP_OFF);
         }, {2, 1, 1}, LAMP_OFF},
        {"lamp diagonally above a powered wire stays dark", [&](FakeWorld& w, CellSet& t) {
             powered_wire(w, t);
             place(w, t, 2, 2, 0, LAMP_OFF);
         }, {2, 2, 0}, LAMP_OFF},
        {"lamp beside the wire above a powered wire lights", [&](FakeWorld& w, CellSet& t) {
             powered_wire(w, t);
             place(w, t, 1, 2, 0, REDSTONE_WIRE);
             place(w, t, 1, 2, 1, LAMP_OFF);
         }, {1, 2, 1}, LAMP_ON},
        {"lamp beside a lit torch lights", [&](FakeWorld& w, CellSet& t) {
             torch_on_stone(w, t, RTORCH_ON);
             place(w, t, 1, 2, 0, LAMP_OFF);
         }, {1, 2, 0}, LAMP_ON},
        {"lamp beside an unlit torch stays dark", [&](FakeWorld& w, CellSet& t) {
             torch_on_stone(w, t, RTORCH_OFF);
             place(w, t, 1, 2, 0, LAMP_OFF);
             place(w, t, 0, 1, 1, LEVER_ON);  // keeps the torch off
         }, {1, 2, 0}, LAMP_OFF},
        {"torch alone on stone stays lit", [&](FakeWorld& w, CellSet& t) { torch_on_stone(w, t, RTORCH_ON); },
         {0, 2, 0}, RTORCH_ON},
        {"unlit torch with nothing around lights", [&](FakeWorld& w, CellSet& t) { torch_on_stone(w, t, RTORCH_OFF); },
         {0, 2, 0}, RTORCH_ON},
        {"lever beside the mount switches the torch off", [&](FakeWorld& w, CellSet& t) {
             torch_on_stone(w, t, RTORCH_ON);
             place(w, t, -1, 1, 0, LEVER_ON);
         }, {0, 2, 0}, RTORCH_OFF},
        {"powered wire under the mount switches the torch off", [&](FakeWorld& w, CellSet& t) {
             torch_on_stone(w, t, RTORCH_ON);
             // The lever powers the wire at (0, 0, 0), which lies under the stone mount and so
             // powers it.
             place(w, t, 1, 0, 0, LEVER_ON);
             place(w, t, 0, 0, 0, REDSTONE_WIRE);
         }, {0, 2, 0}, RTORCH_OFF},
        {"a torch standing on a switched-on lever goes off", [](FakeWorld& w, CellSet& t) {
             place(w, t, 0, 1, 0, LEVER_ON);
             place(w, t, 0, 2, 0, RTORCH_ON);
         }, {0, 2, 0}, RTORCH_OFF},
        {"lever beside the torch itself leaves it lit", [&](FakeWorld& w, CellSet& t) {
             torch_on_stone(w, t, RTORCH_ON);
             // Power beside the torch itself, rather than beside its mount, does not switch it
             // off.
             place(w, t, 1, 2, 0, LEVER_ON);
         }, {0, 2, 0}, RTORCH_ON},
        {"a lamp in a chunk that is not loaded is left alone", [](FakeWorld& w, CellSet& t) {
             place(w, t, 15, 1, 0, LEVER_ON);
             place(w, t, 16, 1, 0, LAMP_OFF);
             // The lamp's cell reads as AIR both before and after the pass, so the expected write
             // count is zero.
             w.unload_chunk(1, 0);
         }, {16, 1, 0}, AIR},
    };
    for (const PassCase& c : cases) {
        FakeWorld w;
        CellSet tracked;
        c.build(w, tracked);
        // Reading the probe first lets the check below require zero writes when the block is
        // already right and exactly one write, at the probe, when it changes.
        const int before = w.get_block(c.probe.x, c.probe.y, c.probe.z);
        EXPECT_TRUE(recompute(w, tracked, {}).empty()) << c.name;
        EXPECT_EQ(w.get_block(c.probe.x, c.probe.y, c.probe.z), c.want) << c.name;
        ASSERT_EQ(w.writes.size(), before == c.want ? 0u : 1u) << c.name;  // only a real change is written
        if (before != c.want) {
            const FakeWorld::Write& wr = w.writes[0];
            EXPECT_EQ((Cell{wr.x, wr.y, wr.z}), c.probe) << c.name;
        }
    }
}

TEST(PowerPass, DecisionsReadTheWorldBeforeThePass) {
    // Torch (0,2,0) on stone with a lever beside the mount: it goes off in this pass, yet its old
    // power still lights the lamp beside it and the wire it feeds.
    FakeWorld w;
    CellSet t;
    w.set(0, 1, 0, STONE);
    place(w, t, 0, 2, 0, RTORCH_ON);
    place(w, t, -1, 1, 0, LEVER_ON);
    place(w, t, 0, 2, 1, LAMP_OFF);
    place(w, t, 1, 2, 0, REDSTONE_WIRE);
    place(w, t, 2, 2, 0, LAMP_OFF);
    // A single pass switches the torch off yet still lights both lamps, because every decision
    // reads the world as it was before the pass.
    recompute(w, t, {});
    EXPECT_EQ(w.get_block(0, 2, 0), RTORCH_OFF);
    EXPECT_EQ(w.get_block(0, 2, 1), LAMP_ON);
    EXPECT_EQ(w.get_block(2, 2, 0), LAMP_ON);
    // The next pass sees the torch off.
    recompute(w, t, {});
    EXPECT_EQ(w.get_block(0, 2, 1), LAMP_OFF);
    EXPECT_EQ(w.get_block(2, 2, 0), LAMP_OFF);
}

// --- the torch through the controller ---

TEST_F(PowerTest, TorchSwitchesOffInTheNextPassAndItsLampOnePassLater) {
    put(0, 1, 0, STONE);
    put(0, 2, 0, RTORCH_ON);
    put(0, 2, 1, LAMP_OFF);
    tick();
    EXPECT_EQ(at(0, 2, 1), LAMP_ON);
    // Alternating stone and dirt at a far cell makes each write a real change, so each tick runs a
    // pass that leaves the torch lit.
    for (int i = 0; i < 5; ++i) {  // passes brought by unrelated changes
        put(50, 1, 50, i % 2 ? DIRT : STONE);
        tick();
        ASSERT_EQ(at(0, 2, 0), RTORCH_ON) << i;
    }

    put(-1, 1, 0, LEVER_ON);
    // The torch goes off in this pass, but the lamp was judged against the still-lit torch and
    // stays on.
    tick();
    EXPECT_EQ(at(0, 2, 0), RTORCH_OFF);
    EXPECT_EQ(at(0, 2, 1), LAMP_ON);
    tick();  // no block change, no pass
    EXPECT_EQ(at(0, 2, 1), LAMP_ON);
    // Only a new block change makes the next pass due, and that pass sees the torch off and
    // darkens the lamp.
    put(50, 1, 50, AIR);
    tick();
    EXPECT_EQ(at(0, 2, 1), LAMP_OFF);
    EXPECT_EQ(at(0, 2, 0), RTORCH_OFF);
}

// --- buttons ---

TEST_F(PowerTest, ButtonLightsLampForOneSecond) {
    put(1, 1, 0, LAMP_OFF);
    put(0, 1, 0, BUTTON_ON);  // pressed
    tick(0.25);
    EXPECT_EQ(at(1, 1, 0), LAMP_ON);
    tick(0.25);
    tick(0.25);
    EXPECT_EQ(at(0, 1, 0), BUTTON_ON);
    EXPECT_EQ(at(1, 1, 0), LAMP_ON);
    // Four ticks of 0.25 s add up to the button's one second.
    tick(0.25);  // one second of play: the button springs back and the lamp goes out at once
    EXPECT_EQ(at(0, 1, 0), BUTTON_OFF);
    EXPECT_EQ(at(1, 1, 0), LAMP_OFF);
    // The expired timer is removed, but the cell stays tracked because the released button is
    // still a power block.
    EXPECT_TRUE(net.button_timers().empty());
    EXPECT_TRUE(net.redstone().count({0, 1, 0}));
}

TEST_F(PowerTest, PressingAgainRestartsTheSecond) {
    put(1, 1, 0, LAMP_OFF);
    put(0, 1, 0, BUTTON_ON);
    // Pressing again after 0.5 s restarts the timer: 0.75 s later the button is 1.25 s past its
    // first press yet still on, and it springs back after a further 0.25 s, one second after the
    // second press.
    tick(0.5);
    put(0, 1, 0, BUTTON_ON);
    tick(0.75);
    EXPECT_EQ(at(0, 1, 0), BUTTON_ON);
    EXPECT_EQ(at(1, 1, 0), LAMP_ON);
    tick(0.25);
    EXPECT_EQ(at(0, 1, 0), BUTTON_OFF);
    EXPECT_EQ(at(1, 1, 0), LAMP_OFF);
}

TEST_F(PowerTest, ExpiredTimerLeavesAReplacedButtonAlone) {
    put(0, 1, 0, BUTTON_ON);
    put(0, 1, 0, LEVER_ON);  // still a power block: the timer runs on
    // After one second the timer expires and is dropped, but the cell keeps its lever since it is
    // no longer a pressed button.
    tick(1.0);
    EXPECT_TRUE(net.button_timers().empty());
    EXPECT_EQ(at(0, 1, 0), LEVER_ON);

    put(2, 1, 0, BUTTON_ON);
    put(2, 1, 0, AIR);  // broken: the timer goes with it
    EXPECT_TRUE(net.button_timers().empty());
}

// --- doors ---

// Lever at (0, h, 0) feeding wire (1, h, 0) and (2, h, 0); a door at (2, 1, 1) and (2, 2, 1), so the
// wire touches the lower half for h = 1 and the upper half for h = 2.
class PowerDoorTest : public PowerTest, public ::testing::WithParamInterface<int> {
protected:
    // The stone at (2, 0, 1) gives the door a block to stand on; the closing tick runs a pass with
    // the lever still off.
    void build(int door_id) {
        const int h = GetParam();
        put(0, h, 0, LEVER_OFF);
        put(1, h, 0, REDSTONE_WIRE);
        put(2, h, 0, REDSTONE_WIRE);
        put(2, 0, 1, STONE);
        put(2, 1, 1, door_id);
        put(2, 2, 1, door_id);
        tick();
    }
    // Writing the lever only reports a change; the caller's next tick runs the pass that moves the
    // door.
    void lever(bool on) { put(0, GetParam(), 0, on ? LEVER_ON : LEVER_OFF); }
    void expect_door(int id, const char* when) {
        EXPECT_EQ(at(2, 1, 1), id) << when;
        EXPECT_EQ(at(2, 2, 1), id) << when;
    }
};

TEST_P(PowerDoorTest, OpensAndClosesWithBothHalves) {
    build(DOOR_CLOSED);
    expect_door(DOOR_CLOSED, "unpowered");
    lever(true);
    tick();
    expect_door(DOOR_OPEN, "powered");
    // rs_doors holds the one half the wire touches, (2, h, 1), rather than both halves.
    EXPECT_EQ(net.rs_doors(), (CellSet{{2, GetParam(), 1}}));
    lever(false);
    tick();
    expect_door(DOOR_CLOSED, "power gone");
    EXPECT_TRUE(net.rs_doors().empty());
}

// A door already open when power arrives is still counted as opened by power, so losing power
// closes it.
TEST_P(PowerDoorTest, DoorOpenBeforePowerClosesWhenPowerGoes) {
    build(DOOR_OPEN);
    lever(true);
    tick();
    expect_door(DOOR_OPEN, "powered");
    lever(false);
    tick();
    expect_door(DOOR_CLOSED, "power gone");
}

TEST_P(PowerDoorTest, DoorClosedByHandWhilePoweredOpensAgain) {
    build(DOOR_CLOSED);
    lever(true);
    tick();
    // Closing both halves by hand while the lever is on is undone by the next pass, which opens
    // the door again.
    put(2, 1, 1, DOOR_CLOSED);
    put(2, 2, 1, DOOR_CLOSED);
    tick();
    expect_door(DOOR_OPEN, "next pass");
}

// h = 1 runs every door test with the wire beside the lower half, h = 2 beside the upper half.
INSTANTIATE_TEST_SUITE_P(WireAtEitherHalf, PowerDoorTest, ::testing::Values(1, 2));

TEST_F(PowerTest, DoorStaysOpenWhileEitherHalfTouchesPower) {
    // Lever A feeds the lower half at (2, 1, 1) from (2, 1, 0); lever B feeds the upper half at
    // (2, 2, 1) from (2, 2, 2).
    put(2, 0, 1, STONE);
    put(2, 1, 1, DOOR_CLOSED);
    put(2, 2, 1, DOOR_CLOSED);
    put(1, 1, 0, LEVER_ON);
    put(2, 1, 0, REDSTONE_WIRE);
    put(3, 2, 2, LEVER_ON);
    put(2, 2, 2, REDSTONE_WIRE);
    tick();
    EXPECT_EQ(at(2, 1, 1), DOOR_OPEN);
    EXPECT_EQ(at(2, 2, 1), DOOR_OPEN);

    put(1, 1, 0, LEVER_OFF);
    tick();
    EXPECT_EQ(at(2, 1, 1), DOOR_OPEN);
    EXPECT_EQ(at(2, 2, 1), DOOR_OPEN);
    // Only the upper half still touches power, so rs_doors shrinks to that cell and both halves
    // stay open.
    EXPECT_EQ(net.rs_doors(), (CellSet{{2, 2, 1}}));

    put(3, 2, 2, LEVER_OFF);
    tick();
    EXPECT_EQ(at(2, 1, 1), DOOR_CLOSED);
    EXPECT_EQ(at(2, 2, 1), DOOR_CLOSED);
}

// --- pressure plates ---

struct PlateCase {
    std::string name;
    glm::dvec3 feet;
    bool by_mob;
    bool pressed;
};

// The plate's block spans x -3 to -2 and z 2 to 3, including the lower edge and excluding the
// upper one, and feet count within less than 0.5 of the floor height 5 above or below.
TEST_F(PowerTest, PlatesFollowFeet) {
    // Plate at (-3, 5, 2) with a lamp beside it.
    const PlateCase cases[] = {
        {"player in the middle", {-2.5, 5.0, 2.5}, false, true},
        {"mob in the middle", {-2.5, 5.0, 2.5}, true, true},
        {"feet 0.49 above the floor", {-2.1, 5.49, 2.9}, false, true},
        {"feet 0.49 below the floor", {-3.0, 4.51, 2.0}, true, true},
        {"feet 0.5 above the floor", {-2.5, 5.5, 2.5}, false, false},
        {"feet 0.5 below the floor", {-2.5, 4.5, 2.5}, true, false},
        {"on the +x border", {-2.0, 5.0, 2.5}, false, false},
        {"on the -z border, outside", {-2.5, 5.0, 1.9999}, true, false},
    };
    put(-3, 4, 2, STONE);
    put(-3, 5, 2, PLATE_OFF);
    put(-3, 5, 3, LAMP_OFF);
    for (const PlateCase& c : cases) {
        mobs.clear();
        if (c.by_mob) mobs.push_back(c.feet);
        // In a mob case the player is moved far away, so the mob alone can press the plate.
        player = c.by_mob ? glm::dvec3{1000.5, 100.0, 1000.5} : c.feet;
        tick();
        EXPECT_EQ(at(-3, 5, 2), c.pressed ? PLATE_ON : PLATE_OFF) << c.name;
        EXPECT_EQ(at(-3, 5, 3), c.pressed ? LAMP_ON : LAMP_OFF) << c.name;
        // Nobody there: released again, and the lamp goes out in the same tick.
        mobs.clear();
        player = {1000.5, 100.0, 1000.5};
        tick();
        EXPECT_EQ(at(-3, 5, 2), PLATE_OFF) << c.name;
        EXPECT_EQ(at(-3, 5, 3), LAMP_OFF) << c.name;
    }
}

TEST_F(PowerTest, PlateIsWrittenOnlyWhenItChanges) {
    put(0, 1, 0, PLATE_OFF);
    tick();
    const auto before = world.writes.size();
    // A second tick with nothing changed writes nothing.
    tick();
    EXPECT_EQ(world.writes.size(), before);
    mobs = {{0.5, 1.0, 0.5}, {0.4, 1.0, 0.6}};
    // Two mobs standing on the plate across two ticks still produce a single write, the switch to
    // PLATE_ON.
    tick();
    tick();
    EXPECT_EQ(world.writes.size(), before + 1);
    EXPECT_EQ(at(0, 1, 0), PLATE_ON);
}

// --- bookkeeping ---

TEST_F(PowerTest, EveryBlockChangeMakesAPassDueButThePassOwnWritesDoNot) {
    put(0, 1, 0, LEVER_ON);
    put(1, 1, 0, LAMP_OFF);
    EXPECT_TRUE(net.dirty());
    // Both the lever and the lamp are tracked as power cells.
    EXPECT_EQ(net.redstone(), (CellSet{{0, 1, 0}, {1, 1, 0}}));
    tick();
    EXPECT_EQ(at(1, 1, 0), LAMP_ON);
    // The pass's own LAMP_ON write goes through the hook too, yet leaves no pass due, and the
    // updating flag is down once tick returns.
    EXPECT_FALSE(net.dirty());
    EXPECT_FALSE(net.updating());

    put(9, 9, 9, DIRT);  // not a power block, still a change
    EXPECT_TRUE(net.dirty());
    EXPECT_FALSE(net.redstone().count({9, 9, 9}));
    tick();
    // Replacing the lever with air drops it from the tracked set, and the next pass darkens the
    // lamp.
    put(0, 1, 0, AIR);
    EXPECT_EQ(net.redstone(), (CellSet{{1, 1, 0}}));
    tick();
    EXPECT_EQ(at(1, 1, 0), LAMP_OFF);
}

TEST_F(PowerTest, RebuildTracksTheLastEditOfEveryCell) {
    put(0, 1, 0, LEVER_ON);
    put(1, 1, 0, LAMP_OFF);
    put(1, 1, -1, BUTTON_ON);
    put(7, 1, 0, LEVER_OFF);
    // The cell's last edit is stone, so a rebuild must not track the earlier lever.
    put(7, 1, 0, STONE);
    // A door opened by power: kept open after a rebuild even when its power is gone.
    put(0, 1, 1, REDSTONE_WIRE);
    put(0, 1, 2, DOOR_CLOSED);
    tick();
    ASSERT_EQ(at(0, 1, 2), DOOR_OPEN);

    PowerNetwork fresh;  // as after loading the world
    fresh.rebuild(edit_log);
    // The door and (7, 1, 0) are not in the rebuilt set, and a rebuild always leaves a pass due.
    EXPECT_EQ(fresh.redstone(), (CellSet{{0, 1, 0}, {1, 1, 0}, {1, 1, -1}, {0, 1, 1}}));
    EXPECT_TRUE(fresh.dirty());
    PowerNetwork from_cells;  // as the game rebuilds it, from a chunk manager's log
    from_cells.rebuild(cells);
    // Rebuilding from the cell log, which holds each cell once with its last id, gives the same
    // set as replaying every edit.
    EXPECT_EQ(from_cells.redstone(), fresh.redstone());
    EXPECT_TRUE(from_cells.dirty());

    put(0, 1, 0, LEVER_OFF);
    net.rebuild(edit_log);  // as after a dimension change and back
    // The rebuild forgets both doors opened by power and button timers.
    EXPECT_TRUE(net.rs_doors().empty());
    EXPECT_TRUE(net.button_timers().empty());
    EXPECT_TRUE(net.dirty());
    // 2.5 s of ticks pass, yet the button stays pressed because its timer is gone; the door stays
    // open because nothing marks it as opened by power any more.
    for (int i = 0; i < 10; ++i) tick(0.25);
    EXPECT_EQ(at(1, 1, 0), LAMP_ON);  // the button still pressed lights it
    EXPECT_EQ(at(1, 1, -1), BUTTON_ON);
    EXPECT_EQ(at(0, 1, 2), DOOR_OPEN);
}

TEST_F(PowerTest, FailingPassStillClearsTheUpdatingFlag) {
    put(0, 1, 0, LEVER_ON);
    put(1, 1, 0, LAMP_OFF);
    fail_on = LAMP_ON;
    // The pass throws on its LAMP_ON write, yet afterwards no pass is left running and none is
    // due.
    EXPECT_THROW(tick(), std::runtime_error);
    EXPECT_FALSE(net.updating());
    EXPECT_FALSE(net.dirty());

    fail_on.reset();
    // A new change after the failure is tracked and makes a pass due again, and that pass lights
    // the new lamp beside the lever.
    put(0, 2, 0, LAMP_OFF);  // heard again: tracked, and a pass is due
    EXPECT_TRUE(net.redstone().count({0, 2, 0}));
    EXPECT_TRUE(net.dirty());
    tick();
    EXPECT_EQ(at(0, 2, 0), LAMP_ON);
    EXPECT_FALSE(net.updating());
}

}  // namespace
}  // namespace tv::power
