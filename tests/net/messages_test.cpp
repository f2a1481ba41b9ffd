/*
 * Tests the JSON message layer between a game and its relay. The make_* builders produce objects
 * that parse_server_message turns into a ServerMessage variant. parse_welcome reads the first
 * message with its edits and players, and valid_dim_name and is_known_dim gate dimension names.
 * Most tables start from one valid message and change a single field with the helpers below, so
 * each rejection is tied to that field.
 */
#include "net/messages.hpp"

#include "blocks/block_registry.hpp"

#include <gtest/gtest.h>

namespace tv::net {
namespace {

// Takes the message by value, so the shared template stays untouched and every case gets its own
// copy with the key added or overwritten.
json with(json m, const std::string& key, json value) {
    m[key] = std::move(value);
    return m;
}

// Also a copy, so removing a key for one case leaves the template whole for the next.
json without(json m, const std::string& key) {
    m.erase(key);
    return m;
}

// Builders write what a game sends, which has no pid, so each built message gets one via with
// before parsing, as the relay would add it.
TEST(Messages, BuildersRoundTripThroughTheRelaysForm) {
    json state = with(make_state(10.5, 70.0, -3.25, 90.0, 12.0, "nether"), "pid", 4);
    auto s = parse_server_message(state);
    ASSERT_TRUE(s);
    const auto& st = std::get<StateMsg>(*s);
    EXPECT_EQ(st.pid, 4);
    EXPECT_EQ(st.x, 10.5);
    EXPECT_EQ(st.z, -3.25);
    EXPECT_EQ(st.yaw, 90.0);
    EXPECT_EQ(st.dim, "nether");

    auto e = parse_server_message(with(make_edit(-5, 64, 7, STONE, "overworld"), "pid", 2));
    ASSERT_TRUE(e);
    // The extra parentheses keep the braced Edit from being split into several macro arguments at
    // its commas.
    EXPECT_EQ(std::get<EditMsg>(*e).edit, (Edit{-5, 64, 7, STONE}));
    EXPECT_EQ(std::get<EditMsg>(*e).pid, 2);

    auto hit = parse_server_message(with(make_mobhit(12, 4.0), "pid", 3));
    ASSERT_TRUE(hit);
    EXPECT_EQ(std::get<MobHitMsg>(*hit).id, 12);
    EXPECT_EQ(std::get<MobHitMsg>(*hit).dmg, 4.0);

    auto hurt = parse_server_message(make_hurt(2, 3.0));
    ASSERT_TRUE(hurt);
    // make_hurt already carries a pid, so it parses without with.
    EXPECT_EQ(std::get<HurtMsg>(*hurt).pid, 2);  // the target, not a sender
    EXPECT_EQ(std::get<HurtMsg>(*hurt).amount, 3.0);

    EXPECT_EQ(make_enter_dim("nether"), (json{{"t", "enter_dim"}, {"dim", "nether"}}));
    // What a game sends carries no "pid": the relay sets it.
    EXPECT_FALSE(make_state(0, 0, 0, 0, 0, "overworld").contains("pid"));
}

TEST(Messages, MissingOptionalFieldsTakeTheirDefaults) {
    // Integer coordinates are accepted for double fields; the missing yaw and dim fall back to 0.0
    // and "overworld".
    auto s = parse_server_message(json{{"t", "state"}, {"pid", 2}, {"x", 1}, {"y", 2}, {"z", 3}});
    ASSERT_TRUE(s);
    EXPECT_EQ(std::get<StateMsg>(*s).yaw, 0.0);
    EXPECT_EQ(std::get<StateMsg>(*s).dim, "overworld");

    auto e = parse_server_message(json{{"t", "edit"}, {"pid", 2}, {"x", 1}, {"y", 2}, {"z", 3}, {"bid", 0}});
    ASSERT_TRUE(e);
    EXPECT_EQ(std::get<EditMsg>(*e).dim, "overworld");

    // A dimedits without an edits list parses to an empty list rather than failing.
    auto d = parse_server_message(json{{"t", "dimedits"}, {"dim", "nether"}});
    ASSERT_TRUE(d);
    EXPECT_TRUE(std::get<DimEditsMsg>(*d).edits.empty());
}

TEST(Messages, BadFieldsFromTheRelayAreRejected) {
    const json state = {{"t", "state"}, {"pid", 2}, {"x", 1.0}, {"y", 70.0}, {"z", 3.0}, {"yaw", 0.0}, {"dim", "overworld"}};
    const json edit = {{"t", "edit"}, {"pid", 2}, {"x", 1}, {"y", 70}, {"z", 3}, {"bid", STONE}, {"dim", "overworld"}};
    const json hurt = {{"t", "hurt"}, {"pid", 2}, {"amount", 3}};
    const json hit = {{"t", "mobhit"}, {"pid", 2}, {"id", 5}, {"dmg", 2}};
    struct Case {
        const char* name;
        json m;
    };
    // The cases check types, presence and ranges: y of 128 and -1 fail for an edit, bid 255 fits a
    // byte but is unregistered, and pid 0 fails. "end" is a valid name that this game does not
    // know. A welcome and a type only servers take are refused here too.
    const Case cases[] = {
        {"state without x", without(state, "x")},
        {"state x as text", with(state, "x", "1")},
        {"state x as a boolean", with(state, "x", true)},
        {"state far outside the world", with(state, "z", 1e300)},
        {"state yaw as a list", with(state, "yaw", json::array({1}))},
        {"state dim not text", with(state, "dim", 3)},
        {"state dim with a path", with(state, "dim", "../saves")},
        {"state without pid", without(state, "pid")},
        {"state pid zero", with(state, "pid", 0)},
        {"state pid as text", with(state, "pid", "2")},
        {"edit bid over 255", with(edit, "bid", 300)},
        {"edit bid negative", with(edit, "bid", -1)},
        {"edit bid unregistered", with(edit, "bid", 255)},
        {"edit y above the world", with(edit, "y", 128)},
        {"edit y below the world", with(edit, "y", -1)},
        {"edit x fractional", with(edit, "x", 1.5)},
        {"edit x beyond int32", with(edit, "x", 5000000000LL)},
        {"edit for a dimension this game lacks", with(edit, "dim", "end")},
        {"hurt without amount", without(hurt, "amount")},
        {"hurt negative", with(hurt, "amount", -5)},
        {"hurt zero", with(hurt, "amount", 0)},
        {"hurt huge", with(hurt, "amount", 1e9)},
        {"mobhit id as text", with(hit, "id", "5")},
        {"mobhit without dmg", without(hit, "dmg")},
        {"dimedits edits not a list", json{{"t", "dimedits"}, {"dim", "nether"}, {"edits", "x"}}},
        {"mobs without a list", json{{"t", "mobs"}, {"pid", 1}, {"dim", "overworld"}}},
        {"a second welcome", json{{"t", "welcome"}, {"pid", 2}, {"seed", 1}, {"spawn", {0, 0, 0}}}},
        {"a type only servers take", json{{"t", "enter_dim"}, {"pid", 2}, {"dim", "nether"}}},
        {"an unknown type", json{{"t", "teleport"}, {"pid", 2}}},
        {"type not text", json{{"t", 5}, {"pid", 2}}},
        {"no type", json{{"pid", 2}}},
        {"not an object", json::array({"state"})},
    };
    // The streamed case name labels which case failed.
    for (const Case& c : cases) EXPECT_FALSE(parse_server_message(c.m)) << c.name;
    // The untouched originals are valid, so each case above fails for its own field.
    for (const json& good : {state, edit, hurt, hit}) EXPECT_TRUE(parse_server_message(good)) << good.dump();
}

// Bad rows are dropped one at a time and the good ones are kept. Only ids 1 and 5 survive: dragon
// has an unknown kind, row 3 has x as text, row 4 has five fields and row 5 a negative id.
TEST(Messages, MobRowsAreCheckedOneByOneAndBuiltRounded) {
    json m = {{"t", "mobs"},
              {"pid", 1},
              {"dim", "overworld"},
              {"l", json::array({
                        json::array({1, "zombie", 1.0, 70.0, 2.0, 90.0}),
                        json::array({2, "dragon", 1.0, 70.0, 2.0, 90.0}),   // no such kind
                        json::array({3, "pig", "1", 70.0, 2.0, 90.0}),      // x as text
                        json::array({4, "pig", 1.0, 70.0, 2.0}),            // short row
                        json::array({-1, "pig", 1.0, 70.0, 2.0, 0.0}),      // negative id
                        json::array({5, "slime", -4.5, 64, 8.25, -180}),
                    })}};
    auto parsed = parse_server_message(m);
    ASSERT_TRUE(parsed);
    const auto& rows = std::get<MobsMsg>(*parsed).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, "zombie");
    EXPECT_EQ(rows[1].net_id, 5);
    // The slime's integer y of 64 comes back as the double 64.0.
    EXPECT_EQ(rows[1].y, 64.0);

    json built = make_mobs({MobRow{7, "cow", 1.23456, 70.005, -2.675, 179.95}}, "nether");
    EXPECT_EQ(built["dim"], "nether");
    // make_mobs rounds positions to two decimals and yaw to one, on the stored binary value. So
    // 1.23456 becomes 1.23 and -2.675 becomes -2.67, while 179.95 becomes 179.9, as in the
    // Rounding cases.
    EXPECT_EQ(built["l"][0], json::array({7, "cow", 1.23, 70.0, -2.67, 179.9}));
}

TEST(Messages, WelcomeFieldsAndPlayerIds) {
    // Edits shorter than four fields or with bid 999 are dropped. Among the players, "7" takes its
    // pid from its key, "9" is dropped for a text x, and "x1" is dropped since neither its key nor
    // a pid gives an id.
    json w = {{"t", "welcome"},
              {"pid", 4},
              {"seed", 123456},
              {"spawn", {0.5, 71.0, -8.5}},
              {"edits", json::array({json::array({1, 64, 2, STONE}), json::array({1, 2}), json::array({3, 64, 4, 999}),
                                     json::array({5, 65, 6, AIR})})},
              {"players",
               {{"3", {{"t", "state"}, {"pid", 3}, {"x", 1}, {"y", 2}, {"z", 3}}},
                {"7", {{"t", "state"}, {"x", 4}, {"y", 5}, {"z", 6}, {"yaw", 45}}},   // id from its key
                {"9", {{"t", "state"}, {"pid", 9}, {"x", "bad"}, {"y", 5}, {"z", 6}}},
                {"x1", {{"t", "state"}, {"x", 4}, {"y", 5}, {"z", 6}}}}}};
    auto parsed = parse_welcome(w);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->pid, 4);
    EXPECT_EQ(parsed->seed, 123456);
    EXPECT_EQ(parsed->spawn, (std::array<double, 3>{0.5, 71.0, -8.5}));
    EXPECT_EQ(parsed->edits, (std::vector<Edit>{{1, 64, 2, STONE}, {5, 65, 6, AIR}}));
    ASSERT_EQ(parsed->players.size(), 2u);
    // Players come out as 3 then 7, the order of their keys in the object.
    EXPECT_EQ(parsed->players[0].pid, 3);
    EXPECT_EQ(parsed->players[1].pid, 7);
    EXPECT_EQ(parsed->players[1].yaw, 45.0);

    // Round trip of what our server writes.
    auto again = parse_welcome(to_json(*parsed));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->edits, parsed->edits);
    EXPECT_EQ(again->players.size(), 2u);

    // pid, seed and spawn are required. spawn must hold three numbers, seed must be an integer,
    // players must not be an array, and t must be welcome.
    for (const char* key : {"pid", "seed", "spawn"}) EXPECT_FALSE(parse_welcome(without(w, key))) << key;
    EXPECT_FALSE(parse_welcome(with(w, "spawn", {1, 2})));
    EXPECT_FALSE(parse_welcome(with(w, "seed", 1.5)));
    EXPECT_FALSE(parse_welcome(with(w, "players", json::array())));
    EXPECT_FALSE(parse_welcome(with(w, "t", "state")));
}

TEST(Messages, DimensionNames) {
    // Names that pass use only lowercase letters, digits and underscores. Uppercase, slashes,
    // spaces, non-ASCII letters and the empty string fail, and so do 33 characters.
    for (const char* ok : {"overworld", "nether", "end", "dim_2"}) EXPECT_TRUE(valid_dim_name(ok)) << ok;
    for (const char* bad : {"", "Nether", "../x", "a b", "nether/..", "überwelt"}) EXPECT_FALSE(valid_dim_name(bad)) << bad;
    EXPECT_FALSE(valid_dim_name(std::string(33, 'a')));
    EXPECT_TRUE(is_known_dim("nether"));
    EXPECT_FALSE(is_known_dim("end"));
}

}  // namespace
}  // namespace tv::net
