#pragma once
// Box models of the mobs, the arrows and the remote player figures. Each kind has a collision box
// and a list of parts; every part becomes one child entity of its mob so legs, arms and tentacles
// can swing about their own pivot. `build_cuboid` turns one part into a mesh with the face shading
// baked into the vertex colours and the mob atlas tiles mapped onto its six faces.

#include "platform/mesh.hpp"
#include "render/mob_atlas.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace tv {

struct V3 {
    double x, y, z;
};

// "center": the part stands on its position (y from pos to pos + h), centred in x and z.
// "top": it hangs from its position (y from pos - h to pos), so turning it about x swings it
// about its top edge, like a hip or a shoulder.
enum class Pivot : std::uint8_t { center, top };

// Walk-swing offsets of opposite limbs; deliberately not exactly pi.
inline constexpr double SWING_A = 0.0;
inline constexpr double SWING_B = 3.14159;

struct ModelPart {
    std::string_view name;
    V3 size;                     // w, h, d
    V3 pos;                      // relative to the mob's feet
    int body_tile;
    std::optional<int> face_tile;  // drawn on the +z (front) face only
    Pivot pivot;
    std::optional<double> swing;   // parts without one never swing
};

inline constexpr int MAX_PARTS = 7;

struct MobModel {
    std::string_view kind;
    double half;    // half-width of the collision box
    double height;  // height of the collision box
    std::array<ModelPart, MAX_PARTS> part_list{};
    int count = 0;

    constexpr std::span<const ModelPart> parts() const { return {part_list.data(), static_cast<std::size_t>(count)}; }
};

namespace models {

// (body tile, face tile) of a kind.
// (Walks the table by value: pointer tests do not survive constant evaluation under every
// sanitizer build.)
constexpr std::pair<int, int> tiles_of(std::string_view kind) {
    for (const mob_atlas::MobSkin& m : mob_atlas::MOBS)
        if (kind == m.kind) return {m.body_tile, m.body_tile + 1};
    return {-1, 0};
}

constexpr MobModel quadruped(std::string_view kind) {
    auto [b, f] = tiles_of(kind);
    MobModel m{kind, 0.45, 0.9};
    m.part_list = {{
        {"body", {0.5, 0.5, 0.9}, {0, 0.5, 0}, b, std::nullopt, Pivot::center, std::nullopt},
        {"head", {0.5, 0.5, 0.5}, {0, 0.55, 0.6}, b, f, Pivot::center, std::nullopt},
        {"leg_fl", {0.18, 0.45, 0.18}, {-0.16, 0.45, 0.3}, b, std::nullopt, Pivot::top, SWING_A},
        {"leg_fr", {0.18, 0.45, 0.18}, {0.16, 0.45, 0.3}, b, std::nullopt, Pivot::top, SWING_B},
        {"leg_bl", {0.18, 0.45, 0.18}, {-0.16, 0.45, -0.3}, b, std::nullopt, Pivot::top, SWING_B},
        {"leg_br", {0.18, 0.45, 0.18}, {0.16, 0.45, -0.3}, b, std::nullopt, Pivot::top, SWING_A},
    }};
    m.count = 6;
    return m;
}

constexpr MobModel biped(std::string_view kind, double height = 1.8, bool arms = true) {
    auto [b, f] = tiles_of(kind);
    const double leg_top = 0.75;
    MobModel m{kind, 0.3, height};
    m.part_list = {{
        {"body", {0.5, 0.75, 0.25}, {0, leg_top + 0.375, 0}, b, std::nullopt, Pivot::center, std::nullopt},
        {"head", {0.5, 0.5, 0.5}, {0, leg_top + 0.75 + 0.25, 0}, b, f, Pivot::center, std::nullopt},
        {"leg_l", {0.24, 0.75, 0.25}, {-0.13, leg_top, 0}, b, std::nullopt, Pivot::top, SWING_A},
        {"leg_r", {0.24, 0.75, 0.25}, {0.13, leg_top, 0}, b, std::nullopt, Pivot::top, SWING_B},
        {"arm_l", {0.24, 0.75, 0.25}, {-0.37, leg_top + 0.75, 0}, b, std::nullopt, Pivot::top, SWING_B},
        {"arm_r", {0.24, 0.75, 0.25}, {0.37, leg_top + 0.75, 0}, b, std::nullopt, Pivot::top, SWING_A},
    }};
    m.count = arms ? 6 : 4;
    return m;
}

constexpr MobModel creeper(std::string_view kind) {
    auto [b, f] = tiles_of(kind);
    MobModel m{kind, 0.3, 1.7};  // legs hang from 0.4
    m.part_list = {{
        {"body", {0.45, 0.9, 0.3}, {0, 0.85, 0}, b, std::nullopt, Pivot::center, std::nullopt},
        {"head", {0.5, 0.5, 0.5}, {0, 1.5, 0}, b, f, Pivot::center, std::nullopt},
        {"leg_fl", {0.2, 0.4, 0.2}, {-0.12, 0.4, 0.12}, b, std::nullopt, Pivot::top, SWING_A},
        {"leg_fr", {0.2, 0.4, 0.2}, {0.12, 0.4, 0.12}, b, std::nullopt, Pivot::top, SWING_B},
        {"leg_bl", {0.2, 0.4, 0.2}, {-0.12, 0.4, -0.12}, b, std::nullopt, Pivot::top, SWING_B},
        {"leg_br", {0.2, 0.4, 0.2}, {0.12, 0.4, -0.12}, b, std::nullopt, Pivot::top, SWING_A},
    }};
    m.count = 6;
    return m;
}

constexpr MobModel chicken() {
    auto [b, f] = tiles_of("chicken");
    MobModel m{"chicken", 0.2, 0.6};
    m.part_list = {{
        {"body", {0.3, 0.3, 0.4}, {0, 0.25, 0}, b, std::nullopt, Pivot::center, std::nullopt},
        {"head", {0.25, 0.3, 0.25}, {0, 0.45, 0.18}, b, f, Pivot::center, std::nullopt},
        {"leg_l", {0.08, 0.25, 0.08}, {-0.08, 0.25, 0}, b, std::nullopt, Pivot::top, SWING_A},
        {"leg_r", {0.08, 0.25, 0.08}, {0.08, 0.25, 0}, b, std::nullopt, Pivot::top, SWING_B},
    }};
    m.count = 4;
    return m;
}

// A kind drawn as one box with its face on the front.
constexpr MobModel single_box(std::string_view kind, double half, double height, V3 size, V3 pos) {
    auto [b, f] = tiles_of(kind);
    MobModel m{kind, half, height};
    m.part_list[0] = {"body", size, pos, b, f, Pivot::center, std::nullopt};
    m.count = 1;
    return m;
}

constexpr MobModel spider() {
    auto [b, f] = tiles_of("spider");
    MobModel m{"spider", 0.65, 0.6};
    m.part_list = {{
        {"body", {0.9, 0.5, 0.9}, {0, 0.3, -0.1}, b, std::nullopt, Pivot::center, std::nullopt},
        {"head", {0.5, 0.4, 0.5}, {0, 0.32, 0.55}, b, f, Pivot::center, std::nullopt},
        {"leg_fl", {0.7, 0.1, 0.1}, {-0.55, 0.3, 0.2}, b, std::nullopt, Pivot::center, SWING_A},
        {"leg_fr", {0.7, 0.1, 0.1}, {0.55, 0.3, 0.2}, b, std::nullopt, Pivot::center, SWING_B},
        {"leg_bl", {0.7, 0.1, 0.1}, {-0.55, 0.3, -0.3}, b, std::nullopt, Pivot::center, SWING_B},
        {"leg_br", {0.7, 0.1, 0.1}, {0.55, 0.3, -0.3}, b, std::nullopt, Pivot::center, SWING_A},
    }};
    m.count = 6;
    return m;
}

constexpr MobModel squid() {
    auto [b, f] = tiles_of("squid");
    MobModel m{"squid", 0.4, 0.85};
    m.part_list = {{
        {"body", {0.7, 0.6, 0.7}, {0, 0.45, 0}, b, f, Pivot::center, std::nullopt},
        {"t1", {0.14, 0.4, 0.14}, {-0.2, 0.2, 0.2}, b, std::nullopt, Pivot::top, SWING_A},
        {"t2", {0.14, 0.4, 0.14}, {0.2, 0.2, 0.2}, b, std::nullopt, Pivot::top, SWING_B},
        {"t3", {0.14, 0.4, 0.14}, {-0.2, 0.2, -0.2}, b, std::nullopt, Pivot::top, SWING_B},
        {"t4", {0.14, 0.4, 0.14}, {0.2, 0.2, -0.2}, b, std::nullopt, Pivot::top, SWING_A},
    }};
    m.count = 5;
    return m;
}

constexpr MobModel wolf() {
    auto [b, f] = tiles_of("wolf");
    MobModel m{"wolf", 0.3, 0.7};
    m.part_list = {{
        {"body", {0.4, 0.4, 0.7}, {0, 0.4, 0}, b, std::nullopt, Pivot::center, std::nullopt},
        {"head", {0.4, 0.4, 0.4}, {0, 0.5, 0.45}, b, f, Pivot::center, std::nullopt},
        {"tail", {0.12, 0.4, 0.12}, {0, 0.5, -0.4}, b, std::nullopt, Pivot::top, std::nullopt},
        {"leg_fl", {0.14, 0.35, 0.14}, {-0.12, 0.35, 0.25}, b, std::nullopt, Pivot::top, SWING_A},
        {"leg_fr", {0.14, 0.35, 0.14}, {0.12, 0.35, 0.25}, b, std::nullopt, Pivot::top, SWING_B},
        {"leg_bl", {0.14, 0.35, 0.14}, {-0.12, 0.35, -0.25}, b, std::nullopt, Pivot::top, SWING_B},
        {"leg_br", {0.14, 0.35, 0.14}, {0.12, 0.35, -0.25}, b, std::nullopt, Pivot::top, SWING_A},
    }};
    m.count = 7;
    return m;
}

}  // namespace models

// One record per mob kind, in the order of the mob atlas table.
inline constexpr std::array<MobModel, 14> MODELS = {{
    models::quadruped("pig"),
    models::quadruped("cow"),
    models::quadruped("sheep"),
    models::chicken(),
    models::biped("zombie"),
    models::biped("skeleton"),
    models::creeper("creeper"),
    models::biped("pigman"),
    models::single_box("ghast", 0.8, 1.6, {1.6, 1.6, 1.6}, {0, 1.0, 0}),
    models::single_box("blaze", 0.3, 1.6, {0.5, 1.3, 0.5}, {0, 0.8, 0}),
    models::spider(),
    models::single_box("slime", 0.4, 0.8, {0.8, 0.8, 0.8}, {0, 0.4, 0}),
    models::squid(),
    models::wolf(),
}};

// The model of a kind, or nullptr for an unknown kind.
constexpr const MobModel* find_model(std::string_view kind) {
    for (const MobModel& m : MODELS)
        if (m.kind == kind) return &m;
    return nullptr;
}

// A new static mesh of one w x h x d box: 24 vertices, 12 triangles, wound to face outwards.
// Faces top, bottom, north (-z), south (+z), west (-x), east (+x) with shades 1.0, 0.5, 0.8, 0.8,
// 0.6, 0.6 times `tint` in the vertex colours; `face_tile` (when given) only on the south face,
// every other face shows `body_tile`. The light attribute is (0, 0, 0).
std::shared_ptr<const platform::Mesh> build_cuboid(double w, double h, double d, int body_tile,
                                                   std::optional<int> face_tile = std::nullopt,
                                                   Pivot pivot = Pivot::center, V3 tint = {1.0, 1.0, 1.0});

// --- the figure of a networked player ---

struct FigurePart {
    std::string_view name;
    V3 size;
    V3 pos;
    int tile;
    std::optional<int> face_tile;
    Pivot pivot;
};

// Two blocks tall: legs 0..0.75, body 0.75..1.5, arms hanging from 1.5, head 1.5..2.0.
inline constexpr std::array<FigurePart, 6> PLAYER_FIGURE = {{
    {"head", {0.5, 0.5, 0.5}, {0, 1.5, 0}, mob_atlas::P_SKIN, mob_atlas::P_FACE, Pivot::center},
    {"body", {0.5, 0.75, 0.25}, {0, 0.75, 0}, mob_atlas::P_SHIRT, std::nullopt, Pivot::center},
    {"arm_l", {0.24, 0.75, 0.25}, {-0.37, 1.5, 0}, mob_atlas::P_SKIN, std::nullopt, Pivot::top},
    {"arm_r", {0.24, 0.75, 0.25}, {0.37, 1.5, 0}, mob_atlas::P_SKIN, std::nullopt, Pivot::top},
    {"leg_l", {0.24, 0.75, 0.25}, {-0.13, 0.75, 0}, mob_atlas::P_LEGS, std::nullopt, Pivot::top},
    {"leg_r", {0.24, 0.75, 0.25}, {0.13, 0.75, 0}, mob_atlas::P_LEGS, std::nullopt, Pivot::top},
}};

inline constexpr std::array<V3, 7> PLAYER_TINTS = {{
    {1.0, 1.0, 1.0},
    {1.0, 0.7, 0.7},
    {0.7, 1.0, 0.7},
    {0.7, 0.8, 1.0},
    {1.0, 1.0, 0.6},
    {1.0, 0.7, 1.0},
    {0.7, 1.0, 1.0},
}};

// The tint of a player id (id modulo 7; negative ids wrap the same way).
constexpr V3 player_tint(long long pid) {
    long long i = pid % 7;
    if (i < 0) i += 7;
    return PLAYER_TINTS[static_cast<std::size_t>(i)];
}

}  // namespace tv
