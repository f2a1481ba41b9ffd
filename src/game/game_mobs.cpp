// Mob population: one spawn attempt every two seconds of play near the local player, with caps
// and kind tables by dimension and time of day; removal of dead, distant and sunlit mobs and of
// finished arrows; the split of a dead slime; and the wiring every new mob gets.
//
// Only a single-player game or a host simulates mobs. On a joined client the mob list holds the
// host's mirrored mobs and this step leaves them alone.

#include "game/game.hpp"

#include "entities/mob.hpp"
#include "entities/player.hpp"
#include "entities/projectile.hpp"
#include "world/random.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace tv {

namespace {

// Spawn tables: one uniform choice among the entries, so a repeated entry is twice as likely.
constexpr std::array<std::string_view, 4> NETHER_KINDS = {"pigman", "pigman", "ghast", "blaze"};
constexpr std::array<std::string_view, 6> NIGHT_KINDS = {"zombie", "skeleton", "creeper", "spider", "spider", "slime"};
constexpr std::array<std::string_view, 6> DAY_KINDS = {"pig", "cow", "sheep", "chicken", "pig", "wolf"};

constexpr int NETHER_CAP = 10;  // hostile mobs
constexpr int NIGHT_CAP = 14;   // hostile mobs
constexpr int DAY_CAP = 10;     // other mobs

constexpr double NETHER_NEAR = 16.0;
constexpr double NIGHT_NEAR = 24.0;
constexpr double DAY_NEAR = 12.0;
constexpr double SPAWN_BAND = 20.0;  // every spawn ring is this wide

bool joined_client(const Game& g) { return g.net && !g.server; }

// Hostility as the kind table has it; a body nobody simulates here counts by its kind.
bool is_hostile(const MobBody& b) {
    if (const Mob* m = as_mob(&b)) return m->hostile;
    const KindInfo* k = find_kind(b.kind);
    return k && k->hostile;
}

template <std::size_t N>
std::string_view draw_kind(const std::array<std::string_view, N>& row) {
    return row[static_cast<std::size_t>(rng::choice(static_cast<int>(N)))];
}

// The column at a random angle and a random distance of [near, near + 20) from (px, pz), each
// coordinate truncated toward zero. The two draws are made even when the column is unusable.
std::optional<std::array<int, 2>> spawn_column(double px, double pz, double near) {
    const double a = rng::random() * 2.0 * std::numbers::pi;
    const double r = near + SPAWN_BAND * rng::random();
    const double x = px + std::cos(a) * r;
    const double z = pz + std::sin(a) * r;
    if (!std::isfinite(x) || !std::isfinite(z) || std::fabs(x) > save::COORD_LIMIT || std::fabs(z) > save::COORD_LIMIT)
        return std::nullopt;
    return std::array<int, 2>{static_cast<int>(x), static_cast<int>(z)};
}

}  // namespace

void Game::_update_mobs(double dt) {
    if (joined_client(*this)) return;

    _spawn_t -= dt;
    if (_spawn_t <= 0.0) {
        _spawn_t = SPAWN_INTERVAL;
        _try_spawn();
    }

    const glm::dvec3 feet = player_link.feet();
    const bool night = daynight && daynight->is_night();
    const bool overworld = current_dim == "overworld";
    // Over a copy: a slime's split adds mobs to the list. The copy lives in memory kept between
    // frames and lets its mobs go at the end.
    std::vector<std::shared_ptr<MobBody>>& snapshot = _mob_pass;
    snapshot.assign(mobs.begin(), mobs.end());
    for (const auto& body : snapshot) {
        const Mob* m = as_mob(body.get());
        if (!m) continue;  // a mirrored mob belongs to the network side
        const double dx = m->pos3.x - feet.x;
        const double dz = m->pos3.z - feet.z;
        const bool too_far = !(dx * dx + dz * dz <= DESPAWN_DISTANCE * DESPAWN_DISTANCE);
        const MobKind k = m->kind_id();
        const bool sunlit = overworld && m->hostile && (k == MobKind::zombie || k == MobKind::skeleton) && !night;
        if (!m->dead && !too_far && !sunlit) continue;
        if (m->dead && k == MobKind::slime && m->size > 1) _split_slime(*m);
        std::erase(mobs, body);
        body->destroy();
    }
    snapshot.clear();

    std::erase_if(projectiles, [](const std::shared_ptr<Projectile>& p) {
        if (p->dead) p->destroy();
        return p->dead;
    });

    if (server) {
        _mob_bcast_t -= dt;
        if (_mob_bcast_t <= 0.0) {
            _mob_bcast_t = MOB_BROADCAST_INTERVAL;
            _broadcast_mobs();
        }
    }
}

void Game::_try_spawn() {
    if (!manager || !player) return;
    int hostile = 0;
    int others = 0;
    for (const auto& m : mobs) (is_hostile(*m) ? hostile : others) += 1;
    const double px = player->pos3.x;
    const double pz = player->pos3.z;

    if (current_dim == "nether") {
        if (hostile >= NETHER_CAP) return;
        const auto col = spawn_column(px, pz, NETHER_NEAR);
        if (!col || !_find_ground((*col)[0], (*col)[1])) return;
        _spawn_mob(draw_kind(NETHER_KINDS), (*col)[0], (*col)[1]);
        return;
    }
    if (current_dim != "overworld") return;

    if (daynight && daynight->is_night()) {
        if (hostile >= NIGHT_CAP) return;
        const auto col = spawn_column(px, pz, NIGHT_NEAR);
        const std::string_view kind = draw_kind(NIGHT_KINDS);
        if (col) _spawn_mob(kind, (*col)[0], (*col)[1]);
        return;
    }

    if (others >= DAY_CAP) return;
    const auto col = spawn_column(px, pz, DAY_NEAR);
    if (!col) return;
    const auto [x, z] = *col;
    const auto feet = _find_ground(x, z);
    if (!feet || manager->get_block(x, *feet - 1, z) != GRASS) return;
    _spawn_mob(draw_kind(DAY_KINDS), x, z);
}

std::optional<int> Game::_find_ground(int wx, int wz) const {
    if (!manager) return std::nullopt;
    for (int y = GROUND_TOP; y >= GROUND_BOTTOM; --y)
        if (manager->is_solid(wx, y, wz) && !manager->is_solid(wx, y + 1, wz) && !manager->is_solid(wx, y + 2, wz))
            return y + 1;
    return std::nullopt;
}

void Game::_spawn_mob(std::string_view kind, int wx, int wz) {
    if (!manager || !manager->is_loaded(wx, wz)) return;
    const auto feet = _find_ground(wx, wz);
    if (!feet) return;
    _register_mob(_new_mob(kind, glm::dvec3(wx + 0.5, *feet, wz + 0.5)));
}

std::shared_ptr<Mob> Game::_new_mob(std::string_view kind, const glm::dvec3& pos, std::optional<int> size) {
    return platform::spawn<Mob>(
        kind, pos, *manager, &player_link, mob_tex, [this](int id, const glm::dvec3& at) { _drop_loot(id, at); },
        [this](const glm::dvec3& at, const glm::dvec3& vel) { _spawn_arrow(at, vel); }, daynight.get(), size);
}

void Game::_register_mob(std::shared_ptr<Mob> m) {
    if (!m) return;
    if (m->kind_id() == MobKind::wolf) m->find_enemy = [this](Mob& wolf) { return _wolf_find_enemy(wolf); };
    if (server) {
        _mob_id += 1;
        m->net_id = _mob_id;
        m->get_targets = [this](std::vector<MobTarget>& out) { _mob_targets(out); };
        m->hurt_player = [this](int pid, int dmg) { _mob_hurt_player(pid, dmg); };
    }
    mobs.push_back(std::move(m));
}

Mob* Game::_wolf_find_enemy(Mob& wolf) {
    Mob* best = nullptr;
    double best_d2 = WOLF_REACH * WOLF_REACH;
    for (const auto& body : mobs) {
        Mob* m = as_mob(body.get());
        if (!m || m == &wolf || m->dead || !m->hostile) continue;
        const double dx = m->pos3.x - wolf.pos3.x;
        const double dz = m->pos3.z - wolf.pos3.z;
        const double d2 = dx * dx + dz * dz;
        if (d2 < best_d2) {
            best_d2 = d2;
            best = m;
        }
    }
    return best;
}

void Game::_split_slime(const Mob& parent) {
    if (!manager) return;
    const glm::dvec3 at = parent.pos3;
    const int child_size = parent.size - 1;
    for (int i = 0; i < 2; ++i) {
        const double x = at.x + rng::uniform(-SLIME_SPREAD, SLIME_SPREAD);
        const double z = at.z + rng::uniform(-SLIME_SPREAD, SLIME_SPREAD);
        _register_mob(_new_mob("slime", glm::dvec3(x, at.y + SLIME_LIFT, z), child_size));
    }
}

}  // namespace tv
