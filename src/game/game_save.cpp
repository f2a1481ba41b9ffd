// Saving the running world, the exit save, and laying a loaded save onto a freshly built world.

#include "game/game.hpp"

#include "entities/player.hpp"
#include "game/settings.hpp"
#include "rules/portal.hpp"
#include "ui/chat_bar.hpp"
#include "ui/gui_common.hpp"
#include "ui/help_overlay.hpp"
#include "world/edits_file.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace tv {

namespace fs = std::filesystem;

namespace {

save::Slot to_saved(const Slot& s) {
    if (!s) return std::nullopt;
    return save::Stack{s->id, s->count, s->durability};
}

Slot from_saved(const save::Slot& s) {
    if (!s) return std::nullopt;
    return Stack{s->id, s->count, s->durability};
}

template <std::size_t N>
std::array<Slot, N> from_saved(const std::array<save::Slot, N>& saved) {
    std::array<Slot, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = from_saved(saved[i]);
    return out;
}

std::vector<save::Slot> to_saved(std::span<const Slot> slots) {
    std::vector<save::Slot> out;
    out.reserve(slots.size());
    for (const Slot& s : slots) out.push_back(to_saved(s));
    return out;
}

bool unripe_crop(int id) { return id == WHEAT_0 || id == WHEAT_1 || id == WHEAT_2; }

// Moves the file `name` of the folder `dir` (whatever it is) to the first free name of
// "<name>.damaged", "<name>.damaged.2", ...: the name it went to; none when it could not be moved.
std::optional<std::string> move_aside(int dir, const std::string& name) {
    for (int i = 1; i <= Game::DAMAGED_COPIES; ++i) {
        std::string aside = name + (i == 1 ? std::string(".damaged") : ".damaged." + std::to_string(i));
        struct stat st {};
        // A name that cannot even be looked at counts as taken.
        if (::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) continue;
        if (::renameat(dir, name.c_str(), dir, aside.c_str()) != 0) return std::nullopt;
        return aside;
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Saving

save::SaveRecord Game::_save_record() const {
    save::SaveRecord r;
    _save_record(r);
    return r;
}

void Game::_save_record(save::SaveRecord& r) const {
    save::LevelData& level = r.level;
    level = save::LevelData{};
    r.inventory = save::InventoryData{};
    r.containers.clear();
    r.damaged.clear();
    level.name = world_name;
    level.mode = save_mode.value_or(player ? player->game_mode : std::string("survival"));
    level.allow_commands = allow_commands;
    level.seed = manager ? manager->seed : 0;
    level.time = daynight ? daynight->time : save::DEFAULT_TIME;
    level.current_dim = current_dim;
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

    // The edit logs are shared, not copied: the record holds their pages, which the logs never
    // write again (they write into copies), so a snapshot of millions of cells costs a few
    // hundred pointers.
    r.edits.resize(dimensions.size());
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
        r.edits[i].dim = dimensions[i].first;
        r.edits[i].edits.clear();
        r.edits[i].cells = dimensions[i].second->edit_log().pages();
    }

    // Block entities of every dimension that has tables: those with a chunk manager in the order
    // the dimensions were made, then any other (a save may hold containers of a dimension whose
    // blocks it never changed).
    std::vector<std::string> names;
    for (const auto& [name, m] : dimensions) names.push_back(name);
    const auto add_name = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const auto& [name, table] : dim_furnaces) add_name(name);
    for (const auto& [name, table] : dim_chests) add_name(name);

    for (const std::string& name : names) {
        save::DimensionContainers dc{name, {}};
        if (const auto f = dim_furnaces.find(name); f != dim_furnaces.end() && f->second) {
            for (const auto& [cell, furnace] : *f->second)
                dc.containers.push_back({{cell[0], cell[1], cell[2]}, save::ContainerKind::furnace, to_saved(furnace.slots),
                                         furnace.cook, furnace.burn, furnace.burn_max});
        }
        if (const auto c = dim_chests.find(name); c != dim_chests.end()) {
            for (const auto& [cell, chest] : c->second)
                dc.containers.push_back({{cell[0], cell[1], cell[2]}, save::ContainerKind::chest, to_saved(chest.slots), 0.0, 0.0, 0.0});
        }
        r.containers.push_back(std::move(dc));
    }
}

void Game::_save_now() {
    _last_save_error.reset();
    if (!_saveable || !world_name || !player) return;
    // A host saves every edit its peers made up to now, even those still on their way.
    _net_catch_up();
    if (_save_in_background()) _finish_saves();
}

bool Game::_save_in_background() {
    if (!_saveable || !world_name || !player) return false;
    const fs::path saves = settings::saves_dir();
    const std::optional<fs::path> dir = world_folder ? save::folder_dir(saves, *world_folder) : save::world_dir(saves, *world_name);
    if (!dir) return false;
    // A record of its own for every save: it is small (the edit logs are shared page by page), and
    // no record the writer may still read is ever written again.
    const auto record = std::make_shared<save::SaveRecord>();
    _save_record(*record);
    _snapshot = record;
    // The edits file stays as it is while the logs hold what it holds: what the last save left
    // there (or the loading found) is tracked on the writer's thread, task after task.
    if (!_edits_on_disk) _edits_on_disk = std::make_shared<EditsOnDisk>();
    EditsOnDisk::Logs logs = _edit_log_versions();
    // A held world is saved into the very folder its lock holds, and only while the folder is
    // still where the world was opened: a folder moved or deleted meanwhile fails the save, and
    // nothing is made under its old name. (Without a lock there is no folder to follow.)
    std::shared_ptr<const files::Folder> folder;
    if (world_lock.held()) folder = std::make_shared<const files::Folder>(files::Folder::duplicate(world_lock.descriptor(), *dir));
    // What a damaged file still holds is moved aside before the first write replaces it; a file
    // that cannot be kept is never written over. The list is let go once a save has succeeded.
    _writer->submit([dir = *dir, folder, record, damaged = _damaged_files, on_disk = _edits_on_disk,
                     logs = std::move(logs)]() -> save::SaveResult {
        files::Folder opened;
        if (!folder) {
            if (std::optional<std::string> error = files::make_folders(dir)) return {*error};
            opened = files::Folder::open(dir);
        }
        const files::Folder& into = folder ? *folder : opened;
        if (!into.is_open()) return {into.error()};
        if (std::optional<std::string> why = into.moved()) return {*why};
        std::vector<std::pair<std::string, std::string>> set_aside;
        for (const std::string& name : damaged) {
            struct stat st {};
            if (::fstatat(into.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone already
            std::optional<std::string> aside = move_aside(into.fd(), name);
            if (!aside) return {"the damaged " + name + " could not be kept aside", std::move(set_aside)};
            set_aside.emplace_back(name, std::move(*aside));
        }
        // Kept only from a save into the held folder: nothing else can tell that the file there is
        // the one the last save left.
        std::optional<save::FileStamp> keep;
        if (folder && on_disk->logs == logs) keep = on_disk->stamp;
        save::SaveResult result = save::save_world_in(into, *record, keep);
        result.set_aside = std::move(set_aside);
        on_disk->stamp = result ? result.edits_stamp : std::nullopt;
        on_disk->logs = std::move(logs);
        return result;
    });
    return true;
}

Game::EditsOnDisk::Logs Game::_edit_log_versions() const {
    EditsOnDisk::Logs logs;
    for (const auto& [name, m] : dimensions) logs.emplace_back(name, m->edit_log().version());
    return logs;
}

void Game::_note_loaded_edits(const save::SaveRecord& record) {
    // The start save keeps the edits file only where it is the very file the record's edits were
    // read from and they are still what was read: a record changed since, made otherwise or read
    // from another folder has its edits written. The stamp is that of the file read, and a save
    // keeps only a file whose own name has it, so a link, or another file put in its place, is
    // written over.
    _edits_on_disk = std::make_shared<EditsOnDisk>();
    if (!world_lock.held() || record.edits_source.digest != save::edits_digest(record.edits)) return;
    _edits_on_disk->stamp = record.edits_source.stamp;
    _edits_on_disk->logs = _edit_log_versions();
}

void Game::_take_save_results() {
    while (std::optional<save::Writer::Finished> done = _writer->take_finished()) {
        if (!done->result.set_aside.empty()) {
            for (auto& moved : done->result.set_aside) _kept_aside.push_back(std::move(moved));
            _tell_damaged();
        }
        if (done->result) {
            _damaged_files.clear();
            _last_save_error.reset();
        } else {
            _last_save_error = done->result.error;
            _save_failed(done->result.error);
        }
    }
}

void Game::_finish_saves() {
    _writer->wait();
    _take_save_results();
}

void Game::_save_failed(const std::string& reason) {
    const std::string line = "Could not save the world: " + reason;
    std::fprintf(stderr, "%s\n", line.c_str());
    if (chat) chat->set_echo(line);
}

void Game::_save_on_exit() {
    // Any running world that is not lost, whatever screen is over it (the options screen opened
    // from the pause menu too).
    if (!player || _discard_world) return;
    // An open container screen hands its held stack back to the inventory first.
    if (inv_open) _close_gui();
    _save_now();
}

// ---------------------------------------------------------------------------------------------
// Loading

void Game::_apply_save(const save::SaveRecord& record) {
    if (!player) return;

    // Files that were there and could not be read are set aside at the first save, and the player
    // is told which and where they went (the level file's copy is the same save, so a level file
    // read from its copy has cost nothing and is only set aside).
    _damaged_files.clear();
    if (_saveable && world_folder) _damaged_files = record.damaged;
    _damaged_read.clear();
    for (const std::string& name : record.damaged)
        if (name != "level.json") _damaged_read.push_back(name);

    // Inventory and armour (every stack checked on the way in).
    const std::array<Slot, save::INVENTORY_SLOTS> slots = from_saved(record.inventory.slots);
    const std::array<Slot, save::ARMOR_SLOTS> armor = from_saved(record.inventory.armor);
    player->inventory.load(slots, armor);

    // The player; without a saved position it stays where the world put it.
    const save::PlayerData& p = record.level.player;
    if (p.pos) {
        player->pos3 = glm::dvec3((*p.pos)[0], (*p.pos)[1], (*p.pos)[2]);
        player->prev = player->pos3;
        player->vel = glm::dvec3(0.0);
    }
    // Look and clock within the ranges play keeps them in.
    player->yaw = std::fmod(p.yaw, 360.0);
    player->pitch = std::clamp(p.pitch, -Player::MAX_PITCH, Player::MAX_PITCH);
    player->stats.health = p.health;
    player->stats.hunger = p.hunger;
    player->stats.saturation = p.saturation;
    player->stats.oxygen = p.oxygen;

    if (record.level.spawn)
        player->spawn_point = glm::dvec3((*record.level.spawn)[0], (*record.level.spawn)[1], (*record.level.spawn)[2]);

    if (daynight) {
        const double t = std::fmod(record.level.time, daynight::DAY_LENGTH);
        daynight->time = t < 0.0 ? t + daynight::DAY_LENGTH : t;
    }

    // Block edits of every dimension; each manager remeshes its chunks once at the end. Edits the
    // manager refuses (heights outside the world, ids of no block) leave no trace; the cap on
    // edited cells never cuts a save short.
    for (const save::DimensionEdits& d : record.edits) {
        const bool overworld = d.dim == "overworld";
        const std::shared_ptr<ChunkManager> target = overworld ? manager : _get_dimension(d.dim);
        if (!target) continue;
        auto batch = target->defer_remesh();
        target->reserve_edits(d.edits.size());
        for (const save::BlockEdit& e : d.edits) {
            if (!target->apply_saved_edit(e.x, e.y, e.z, e.id) || !overworld) continue;
            // Growing wheat goes on growing; a cell written again later holds what came last.
            if (unripe_crop(e.id))
                crops.insert({e.x, e.y, e.z});
            else
                crops.erase({e.x, e.y, e.z});
        }
    }

    // The edits file, as read, holds what the logs hold now; anything that changes them from here
    // on (or a dimension made from here on) has the start save write it again.
    _note_loaded_edits(record);

    // Furnaces and chests, per dimension, each with its block.
    for (const save::DimensionContainers& d : record.containers) {
        std::shared_ptr<FurnaceMap>& furnace_table = dim_furnaces[d.dim];
        if (!furnace_table) furnace_table = std::make_shared<FurnaceMap>();
        ChestMap& chest_table = dim_chests[d.dim];
        for (const save::Container& c : d.containers) _restore_container({c.cell.x, c.cell.y, c.cell.z}, c, *furnace_table, chest_table);
    }
    _containers_mended = {};
    _mend_containers(record.containers);

    _rebuild_redstone();

    if (record.level.current_dim == "nether") switch_dimension("nether", player->pos3);
}

namespace {

// What the cell (x, y, z) of `m` holds, or will hold once its chunk is generated: the loaded
// chunk's block, else the id its edit log holds for the cell (which the chunk takes on when it is
// generated), else whatever the generators put there, which is never a furnace or a chest
// (GENERATED).
constexpr int GENERATED = -1;
int held_block(const ChunkManager& m, int x, int y, int z) {
    const ChunkKey k = chunk_key_of(x, z);
    if (m.chunk(k.cx, k.cz)) return m.get_block(x, y, z);
    return m.edit_log().last_id(x, y, z).value_or(GENERATED);
}

}  // namespace

void Game::_mend_containers(const std::vector<save::DimensionContainers>& saved) {
    std::set<std::string> done;
    for (const save::DimensionContainers& d : saved) {
        if (!done.insert(d.dim).second) continue;
        // The nether, when the edits did not bring it, is made now as its edits would have made
        // it. A dimension of no other name is ever entered: its furnaces and chests are kept as
        // they are, and no file makes a chunk manager (a thread) for every name it holds.
        std::shared_ptr<ChunkManager> m;
        for (const auto& [name, made] : dimensions)
            if (name == d.dim) m = made;
        if (!m && d.dim == portal::NETHER) m = _get_dimension(d.dim);
        if (!m) continue;
        auto batch = m->defer_remesh();
        const auto mend = [&](const CellPos& cell, int block_id, int other_id, int& back, int& dropped) {
            const auto [x, y, z] = cell;
            const int held = y >= 0 && y < WORLD_HEIGHT ? held_block(*m, x, y, z) : other_id;
            if (held == block_id) return;
            // The other kind's block stands there (an older game let a chest be placed on a lost
            // furnace's cell), or the cell is outside the world: nothing is written over. What
            // it holds drops there once the player is near (_drop_orphan_containers).
            if (held == other_id || !m->apply_saved_edit(x, y, z, block_id)) ++dropped;
            else ++back;
        };
        if (const auto f = dim_furnaces.find(d.dim); f != dim_furnaces.end() && f->second)
            for (const auto& [cell, furnace] : *f->second)
                mend(cell, FURNACE, CHEST, _containers_mended.furnaces_back, _containers_mended.furnaces_dropped);
        if (const auto c = dim_chests.find(d.dim); c != dim_chests.end())
            for (const auto& [cell, chest] : c->second)
                mend(cell, CHEST, FURNACE, _containers_mended.chests_back, _containers_mended.chests_dropped);
    }
}

void Game::_restore_container(const CellPos& cell, const save::Container& container, FurnaceMap& furnace_table, ChestMap& chest_table) {
    std::vector<Slot> saved;
    saved.reserve(container.slots.size());
    for (const save::Slot& s : container.slots) saved.push_back(from_saved(s));

    switch (container.kind) {
        case save::ContainerKind::furnace: {
            Furnace f;
            f.restore(saved, container.cook, container.burn, container.burn_max);
            furnace_table.insert_or_assign(cell, std::move(f));
            return;
        }
        case save::ContainerKind::chest: {
            Chest c;
            c.restore(saved);
            chest_table.insert_or_assign(cell, std::move(c));
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Telling of damaged files

namespace {

// What a side file holds, as the player knows it.
std::string held_in(const std::string& file) {
    if (file == "inventory.json") return "the inventory";
    if (file == "edits.json") return "the changed blocks";
    if (file == "containers.json") return "the furnaces and chests";
    return "part of the world";
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
        out += parts[i];
    }
    return out;
}

}  // namespace

std::string damaged_notice(const std::vector<std::string>& files, const std::vector<std::pair<std::string, std::string>>& kept,
                           const std::string& folder) {
    if (files.empty()) return "";
    std::vector<std::string> what, where;
    std::size_t kept_count = 0;
    for (const std::string& file : files) {
        what.push_back(held_in(file) + " (" + file + ")");
        const auto moved = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.first == file; });
        if (moved != kept.end()) ++kept_count;
        where.push_back(moved != kept.end() ? (files.size() == 1 ? "" : file + " ") + "was kept as " + moved->second
                                            : (files.size() == 1 ? "" : file + " ") + "is left as it is");
    }
    const bool one = files.size() == 1;
    std::string text = "Part of this world could not be read: " + joined(what) + ".\n";
    text += one ? "The world opened without it. The damaged file " : "The world opened without them. ";
    if (!one && kept_count == files.size()) {
        std::vector<std::string> asides;
        for (const std::string& file : files)
            for (const auto& [name, aside] : kept)
                if (name == file) asides.push_back(aside);
        text += "The damaged files were kept as " + joined(asides);
    } else if (!one && kept_count == 0) {
        text += "The damaged files are left as they are";
    } else {
        text += joined(where);
    }
    return text + " in\n" + folder;
}

std::string mended_notice(int furnaces_back, int chests_back, int furnaces_dropped, int chests_dropped) {
    const auto counted = [](int furnaces, int chests) {
        std::vector<std::string> parts;
        if (furnaces > 0) parts.push_back(std::to_string(furnaces) + (furnaces == 1 ? " furnace" : " furnaces"));
        if (chests > 0) parts.push_back(std::to_string(chests) + (chests == 1 ? " chest" : " chests"));
        return joined(parts);
    };
    std::vector<std::string> lines;
    if (const int n = furnaces_back + chests_back; n > 0)
        lines.push_back(counted(furnaces_back, chests_back) +
                        (n == 1 ? " had lost its block: it was put back where it stood, with what it holds."
                                : " had lost their blocks: they were put back where they stood, with what they hold."));
    if (const int n = furnaces_dropped + chests_dropped; n > 0)
        lines.push_back(counted(furnaces_dropped, chests_dropped) +
                        (n == 1 ? " had lost its block and could not be put back, its place being taken: what it holds drops "
                                  "there when you come near."
                                : " had lost their blocks and could not be put back, their places being taken: what they "
                                  "hold drops there when you come near."));
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

void Game::_tell_damaged() {
    if (damaged_line) damaged_line->destroy();
    if (damaged_back) damaged_back->destroy();
    damaged_line.reset();
    damaged_back.reset();
    if (!player) return;
    const ContainersMended& m = _containers_mended;
    const std::string mended = mended_notice(m.furnaces_back, m.chests_back, m.furnaces_dropped, m.chests_dropped);
    if (_damaged_read.empty() && mended.empty()) return;
    std::string folder;
    if (const std::optional<fs::path> dir = world_folder ? save::folder_dir(settings::saves_dir(), *world_folder) : std::nullopt)
        folder = dir->string();
    // The home folder as the player writes it.
    if (const char* home = std::getenv("HOME"); home && *home && folder.starts_with(std::string(home) + "/"))
        folder = (fs::path("~") / fs::path(folder).lexically_relative(home)).string();
    std::string text = damaged_notice(_damaged_read, _kept_aside, folder);
    if (!mended.empty()) text += (text.empty() ? "" : "\n") + mended;
    gui::Warning w = gui::warning(std::move(text), gui::WARNING_TOP);
    damaged_line = std::move(w.line);
    damaged_back = std::move(w.back);
    _place_warnings();
}

void Game::_place_warnings() {
    const bool clear = state == State::playing && !inv_open && !(help && help->visible());
    constexpr float GAP = 0.01f;
    float top = gui::WARNING_TOP;
    const std::pair<platform::Text*, platform::Entity*> warnings[] = {{damaged_line.get(), damaged_back.get()},
                                                                      {host_lost_line.get(), host_lost_back.get()}};
    for (const auto& [line, back] : warnings) {
        if (!line || !back) continue;
        line->set_enabled(clear);
        back->set_enabled(clear);
        top = gui::fit_warning(*line, *back, top) - GAP;
    }
}

}  // namespace tv
