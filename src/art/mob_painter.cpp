/*
 * Paints the mob skin atlas. Each mob gets a body tile and, at the next index, a face tile; both
 * are first filled with per-pixel brightness noise around the colour mob_atlas lists, then
 * overdrawn with blobs and hand-placed features. Each noise call and pattern takes a fresh
 * generator seeded from its own label, so a tile's pixels depend only on its label and parameters,
 * not on which tiles were painted before. Features are drawn after the noise, and later calls
 * overwrite earlier ones.
 */
#include "art/mob_painter.hpp"

#include "config.hpp"
#include "render/mob_atlas.hpp"

namespace tv::art {

// Takes one draw per pixel and adds it equally to all three channels, clamped by add(), so the hue
// stays and only the brightness varies, by up to spread.
void speckle(Tile& t, Rgb colour, int spread, std::string_view label) {
    MT19937 gen = labelled_rng(label);
    for (int y = 0; y < TILE_PX; ++y)
        for (int x = 0; x < TILE_PX; ++x) t.set(x, y, add(colour, static_cast<int>(gen.randint(-spread, spread))));
}

// Paints a rough disc. Each pixel of the bounding square draws a jitter k and is painted when its
// squared distance is at most r*r + k, so rim pixels come and go with the jitter. A draw is taken
// for every pixel in the square, even those Tile::set clips, and this fixes how far the shared
// generator advances before the next blob.
void blob(Tile& t, int cx, int cy, int r, Rgb colour, MT19937& gen) {
    for (int y = cy - r; y <= cy + r; ++y) {
        for (int x = cx - r; x <= cx + r; ++x) {
            const int k = static_cast<int>(gen.randint(-1, 1));
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r + k) t.set(x, y, colour);
        }
    }
}

// Each blob takes its draws in a fixed order: centre x, then centre y, a radius only when
// radius_lo and radius_hi differ, a colour choice only when below is not negative, then the blob's
// own jitter. Anything that changes how many draws one blob takes shifts every later blob.
// colour_a is kept when random() falls under below; otherwise colour_b is used.
void pattern(Tile& t, const Pattern& p) {
    MT19937 gen = labelled_rng(p.label);
    for (int n = 0; n < p.count; ++n) {
        const int cx = static_cast<int>(gen.randint(p.centre_lo, p.centre_hi));
        const int cy = static_cast<int>(gen.randint(p.centre_lo, p.centre_hi));
        int r = p.radius_lo;
        if (p.radius_hi != p.radius_lo) r = static_cast<int>(gen.randint(p.radius_lo, p.radius_hi));
        Rgb c = p.colour_a;
        if (p.below >= 0.0 && !(gen.random() < p.below)) c = p.colour_b;
        blob(t, cx, cy, r, c, gen);
    }
}

namespace {

constexpr Rgb DARK{mob_atlas::DARK_R, mob_atlas::DARK_G, mob_atlas::DARK_B};

// Requires kind to be a name that mob_atlas::find resolves; its result is read directly.
Rgb base_of(std::string_view kind) {
    const mob_atlas::MobSkin* m = mob_atlas::find(kind);
    return {m->r, m->g, m->b};
}

void pixels(Tile& t, std::initializer_list<std::pair<int, int>> at, Rgb c) {
    for (auto [x, y] : at) t.set(x, y, c);
}

// The usual four-pixel eyes of the animal faces.
void eyes(Tile& t, Rgb c) { pixels(t, {{4, 6}, {5, 6}, {10, 6}, {11, 6}}, c); }

}  // namespace

Image build_mob_atlas() {
    using namespace tv::mob_atlas;
    Image img(ATLAS_SIZE, ATLAS_SIZE);
    auto body = [&](std::string_view kind) { return Tile(img, mob_atlas::body_tile(kind)); };
    // Face tiles sit one index after their mob's body tile.
    auto face = [&](std::string_view kind) { return Tile(img, mob_atlas::body_tile(kind) + 1); };

    Tile white(img, WHITE);
    white.fill({245, 245, 245});

    {
        Tile b = body("pig");
        speckle(b, base_of("pig"), 8, "pig_body");
        Tile f = face("pig");
        speckle(f, base_of("pig"), 6, "pig_face");
        eyes(f, DARK);
        // The snout is drawn first and the nostrils after, so the darker pixels land on top of it.
        f.rect(6, 9, 9, 11, {212, 138, 150});
        pixels(f, {{7, 10}, {8, 10}}, {150, 90, 100});
    }
    {
        Tile b = body("cow");
        speckle(b, base_of("cow"), 10, "cow_body");
        pattern(b, {"cow_patch", 5, 3, 12, 1, 3, {30, 25, 20}, {220, 215, 205}, 0.5});
        Tile f = face("cow");
        speckle(f, base_of("cow"), 8, "cow_face");
        f.rect(5, 10, 9, 12, {210, 205, 195});
        eyes(f, DARK);
    }
    {
        Tile b = body("sheep");
        speckle(b, base_of("sheep"), 16, "sheep_wool");
        pattern(b, {"sheep_fluff", 28, 1, 14, 1, 1, {205, 205, 200}, {}, -1.0});
        Tile f = face("sheep");
        speckle(f, {208, 195, 188}, 6, "sheep_face");
        eyes(f, DARK);
    }
    {
        Tile b = body("chicken");
        speckle(b, base_of("chicken"), 7, "chicken_body");
        Tile f = face("chicken");
        speckle(f, base_of("chicken"), 5, "chicken_face");
        f.rect(6, 9, 2, 3, {210, 60, 50});
        f.rect(6, 9, 9, 11, {235, 165, 55});
        eyes(f, DARK);
    }
    {
        Tile b = body("zombie");
        speckle(b, base_of("zombie"), 9, "zombie_body");
        Tile f = face("zombie");
        speckle(f, base_of("zombie"), 7, "zombie_face");
        f.rect(3, 6, 6, 7, {20, 40, 20});
        f.rect(9, 12, 6, 7, {20, 40, 20});
        f.rect(5, 10, 11, 11, {35, 55, 35});
    }
    {
        Tile b = body("skeleton");
        speckle(b, base_of("skeleton"), 6, "skeleton_body");
        // Draws full-height stripes at columns 3, 7 and 11 over the noise.
        for (int x : {3, 7, 11}) b.rect(x, x, 0, 15, {165, 165, 160});
        Tile f = face("skeleton");
        speckle(f, base_of("skeleton"), 5, "skeleton_face");
        f.rect(3, 6, 6, 7, {30, 30, 30});
        f.rect(9, 12, 6, 7, {30, 30, 30});
        // The teeth alternate: odd columns 5, 7 and 9 are dark, even columns 6, 8 and 10 are
        // light.
        for (int x = 5; x <= 10; ++x) f.set(x, 11, (x % 2 != 0) ? Rgb{90, 90, 88} : Rgb{210, 210, 205});
    }
    {
        Tile b = body("creeper");
        speckle(b, base_of("creeper"), 12, "creeper_body");
        pattern(b, {"creeper_camo", 22, 1, 14, 1, 1, {50, 110, 45}, {120, 190, 100}, 0.6});
        Tile f = face("creeper");
        speckle(f, base_of("creeper"), 8, "creeper_face");
        f.rect(3, 5, 4, 6, DARK);
        f.rect(10, 12, 4, 6, DARK);
        f.rect(6, 9, 7, 11, DARK);
        // Adds two pixel columns below the mouth rectangle, in rows 12 and 13, at its outer
        // columns 6 and 9.
        pixels(f, {{6, 12}, {6, 13}, {9, 12}, {9, 13}}, DARK);
    }
    {
        Tile b = body("pigman");
        speckle(b, base_of("pigman"), 9, "pigman_body");
        pattern(b, {"pigman_rot", 6, 2, 13, 1, 1, {120, 150, 110}, {}, -1.0});
        Tile f = face("pigman");
        speckle(f, base_of("pigman"), 6, "pigman_face");
        eyes(f, DARK);
        f.rect(6, 9, 9, 11, {190, 120, 120});
    }
    {
        Tile b = body("ghast");
        speckle(b, base_of("ghast"), 6, "ghast_body");
        Tile f = face("ghast");
        speckle(f, base_of("ghast"), 5, "ghast_face");
        f.rect(3, 5, 6, 7, {180, 40, 40});
        f.rect(10, 12, 6, 7, {180, 40, 40});
        f.rect(5, 10, 11, 11, {120, 30, 30});
    }
    {
        Tile b = body("blaze");
        speckle(b, base_of("blaze"), 18, "blaze_body");
        pattern(b, {"blaze_fire", 20, 1, 14, 1, 1, {250, 220, 80}, {220, 90, 30}, 0.5});
        Tile f = face("blaze");
        speckle(f, base_of("blaze"), 10, "blaze_face");
        eyes(f, {70, 40, 10});
    }
    {
        Tile b = body("spider");
        speckle(b, base_of("spider"), 8, "spider_body");
        pattern(b, {"spider_fuzz", 14, 1, 14, 1, 1, {28, 24, 30}, {}, -1.0});
        Tile f = face("spider");
        speckle(f, base_of("spider"), 6, "spider_face");
        pixels(f, {{4, 6}, {6, 6}, {9, 6}, {11, 6}, {5, 8}, {10, 8}}, {210, 40, 40});
    }
    {
        Tile b = body("slime");
        speckle(b, base_of("slime"), 14, "slime_body");
        Tile f = face("slime");
        speckle(f, base_of("slime"), 12, "slime_face");
        pixels(f, {{5, 7}, {6, 7}, {10, 7}, {11, 7}}, {40, 70, 35});
        f.rect(7, 9, 10, 10, {40, 70, 35});
    }
    {
        Tile b = body("squid");
        speckle(b, base_of("squid"), 12, "squid_body");
        Tile f = face("squid");
        speckle(f, base_of("squid"), 8, "squid_face");
        pixels(f, {{5, 7}, {6, 7}, {10, 7}, {11, 7}}, {235, 235, 240});
    }
    {
        Tile b = body("wolf");
        speckle(b, base_of("wolf"), 10, "wolf_body");
        Tile f = face("wolf");
        speckle(f, base_of("wolf"), 7, "wolf_face");
        pixels(f, {{5, 6}, {10, 6}}, DARK);
        f.rect(7, 8, 9, 11, {40, 40, 42});
    }

    const Rgb skin{224, 178, 140};
    Tile pskin(img, P_SKIN);
    speckle(pskin, skin, 6, "p_skin");
    Tile pface(img, P_FACE);
    speckle(pface, skin, 5, "p_face");
    // The whites are drawn first; one coloured pixel at column 5 and one at column 10 then
    // overwrite the middle of each white.
    pface.rect(4, 6, 6, 6, {245, 245, 245});
    pface.rect(9, 11, 6, 6, {245, 245, 245});
    pixels(pface, {{5, 6}, {10, 6}}, {90, 70, 200});
    pface.rect(6, 9, 11, 11, {120, 70, 60});
    pface.rect(3, 12, 2, 3, {70, 45, 25});
    Tile pshirt(img, P_SHIRT);
    speckle(pshirt, {60, 140, 150}, 8, "p_shirt");
    Tile plegs(img, P_LEGS);
    speckle(plegs, {55, 65, 150}, 8, "p_legs");
    return img;
}

}  // namespace tv::art
