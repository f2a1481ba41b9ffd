/*
 * Runs all fourteen mob kinds in one class. A constructed mob copies its kind's row from KIND,
 * takes its box and parts from the model table, and spawns one child entity per part. Each frame,
 * update banks elapsed time, runs up to five fixed ticks, and draws the body between the last two
 * tick positions. A tick picks the horizontally nearest target and lets the kind's branch of
 * behave set a wish direction, a jump or an attack. It then builds velocity and hands it to the
 * block collision move. Hits and target lists go through callbacks when set and otherwise through
 * the local player link; loot and arrows go only through callbacks.
 */
#include "entities/mob.hpp"

#include "blocks/block_registry.hpp"
#include "entities/effects.hpp"
#include "entities/projectile.hpp"
#include "items/registry.hpp"
#include "render/daynight.hpp"
#include "render/shaders.hpp"
#include "rules/physics.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace tv {

namespace {
constexpr Loot none{0, 0};
}  // namespace

// Columns are name, kind, health, speed in blocks per tick, hostile, two loot slots and the count
// of used slots. A count of 0 makes the wolf drop nothing, and the skeleton's 2 drops both a bone
// and an arrow.
const std::array<KindInfo, 14> KIND = {{
    {"pig", MobKind::pig, 10, 0.07, false, {{{RAW_PORK, 2}, none}}, 1},
    {"cow", MobKind::cow, 10, 0.06, false, {{{LEATHER, 1}, none}}, 1},
    {"sheep", MobKind::sheep, 8, 0.06, false, {{{WOOL, 1}, none}}, 1},
    {"chicken", MobKind::chicken, 4, 0.06, false, {{{FEATHER, 1}, none}}, 1},
    {"zombie", MobKind::zombie, 20, 0.1, true, {{{FEATHER, 1}, none}}, 1},
    {"skeleton", MobKind::skeleton, 20, 0.09, true, {{{BONE, 1}, {ARROW, 1}}}, 2},
    {"creeper", MobKind::creeper, 20, 0.09, true, {{{GUNPOWDER, 1}, none}}, 1},
    {"pigman", MobKind::pigman, 20, 0.1, true, {{{GOLD_INGOT, 1}, none}}, 1},
    {"ghast", MobKind::ghast, 10, 0.04, true, {{{GUNPOWDER, 1}, none}}, 1},
    {"blaze", MobKind::blaze, 20, 0.06, true, {{{GOLD_INGOT, 1}, none}}, 1},
    {"spider", MobKind::spider, 16, 0.13, true, {{{STRING, 1}, none}}, 1},
    {"slime", MobKind::slime, 4, 0.07, true, {{{SLIMEBALL, 1}, none}}, 1},
    {"squid", MobKind::squid, 10, 0.05, false, {{{INK_SAC, 1}, none}}, 1},
    {"wolf", MobKind::wolf, 8, 0.12, false, {{none, none}}, 0},
}};

const KindInfo* find_kind(std::string_view name) {
    for (const KindInfo& k : KIND)
        if (k.name == name) return &k;
    return nullptr;
}

namespace {

const KindInfo& checked_kind(std::string_view name) {
    const KindInfo* k = find_kind(name);
    if (!k) throw std::invalid_argument("unknown mob kind: " + std::string(name));
    return *k;
}

constexpr double deg(double rad) { return rad * 180.0 / std::numbers::pi; }
constexpr double rad(double deg) { return deg * std::numbers::pi / 180.0; }

// Squared distance in x and z only. Every target distance in this file ignores height, so a player
// straight above a mob is at distance 0.
double horizontal_sq(const glm::dvec3& a, const glm::dvec3& b) {
    const double dx = b.x - a.x;
    const double dz = b.z - a.z;
    return dx * dx + dz * dz;
}

}  // namespace

Mob::Mob(std::string_view kind_name, const glm::dvec3& position, BlockWorld& manager_, PlayerLink* player_,
         std::shared_ptr<const platform::Texture> mob_tex, LootFn on_loot_, ShootFn spawn_proj_,
         const DayNight* daynight_, std::optional<int> size_)
    : MobBody(kind_name, position),
      manager(manager_),
      player(player_),
      daynight(daynight_),
      prev(position),
      on_loot(std::move(on_loot_)),
      spawn_proj(std::move(spawn_proj_)),
      info_(&checked_kind(kind_name)) {
    health = info_->health;
    speed = info_->speed;
    hostile = info_->hostile;
    fly = info_->kind == MobKind::ghast || info_->kind == MobKind::blaze;
    const MobModel* model = find_model(kind_name);
    if (!model) throw std::invalid_argument("mob kind without a model: " + kind);
    half = model->half;
    box_h = model->height;
    // Slimes scale box, model and health by size. Size 2 gives f = 0.95 and 8 health, and size 1
    // gives 0.7 and 4. A missing size becomes 2, and any size below 1 becomes 1.
    if (info_->kind == MobKind::slime) {
        size = std::max(1, size_.value_or(2));
        const double f = 0.45 + 0.25 * size;
        half *= f;
        box_h *= f;
        base_scale = f;
        health = std::max(1, static_cast<int>(4 * size));
    }
    set_position(glm::vec3(pos3));
    set_scale(static_cast<float>(base_scale));
    for (const ModelPart& p : model->parts()) {
        auto part = platform::spawn<platform::Entity>();
        part->set_parent(*this);
        part->set_model(build_cuboid(p.size.x, p.size.y, p.size.z, p.body_tile, p.face_tile, p.pivot));
        part->set_texture(mob_tex);
        part->set_shader(chunk_shader());
        part->set_position(glm::vec3(static_cast<float>(p.pos.x), static_cast<float>(p.pos.y),
                                     static_cast<float>(p.pos.z)));
        limbs.emplace_back(std::move(part), p.swing);
    }
}

void Mob::update(double dt) {
    age += dt;
    if (hurt_t > 0) hurt_t -= dt;
    accum += dt;
    int ticks = 0;
    // prev is saved before each tick so drawing can blend the last step. With dt = 0.12 and
    // nothing banked, two ticks run and 0.02 stays in accum.
    while (!dead && accum >= mob::TICK_DT && ticks < mob::MAX_TICKS_PER_FRAME) {
        prev = pos3;
        tick();
        accum -= mob::TICK_DT;
        ++ticks;
    }
    // After five ticks any leftover is dropped, even a remainder under one tick, so a long frame
    // slows the mob instead of making it catch up later.
    if (ticks == mob::MAX_TICKS_PER_FRAME) accum = 0.0;  // drop the rest of a backlog
    if (dead) return;

    // The drawn position lags the simulation by up to one tick: with 0.02 left, a = 0.4, so the
    // body sits 40% of the way from prev to pos3.
    const double a = std::clamp(accum / mob::TICK_DT, 0.0, 1.0);
    set_position(glm::vec3(prev + (pos3 - prev) * a));
    set_rotation({0.0f, static_cast<float>(yaw), 0.0f});

    const double s = std::hypot(vel.x, vel.z);
    walk_phase += dt * 9.0;
    // Swing amplitude grows with horizontal speed per tick up to 35: a speed of 0.1 gives 22, the
    // cap is reached near 0.16, and a still mob does not swing.
    const double amplitude = std::min(35.0, s * 220.0);
    for (auto& [part, swing] : limbs)
        if (swing) part->set_rotation({static_cast<float>(std::sin(walk_phase + *swing) * amplitude), 0.0f, 0.0f});
    set_scale(static_cast<float>(hurt_t > 0 ? base_scale * 1.08 : base_scale));
}

void Mob::tick() {
    if (attack_cd > 0) attack_cd -= mob::TICK_DT;
    if (flee_t > 0) flee_t -= mob::TICK_DT;

    const Chosen chosen = choose_target();
    behave(chosen);
    if (dead) return;  // blew up

    vel.x = move.x * speed + knock.x;
    vel.z = move.y * speed + knock.y;
    knock *= 0.5;
    // A push of 0.45 along one axis is cleared after nine halvings, once it is about 0.0009.
    if (std::abs(knock.x) + std::abs(knock.y) < 1e-3) knock = glm::dvec2(0.0);

    if (fly) {
        // Fliers close a tenth of the gap to one block above the target's feet, capped at 0.06 per
        // tick, or hold height without a target. Any upward kick from hurt is overwritten here.
        const double aim = chosen.target ? chosen.target->pos.y + 1.0 : pos3.y;
        vel.y = std::clamp((aim - pos3.y) * 0.1, -0.06, 0.06);
    } else {
        vel.y -= mob::GRAVITY;
        vel.y *= mob::DRAG;
        vel.y = std::max(vel.y, -mob::TERMINAL);
        if (on_ground && want_jump) vel.y = mob::JUMP_V;
        if (info_->kind == MobKind::spider && blocked) vel.y = 0.16;  // climbs walls
    }

    const glm::dvec3 before = pos3;
    const physics::MoveResult r = physics::move(manager, pos3, vel, half, box_h);
    pos3 = r.pos;
    vel = r.vel;
    on_ground = r.on_ground;
    const bool wants_to_move = move.x != 0.0 || move.y != 0.0;
    // Blocked means the mob wanted to move but covered less than half its speed in x plus z; a pig
    // at 0.07 counts as blocked under 0.035. The next tick's behave turns this into a jump, and
    // spiders climb on it.
    blocked = wants_to_move && std::abs(pos3.x - before.x) + std::abs(pos3.z - before.z) < speed * 0.5;
}

const std::vector<MobTarget>& Mob::targets() {
    targets_.clear();
    // A get_targets callback fully replaces the local player, which otherwise appears with pid 0.
    if (get_targets) get_targets(targets_);
    else if (player) targets_.push_back({0, player->feet()});
    return targets_;
}

// Picks the horizontally nearest target, keeping the first on ties, and records its pid in tpid.
// With no targets, d stays 1e9.
Mob::Chosen Mob::choose_target() {
    Chosen c;
    double best = 0.0;
    for (const MobTarget& t : targets()) {
        const double d2 = horizontal_sq(pos3, t.pos);
        if (!c.target || d2 < best) {
            c.target = t;
            best = d2;
        }
    }
    if (c.target) {
        tpid = c.target->pid;
        c.d = std::sqrt(best);
    }
    return c;
}

glm::dvec2 Mob::face(const glm::dvec3& p) {
    const double dx = p.x - pos3.x;
    const double dz = p.z - pos3.z;
    // atan2(dx, dz) gives 0 toward +z: a target at dx = 1, dz = 0 yields yaw 90.
    yaw = deg(std::atan2(dx, dz));
    double len = std::hypot(dx, dz);
    // A target in the same column yields (0, 0) instead of a division by zero.
    if (len == 0.0) len = 1.0;
    return {dx / len, dz / len};
}

void Mob::behave(const Chosen& c) {
    move = glm::dvec2(0.0);
    want_jump = false;
    const double d = c.d;
    const bool has = c.target.has_value();

    switch (info_->kind) {
        case MobKind::zombie:
        case MobKind::pigman:
            if (has && d < mob::DETECT) {
                move = face(c.target->pos);
                if (d < mob::ATTACK_RANGE && attack_cd <= 0) {
                    damage_player(4);
                    knock_player();
                    attack_cd = 1.0;
                }
            }
            break;
        case MobKind::skeleton:
            if (has && d < mob::DETECT) {
                const glm::dvec2 dir = face(c.target->pos);
                // Skeletons hold a band of 5 to 8 blocks: they close in beyond 8, back away under
                // 5 and stand between. Without spawn_proj they never attack.
                if (d > 8)
                    move = dir;
                else if (d < 5)
                    move = -dir;
                if (attack_cd <= 0 && spawn_proj) {
                    shoot(c.target->pos);
                    attack_cd = 2.0;
                }
            }
            break;
        case MobKind::ghast:
        case MobKind::blaze:
            if (has && d < mob::FLY_DETECT) {
                const glm::dvec2 dir = face(c.target->pos);
                if (d > 6)
                    move = dir;
                else if (d < 4)
                    move = -dir;
                if (attack_cd <= 0 && spawn_proj) {
                    shoot(c.target->pos);
                    attack_cd = 2.5;
                }
            }
            break;
        case MobKind::creeper:
            if (has && d < mob::DETECT) {
                const glm::dvec2 dir = face(c.target->pos);
                // The fuse builds while within 2.5 blocks and fires at 1.3 s, about 26 ticks.
                // Outside that range it cools at the same rate, and beyond DETECT it stays where
                // it was.
                if (d < 2.5) {
                    fuse += mob::TICK_DT;
                    if (fuse >= 1.3) {
                        blast();
                        return;
                    }
                } else {
                    move = dir;
                    fuse = std::max(0.0, fuse - mob::TICK_DT);
                }
            }
            break;
        case MobKind::spider: {
            const bool night = daynight && daynight->is_night();
            // Spiders attack only at night or while flee_t runs, which hurt sets for them. Without
            // a day-night source they attack only after being hit.
            if (has && d < mob::DETECT && (night || flee_t > 0)) {
                move = face(c.target->pos);
                if (d < mob::ATTACK_RANGE && attack_cd <= 0) {
                    damage_player(3);
                    knock_player();
                    attack_cd = 1.0;
                }
            } else {
                wander();
            }
            break;
        }
        case MobKind::slime:
            if (has && d < mob::DETECT) {
                move = face(c.target->pos);
                hop_t -= mob::TICK_DT;
                if (on_ground && hop_t <= 0) {
                    want_jump = true;
                    hop_t = 0.55;
                }
                if (d < 1.4 && attack_cd <= 0) {
                    damage_player(2);
                    attack_cd = 0.8;
                }
            } else {
                wander();
            }
            break;
        case MobKind::wolf:
            if (!tamed) {
                wander();
            } else if (Mob* enemy = find_enemy ? find_enemy(*this) : nullptr; enemy && enemy != this) {
                move = face(enemy->pos3);
                if (std::sqrt(horizontal_sq(pos3, enemy->pos3)) < mob::ATTACK_RANGE && attack_cd <= 0) {
                    enemy->hurt(4);
                    attack_cd = 0.7;
                }
            } else if (has && d > 4) {
                move = face(c.target->pos);
            }
            break;
        case MobKind::pig:
        case MobKind::cow:
        case MobKind::sheep:
        case MobKind::chicken:
        case MobKind::squid:
            if (flee_t > 0 && has)
                move = -face(c.target->pos);
            else
                wander();
            break;
    }

    const bool moving = move.x != 0.0 || move.y != 0.0;
    // move was reset at the start of behave, so moving_prev is what lets wander keep walking
    // between picks. A mob blocked last tick that still wants to move jumps.
    moving_prev = moving;
    if (blocked && moving) want_jump = true;
}

// Wandering depends on the mob's age alone: no random draws.
void Mob::wander() {
    wander_t -= mob::TICK_DT;
    if (wander_t <= 0) {
        // Each pick lasts 1.5 + fmod(age * 7.13, 3) seconds, between 1.5 and 4.5. The mob stands
        // when the truncated age * 10 is a multiple of 3 and otherwise walks on heading fmod(age *
        // 41, 360). At age 2.0 the pick lasts 3.76 s, and 20 mod 3 = 2, so it walks at heading 82
        // degrees, with move about (0.99, 0.14).
        wander_t = 1.5 + std::fmod(age * 7.13, 3.0);
        if (static_cast<long long>(age * 10) % 3 == 0) {
            move = glm::dvec2(0.0);
        } else {
            const double h = std::fmod(age * 41, 360.0);
            yaw = h;
            move = {std::sin(rad(h)), std::cos(rad(h))};
        }
    } else if (moving_prev) {
        move = {std::sin(rad(yaw)), std::cos(rad(yaw))};
    }
}

void Mob::damage_player(int base) {
    int amount = base;
    // Hardcore adds half, truncated: 4 becomes 6, and 3 becomes 4. The local player's flag applies
    // even when hurt_player routes the hit to another pid.
    if (player && player->hardcore()) amount = static_cast<int>(base * 1.5);
    if (hurt_player)
        hurt_player(tpid, amount);
    else if (player && !player->creative())
        player->damage(amount);
}

void Mob::knock_player() {
    // Knockback reaches only the local player. It follows yaw, which face aimed at the target, so
    // it drives the player away from the mob.
    if (hurt_player || !player) return;
    player->push(std::sin(rad(yaw)) * 0.3, std::cos(rad(yaw)) * 0.3);
}

// Aims so that the arrow, falling at the arrow gravity, comes down on `at` raised by 1.0.
void Mob::shoot(const glm::dvec3& at) {
    const glm::dvec3 start{pos3.x, pos3.y + 1.4, pos3.z};
    const glm::dvec3 aim{at.x, at.y + 1.0, at.z};
    const glm::dvec3 diff = aim - start;
    const double dist = std::sqrt(diff.x * diff.x + diff.y * diff.y + diff.z * diff.z);
    glm::dvec3 v{0.0};
    // Flight time is about t = dist / ARROW_SPEED, in which gravity drops the arrow 0.5 * GRAV * t
    // * t, so adding 0.5 * GRAV * t upward cancels the drop. At 10 blocks, t = 0.5 s and the lift
    // is 0.25 * GRAV. A zero distance still spawns an arrow with zero velocity.
    if (dist > 0) {
        v = diff / dist * mob::ARROW_SPEED;
        v.y += 0.5 * Projectile::GRAV * dist / mob::ARROW_SPEED;
    }
    spawn_proj(start, v);
}

void Mob::blast() {
    effects::play("explode", 1.0);
    effects::explosion({pos3.x, pos3.y + 0.3, pos3.z});
    const auto trunc = [](double v) {  // toward zero: -2.5 lies in cell -2 here
        if (std::isnan(v)) return 0;
        // NaN maps to 0, and the clamp to plus or minus 2^30 keeps the int cast and the offsets of
        // 3 from overflowing.
        return static_cast<int>(std::clamp(std::trunc(v), -1073741824.0, 1073741824.0));
    };
    const int cx = trunc(pos3.x), cy = trunc(pos3.y), cz = trunc(pos3.z);
    {
        auto burst = manager.burst();  // each chunk the blast touches is remeshed once
        // The inner braces end burst right after the edits, before any damage. Offsets with a
        // squared length of up to 9 form a ball of 123 cells.
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                for (int dz = -3; dz <= 3; ++dz) {
                    if (dx * dx + dy * dy + dz * dz > 9) continue;
                    const int id = manager.get_block(cx + dx, cy + dy, cz + dz);
                    if (id == AIR || id < 0 || id >= 256 || HARDNESS[id] < 0) continue;
                    manager.set_block(cx + dx, cy + dy, cz + dz, AIR);
                }
    }
    for (const MobTarget& t : targets()) {
        const double dd = std::sqrt(horizontal_sq(pos3, t.pos));
        if (dd >= 7) continue;
        tpid = t.pid;
        // Damage falls off linearly over 7 horizontal blocks with a floor of 1: 20 at the centre,
        // 10 at 3.5 and 1 at 6.9. Each hit is routed to its target through tpid.
        damage_player(static_cast<int>(std::max(1.0, (1 - dd / 7) * 20)));
    }
    // dead is set directly rather than through die, so a blast plays no death sound and drops no
    // loot.
    dead = true;
}

bool Mob::tame() {
    if (kind_id() != MobKind::wolf || tamed) return false;
    tamed = true;
    return true;
}

void Mob::hurt(int dmg, std::optional<glm::dvec2> knock_dir) {
    if (dead) return;
    // The difference is formed in long long and clamped, so extreme or negative damage cannot
    // overflow int.
    health = static_cast<int>(std::clamp<long long>(static_cast<long long>(health) - dmg, INT_MIN, INT_MAX));
    hurt_t = 0.25;
    effects::play("hurt", 0.6, 1.2);
    if (knock_dir) {
        vel.y = 0.36;
        knock = *knock_dir * mob::KNOCK_SPEED;
    }
    if (!hostile || info_->kind == MobKind::spider) flee_t = mob::PASSIVE_FLEE_TIME;
    if (health <= 0) die();
}

void Mob::die() {
    dead = true;
    effects::play("death", 0.6);
    if (!on_loot) return;
    const glm::dvec3 at{pos3.x, pos3.y + 0.3, pos3.z};
    // Each entry gives one on_loot call per unit, 0.3 above the feet; a pig makes two RAW_PORK
    // calls.
    for (const Loot& l : info_->loot())
        for (int i = 0; i < l.count; ++i) on_loot(l.id, at);
}

}  // namespace tv
