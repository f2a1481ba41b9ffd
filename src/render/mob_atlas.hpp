#pragma once
// Layout of the mob skin atlas mob.png: for each mob kind a body tile (its face tile is the next
// one), a plain light tile for arrows and the four tiles of the player figure.

#include <array>
#include <string_view>

namespace tv::mob_atlas {

struct MobSkin {
    const char* kind;
    int body_tile;  // face tile = body_tile + 1
    int r, g, b;    // base colour, used only when painting the atlas
};

inline constexpr std::array<MobSkin, 14> MOBS = {{
    {"pig", 0, 242, 168, 178},
    {"cow", 2, 101, 79, 60},
    {"sheep", 4, 228, 228, 224},
    {"chicken", 6, 236, 236, 236},
    {"zombie", 8, 74, 112, 74},
    {"skeleton", 10, 198, 198, 194},
    {"creeper", 12, 84, 158, 74},
    {"pigman", 20, 220, 150, 150},
    {"ghast", 22, 235, 235, 235},
    {"blaze", 24, 240, 190, 60},
    {"spider", 26, 52, 46, 52},
    {"slime", 28, 112, 200, 96},
    {"squid", 30, 86, 108, 170},
    {"wolf", 32, 206, 206, 210},
}};

inline constexpr int WHITE = 15;
inline constexpr int P_SKIN = 16;
inline constexpr int P_FACE = 17;
inline constexpr int P_SHIRT = 18;
inline constexpr int P_LEGS = 19;

// Eyes and mouths.
inline constexpr int DARK_R = 24, DARK_G = 24, DARK_B = 24;

// The skin record of a mob kind, or nullptr for an unknown kind.
constexpr const MobSkin* find(std::string_view kind) {
    for (const MobSkin& m : MOBS)
        if (kind == m.kind) return &m;
    return nullptr;
}

// Body tile of a kind; -1 for an unknown kind.
constexpr int body_tile(std::string_view kind) {
    const MobSkin* m = find(kind);
    return m ? m->body_tile : -1;
}

}  // namespace tv::mob_atlas
