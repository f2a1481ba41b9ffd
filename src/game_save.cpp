// Saving the running world, and the exit save.

#include "game.hpp"

#include "entities/player.hpp"
#include "settings.hpp"

namespace tv {

namespace {

// An empty slot stays empty, and a filled one copies its id, count and durability into the save's
// own stack type.
save::Slot to_saved(const Slot& s) {
    if (!s) return std::nullopt;
    return save::Stack{s->id, s->count, s->durability};
}

// The inverse of to_saved, used when a save's inventory is put back on the player.
Slot from_saved(const save::Slot& s) {
    if (!s) return std::nullopt;
    return Stack{s->id, s->count, s->durability};
}

}  // namespace

// Builds the whole record in memory without touching the disk; each field falls back to a default
// when its source is absent, so with no chunk manager the seed is 0.
save::SaveRecord Game::_save_record() const {
    save::SaveRecord r;
    save::LevelData& level = r.level;
    level.name = world_name;
    // An explicit save mode wins over the player's current game mode, and with neither the mode is
    // survival.
    level.mode = save_mode.value_or(player ? player->game_mode : std::string("survival"));
    level.allow_commands = allow_commands;
    level.seed = manager ? manager->seed : 0;
    level.time = daynight ? daynight->time : save::DEFAULT_TIME;
    level.current_dim = current_dim;
    // Spawn, stats and inventory are filled only when a player exists; otherwise the record keeps
    // its defaults.
    if (player) {
        level.spawn = save::Vec3{player->spawn_point.x, player->spawn_point.y, player->spawn_point.z};
        save::PlayerData& p = level.player;
        p.pos = save::Vec3{player->pos3.x, player->pos3.y, player->pos3.z};
        p.yaw = player->yaw;
        p.pitch = player->pitch;
        p.health = player->stats.health;
        p.hunger = player->stats.hunger;
        p.saturation = player->stats.saturation;
        p.oxygen = player->stats.oxygen;
        for (int i = 0; i < save::INVENTORY_SLOTS; ++i) r.inventory.slots[i] = to_saved(player->inventory.slots[i]);
        for (int i = 0; i < save::ARMOR_SLOTS; ++i) r.inventory.armor[i] = to_saved(player->inventory.armor[i]);
    }

    // One entry for each dimension in the list, and _get_dimension adds a dimension there the
    // first time it is needed; that dimension's furnaces and chests go into the same container
    // entry.
    for (const auto& [name, m] : dimensions) {
        r.edits.push_back({name, m->edit_log()});
        save::DimensionContainers dc{name, {}};
        // A dimension with no furnace table, or with a null one, adds no furnaces.
        if (const auto f = dim_furnaces.find(name); f != dim_furnaces.end() && f->second) {
            for (const auto& [cell, furnace] : *f->second) {
                save::Container c{{cell[0], cell[1], cell[2]}, save::ContainerKind::furnace, {}, furnace.cook, furnace.burn,
                                  furnace.burn_max};
                for (const Slot& s : furnace.slots) c.slots.push_back(to_saved(s));
                dc.containers.push_back(std::move(c));
            }
        }
        if (const auto ch = dim_chests.find(name); ch != dim_chests.end()) {
            for (const auto& [cell, chest] : ch->second) {
                // Chests have no cook or burn timers, so those three fields are zero.
                save::Container c{{cell[0], cell[1], cell[2]}, save::ContainerKind::chest, {}, 0.0, 0.0, 0.0};
                for (const Slot& s : chest.slots) c.slots.push_back(to_saved(s));
                dc.containers.push_back(std::move(c));
            }
        }
        r.containers.push_back(std::move(dc));
    }
    return r;
}

void Game::_save_now() {
    // Nothing is written while the world is marked unsaveable (as after _apply_save), has no name,
    // or has no player.
    if (!_saveable || !world_name || !player) return;
    const save::SaveRecord record = _save_record();
    const std::filesystem::path saves = settings::saves_dir();
    // A world with its own folder is written only when folder_dir resolves that folder; otherwise
    // the record goes to save_world with the saves folder.
    if (world_folder) {
        if (const auto dir = save::folder_dir(saves, *world_folder)) save::save_world_to(*dir, record);
    } else {
        save::save_world(saves, record);
    }
}

void Game::_save_on_exit() {
    // Any running world that is not lost, whatever screen is over it (the options screen opened
    // from the pause menu too).
    if (!player || _discard_world) return;
    // An open container screen hands its held stack back to the inventory first.
    if (inv_open) _close_gui();
    _save_now();
}

void Game::_apply_save(const save::SaveRecord& record) {
    // Restoring the player, the clock and the overworld's edits. Containers, the other
    // dimensions and the crops come with the full restore; until then a loaded world is played
    // but not written back, so nothing of its save is ever lost.
    _saveable = false;
    // The flag is cleared before this check, so even a load without a player leaves the world
    // unsaveable.
    if (!player) return;
    // The slots are converted into fresh arrays first and then handed over in a single load call.
    std::array<Slot, save::INVENTORY_SLOTS> slots{};
    std::array<Slot, save::ARMOR_SLOTS> armor{};
    for (int i = 0; i < save::INVENTORY_SLOTS; ++i) slots[i] = from_saved(record.inventory.slots[i]);
    for (int i = 0; i < save::ARMOR_SLOTS; ++i) armor[i] = from_saved(record.inventory.armor[i]);
    player->inventory.load(slots, armor);

    const save::PlayerData& p = record.level.player;
    // A save without a position keeps the player where it stands; with one, prev matches the new
    // position and velocity is zeroed, so no leftover motion carries over.
    if (p.pos) {
        player->pos3 = glm::dvec3((*p.pos)[0], (*p.pos)[1], (*p.pos)[2]);
        player->prev = player->pos3;
        player->vel = glm::dvec3(0.0);
    }
    player->yaw = p.yaw;
    player->pitch = p.pitch;
    player->stats.health = p.health;
    player->stats.hunger = p.hunger;
    player->stats.saturation = p.saturation;
    player->stats.oxygen = p.oxygen;
    if (record.level.spawn)
        player->spawn_point = glm::dvec3((*record.level.spawn)[0], (*record.level.spawn)[1], (*record.level.spawn)[2]);
    if (daynight) daynight->time = record.level.time;

    // Only overworld edits are replayed, and remeshing waits until each dimension's batch of edits
    // is applied.
    for (const save::DimensionEdits& d : record.edits) {
        if (d.dim != "overworld" || !manager) continue;
        auto batch = manager->defer_remesh();
        for (const save::BlockEdit& e : d.edits) manager->apply_remote_edit(e.x, e.y, e.z, e.id);
    }
    // Redstone is rebuilt after the edits are applied, so it works from the restored blocks.
    _rebuild_redstone();
}

}  // namespace tv
