// The hotbar (slots, counts, selection frame) and the survival HUD (hearts, hunger, bubbles).

#include "ui_fixture.hpp"

#include "blocks/block_registry.hpp"
#include "items/registry.hpp"
#include "render/icon_atlas.hpp"
#include "render/shaders.hpp"
#include "ui/hotbar.hpp"
#include "ui/hud.hpp"

using namespace tv;

using HotbarTest = UiTest;

// Nine slots sit 0.07 apart around x = 0: x = −0.28 + 0.07·i, so slot 4 is at 0 and slot 8 at
// 0.28.
TEST_F(HotbarTest, LayoutOfBackingsFrameAndCounts) {
    Inventory inv;
    Hotbar bar(inv, terrain);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        const float x = -0.28f + 0.07f * static_cast<float>(i);
        EXPECT_NEAR(bar.xs[i], x, 1e-6);
        EXPECT_AT(*bar.bg[i], x, -0.44f, 0.0f);
        EXPECT_SIZE(*bar.bg[i], 0.058f, 0.058f);
        EXPECT_EQ(bar.bg[i]->shader(), nullptr);
        EXPECT_EQ(bar.bg[i]->texture(), nullptr);
        // Backings are untextured and unshaded, each of the four vertices black at alpha 130/255.
        EXPECT_EQ(bar.bg[i]->model()->data().colors, (std::vector<float>{0, 0, 0, 130 / 255.0f, 0, 0, 0, 130 / 255.0f, 0,
                                                                         0, 0, 130 / 255.0f, 0, 0, 0, 130 / 255.0f}));
        // The count sits 0.018 right of and 0.02 below the slot centre, in front of both the
        // backing and the icon (z -0.06 against -0.05).
        EXPECT_AT(*bar.counts[i], x + 0.018f, -0.46f, -0.06f);
        EXPECT_EQ(bar.counts[i]->origin(), glm::vec2(-0.5f, 0.5f));
        EXPECT_FLOAT_EQ(bar.counts[i]->scale().x, 0.7f);
        EXPECT_EQ(bar.counts[i]->color(), platform::WHITE);
        if (i > 0) {
            // Each backing has its own mesh.
            EXPECT_NE(bar.bg[i]->model(), bar.bg[i - 1]->model());
        }
    }
    // The selector is a line outline as wide as the slot spacing (0.07), so it frames a backing
    // with a small gap, and it starts on slot 0.
    EXPECT_EQ(bar.selector->model()->primitive(), platform::Primitive::Lines);
    EXPECT_FLOAT_EQ(bar.selector->line_width(), 2.0f);
    EXPECT_SIZE(*bar.selector, 0.07f, 0.07f);
    EXPECT_AT(*bar.selector, -0.28f, -0.44f, 0.0f);
}

TEST_F(HotbarTest, IconsAndCountsFollowTheSlots) {
    Inventory inv;
    inv.slots[0] = new_stack(DIRT, 1);
    inv.slots[1] = new_stack(DIRT, 64);
    inv.slots[2] = new_stack(items::tool_id(0, 2), 1);
    inv.slots[4] = new_stack(STICK, 2);
    inv.dirty = false;  // the constructor draws anyway
    Hotbar bar(inv, terrain);
    struct Expect {
        int tile;  // -1: no icon
        const char* count;
    };
    // A count of 1 shows no number; empty slots have no icon entity at all.
    const Expect want[9] = {{atlas::world_tile("dirt"), ""}, {atlas::world_tile("dirt"), "64"}, {242, ""}, {-1, ""},
                            {224, "2"}, {-1, ""}, {-1, ""}, {-1, ""}, {-1, ""}};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bar.counts[i]->text(), want[i].count);
        if (want[i].tile < 0) {
            EXPECT_EQ(bar.icons[i], nullptr);
            continue;
        }
        ASSERT_NE(bar.icons[i], nullptr);
        EXPECT_EQ(tile_of_entity(*bar.icons[i]), want[i].tile);
        EXPECT_EQ(bar.icons[i]->texture(), terrain);
        EXPECT_EQ(bar.icons[i]->shader(), ui_shader());
        EXPECT_AT(*bar.icons[i], bar.xs[i], -0.44f, -0.05f);
        // The icon is 0.8 of the backing: 0.058 × 0.8 = 0.0464.
        EXPECT_SIZE(*bar.icons[i], 0.0464f, 0.0464f);
    }
    // The same block in two slots: two meshes; destroying one icon leaves the other drawn.
    EXPECT_NE(bar.icons[0]->model(), bar.icons[1]->model());
    // Destroying icon 0 and stepping the app must leave icon 1 intact, because it has its own
    // mesh.
    bar.icons[0]->destroy();
    app->step();
    EXPECT_TRUE(bar.icons[1]->visible());
    EXPECT_EQ(tile_of_entity(*bar.icons[1]), atlas::world_tile("dirt"));
    // The step leaves inv.dirty false.
    EXPECT_FALSE(inv.dirty);

    // A dirty refresh rebuilds every slot: slot 1's icon is destroyed and replaced, emptied slot 0
    // loses its icon, the count shows 5, and dirty is cleared.
    inv.slots[1]->count = 5;
    inv.slots[0].reset();
    inv.dirty = true;
    const auto old_icon = bar.icons[1];
    bar.refresh();
    EXPECT_FALSE(inv.dirty);
    EXPECT_TRUE(old_icon->destroyed());
    EXPECT_EQ(bar.icons[0], nullptr);
    EXPECT_EQ(bar.counts[1]->text(), "5");
    app->step();
    EXPECT_TRUE(bar.icons[1]->visible());
}

// Changing selection with dirty cleared still moves the selector on refresh, without rebuilding
// icons; refresh(true) forces a rebuild and gives a new icon entity.
TEST_F(HotbarTest, SelectionMovesTheFrameAtOnceWithoutRedrawing) {
    Inventory inv;
    inv.slots[3] = new_stack(STONE, 7);
    Hotbar bar(inv, terrain);
    const auto icon = bar.icons[3];
    for (int sel : {5, 8, 0}) {
        inv.select(sel);
        inv.dirty = false;
        bar.refresh();
        EXPECT_AT(*bar.selector, bar.xs[sel], -0.44f, 0.0f);
        EXPECT_EQ(bar.icons[3], icon);
        EXPECT_FALSE(icon->destroyed());
    }
    bar.refresh(true);
    EXPECT_NE(bar.icons[3], icon);
}

TEST_F(HotbarTest, DestroyRemovesEveryElement) {
    Inventory inv;
    inv.slots[2] = new_stack(STONE, 3);
    auto bar = std::make_unique<Hotbar>(inv, terrain);
    const std::size_t before = app->scene().size();
    bar->destroy();
    app->step();
    // The entities removed are 9 backings, 9 counts, 1 selector and the 1 icon for slot 2's stack,
    // twenty in all; the step lets the removals take effect.
    EXPECT_EQ(app->scene().size(), before - 9 - 9 - 1 - 1);
}

// --- survival HUD ---

using HudTest = UiTest;

namespace {

// 'F' full, 'H' half, '.' hidden, per icon 0..9.
std::string fills(const std::array<gui::EntityPtr, 10>& row, const std::array<gui::MeshPtr, 10>& full,
                  const std::array<gui::MeshPtr, 10>& half) {
    // A visible fill using some other mesh prints '?', which no expected row contains.
    std::string s;
    for (int i = 0; i < 10; ++i) {
        if (!row[i]->visible())
            s += '.';
        else if (row[i]->model() == full[i])
            s += 'F';
        else if (row[i]->model() == half[i])
            s += 'H';
        else
            s += '?';
    }
    return s;
}

std::string shown(const std::array<gui::EntityPtr, 10>& row) {
    std::string s;
    for (const auto& e : row) s += e->visible() ? 'o' : '.';
    return s;
}

}  // namespace

// There are 10 icons in each of five rows: heart backgrounds, heart fills, hunger backgrounds,
// hunger fills and bubbles, making 50. Hearts step right from −0.28 by 0.027 and hunger steps left
// from 0.28 as their mirror; bubbles sit 0.03 above the hunger row, and fills sit 0.01 in front of
// their backgrounds.
TEST_F(HudTest, IconPlacesAndTiles) {
    Stats st;
    SurvivalHUD hud(st, icons);
    ASSERT_EQ(hud.entities.size(), 50u);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const float left = -0.28f + 0.027f * static_cast<float>(i), right = 0.28f - 0.027f * static_cast<float>(i);
        EXPECT_AT(*hud.heart_bg[i], left, -0.375f, 0.0f);
        EXPECT_AT(*hud.heart_fill[i], left, -0.375f, -0.01f);
        EXPECT_AT(*hud.hunger_bg[i], right, -0.375f, 0.0f);
        EXPECT_AT(*hud.hunger_fill[i], right, -0.375f, -0.01f);
        EXPECT_AT(*hud.bubbles[i], right, -0.345f, 0.0f);
        EXPECT_SIZE(*hud.bubbles[i], 0.026f, 0.026f);
        EXPECT_EQ(tile_of_entity(*hud.heart_bg[i]), icons::HEART_BG);
        EXPECT_EQ(tile_of_entity(*hud.hunger_bg[i]), icons::HUNGER_BG);
        EXPECT_EQ(tile_of_entity(*hud.bubbles[i]), icons::BUBBLE_FULL);
        EXPECT_EQ(tile_of_mesh(*hud.heart_full_m[i]), icons::HEART_FULL);
        EXPECT_EQ(tile_of_mesh(*hud.heart_half_m[i]), icons::HEART_HALF);
        EXPECT_EQ(tile_of_mesh(*hud.hunger_full_m[i]), icons::HUNGER_FULL);
        EXPECT_EQ(tile_of_mesh(*hud.hunger_half_m[i]), icons::HUNGER_HALF);
        EXPECT_EQ(hud.heart_fill[i]->texture(), icons);
    }
    // Each icon owns its own full and half meshes.
    EXPECT_NE(hud.heart_full_m[0], hud.heart_full_m[1]);
}

TEST_F(HudTest, HeartAndHungerFillsFromTheCentreOutward) {
    struct Case {
        int value;
        const char* row;  // icon 0 first: the leftmost heart, the rightmost hunger icon
    };
    // Values count half icons. 20 gives ten full icons; 19 gives nine full and a half in icon 9;
    // 10 gives five full; 1 gives a single half; 0 and negative values show no fill. The
    // backgrounds stay shown throughout.
    const Case cases[] = {{20, "FFFFFFFFFF"}, {19, "FFFFFFFFFH"}, {10, "FFFFF....."},
                          {1, "H........."},  {0, ".........."}, {-3, ".........."}};
    Stats st;
    SurvivalHUD hud(st, icons);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        st.health = c.value;
        st.hunger = c.value;
        hud.refresh();
        EXPECT_EQ(fills(hud.heart_fill, hud.heart_full_m, hud.heart_half_m), c.row);
        EXPECT_EQ(fills(hud.hunger_fill, hud.hunger_full_m, hud.hunger_half_m), c.row);
        EXPECT_EQ(shown(hud.heart_bg), "oooooooooo");
        EXPECT_EQ(shown(hud.hunger_bg), "oooooooooo");
    }
    // The half heart of 19 sits nearest the centre; the half hunger icon likewise.
    st.health = 19;
    st.hunger = 19;
    hud.refresh();
    // Icon 9 is nearest the centre: −0.28 + 0.027 × 9 = −0.037 for hearts, and 0.28 − 0.243 =
    // 0.037 for hunger.
    EXPECT_NEAR(hud.heart_fill[9]->position().x, -0.037f, 1e-6);
    EXPECT_NEAR(hud.hunger_fill[9]->position().x, 0.037f, 1e-6);
}

TEST_F(HudTest, BubblesShowOnlyWhileShortOfBreath) {
    struct Case {
        int oxygen;
        int count;
    };
    // Full air (300) shows no bubbles. Below that, the counts match oxygen / 30 rounded up: 299
    // and 271 give 10, 270 gives 9, 31 gives 2, 30 and 1 give 1, and 0 gives 0.
    const Case cases[] = {{300, 0}, {299, 10}, {271, 10}, {270, 9}, {31, 2}, {30, 1}, {1, 1}, {0, 0}};
    Stats st;
    SurvivalHUD hud(st, icons);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oxygen);
        EXPECT_EQ(SurvivalHUD::bubble_count(c.oxygen), c.count);
        st.oxygen = c.oxygen;
        hud.refresh();
        // Bubbles fill from icon 0 onward.
        EXPECT_EQ(shown(hud.bubbles), std::string(c.count, 'o') + std::string(10 - c.count, '.'));
    }
}

// While disabled, refresh keeps all 50 hidden. Enabling applies the current stats at once, with no
// further refresh: health 5 gives two full hearts and a half, hunger 20 fills every icon, and
// oxygen 100 rounds up to 4 bubbles.
TEST_F(HudTest, DisabledShowsNothingAndEnablingShowsExactlyWhatTheStatsCallFor) {
    Stats st;
    SurvivalHUD hud(st, icons);
    hud.set_enabled(false);
    st.health = 5;
    st.hunger = 20;
    st.oxygen = 100;
    hud.refresh();
    for (const auto& e : hud.entities) EXPECT_FALSE(e->visible());
    EXPECT_FALSE(hud.enabled());

    hud.set_enabled(true);
    EXPECT_TRUE(hud.enabled());
    EXPECT_EQ(shown(hud.heart_bg), "oooooooooo");
    EXPECT_EQ(fills(hud.heart_fill, hud.heart_full_m, hud.heart_half_m), "FFH.......");
    EXPECT_EQ(fills(hud.hunger_fill, hud.hunger_full_m, hud.hunger_half_m), "FFFFFFFFFF");
    EXPECT_EQ(shown(hud.bubbles), "oooo......");
}

TEST_F(HudTest, DestroyRemovesAllFiftyIcons) {
    Stats st;
    SurvivalHUD hud(st, icons);
    const std::size_t before = app->scene().size();
    hud.destroy();
    app->step();
    // All 50 icon entities leave the scene after the step.
    EXPECT_EQ(app->scene().size(), before - 50);
    hud.refresh();  // harmless afterwards
}
