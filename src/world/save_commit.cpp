#include "world/save_commit.hpp"

#include "world/edits_file.hpp"
#include "world/save_disk.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::save {

using json = nlohmann::ordered_json;

namespace {

constexpr std::size_t MARK_CAP = 64 << 10;

std::string new_name(std::string_view name) { return std::string(name) + NEW_SUFFIX; }
std::string mark_new_name() { return new_name(COMMIT_MARK); }

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Which file a name stands for: its size and the time it was last written, which a rename keeps
// (and so does a copy that keeps times), while a file written by anyone later has another time.
struct FileId {
    std::int64_t size = 0, sec = 0, nsec = 0;
    bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(int dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FileId{static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                  static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

json id_json(const std::optional<FileId>& id) {
    if (!id) return nullptr;
    return json::array({id->size, id->sec, id->nsec});
}

// A file id as the mark holds it: nothing for a file that was not there. Anything else throws.
std::optional<FileId> id_from_json(const json& v) {
    if (v.is_null()) return std::nullopt;
    if (!v.is_array() || v.size() != 3) throw std::invalid_argument("not a file id");
    return FileId{v.at(0).get<std::int64_t>(), v.at(1).get<std::int64_t>(), v.at(2).get<std::int64_t>()};
}

// What a commit mark says of each file of the save: the new file waiting beside it, and the file
// it replaces (nothing when there was none).
struct Mark {
    std::array<FileId, SAVE_FILES.size()> fresh;
    std::array<std::optional<FileId>, SAVE_FILES.size()> old;
};

std::string mark_text(const Mark& m) {
    json files = json::object();
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) {
        json entry = json::object();
        entry["new"] = id_json(m.fresh[i]);
        entry["old"] = id_json(m.old[i]);
        files[SAVE_FILES[i]] = std::move(entry);
    }
    json o = json::object();
    o["version"] = SAVE_VERSION;
    o["files"] = std::move(files);
    return json_text(o);
}

// The mark in the folder; nothing when there is none or it is not one this game wrote.
std::optional<Mark> read_mark(int dir) {
    const int fd = ::openat(dir, COMMIT_MARK, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 && static_cast<std::size_t>(st.st_size) <= MARK_CAP) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    ::close(fd);
    // Any part missing or of another kind makes it no mark of ours.
    try {
        const json o = json::parse(text);
        Mark m;
        for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) {
            const json& entry = o.at("files").at(SAVE_FILES[i]);
            const std::optional<FileId> fresh = id_from_json(entry.at("new"));
            if (!fresh) return std::nullopt;
            m.fresh[i] = *fresh;
            m.old[i] = id_from_json(entry.at("old"));
        }
        return m;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Writes all of `text` to the open file: 0, or the error number.
int write_all(Disk& d, int fd, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const long n = d.write(fd, text.data() + at, text.size() - at);
        if (n == -EINTR) continue;
        if (n <= 0) return n < 0 ? static_cast<int>(-n) : EIO;
        at += static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes the file's text (whole or in pieces) to a new file of that name (replacing one that is
// there, never through a link or into a pipe) and syncs it: 0, or the error number.
int write_synced(int dir, const std::string& name, const SaveFile& file) {
    Disk& d = disk();
    const int fd = d.open(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return -fd;
    int err = 0;
    if (file.pieces) {
        std::string piece;
        while (err == 0 && file.pieces(piece)) err = write_all(d, fd, piece);
    } else {
        err = write_all(d, fd, file.text);
    }
    if (err == 0) err = -std::min(0, d.fsync(fd));
    const int closed = d.close(fd);
    if (err == 0 && closed < 0) err = -closed;
    return err;
}

}  // namespace

// Finishes or clears away what a save cut short left in the folder. With a commit mark whose files
// are all in place or waiting beside files that nobody replaced since, the save was whole: the
// waiting ones are renamed into place and the mark goes. Without one, what was written before
// the mark goes (and the temporaries of older games' saves), and the files stand as they are. A
// mark that no longer describes the folder (another program saved into it since) goes the same way.
SaveFileNames finish_interrupted_save(int dir, std::string* unfinished) {
    Disk& d = disk();
    SaveFileNames read;
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) read[i] = SAVE_FILES[i];
    bool changed = false;
    const auto remove = [&](const std::string& name) {
        if (file_id(dir, name)) changed |= d.unlink(dir, name.c_str()) == 0;
    };

    if (const std::optional<Mark> mark = read_mark(dir)) {
        std::array<bool, SAVE_FILES.size()> waiting{};
        bool whole = true;
        for (std::size_t i = 0; i < SAVE_FILES.size() && whole; ++i) {
            // A new file still there waits to replace the old one, which must be the one the save
            // found; one gone was renamed into place.
            const std::optional<FileId> now = file_id(dir, SAVE_FILES[i]);
            const std::optional<FileId> fresh = file_id(dir, new_name(SAVE_FILES[i]));
            waiting[i] = fresh.has_value();
            whole = fresh ? fresh == mark->fresh[i] && now == mark->old[i] : now == mark->fresh[i];
        }
        if (whole) {
            bool all = true;
            for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) {
                if (!waiting[i]) continue;
                if (const int r = d.rename(dir, new_name(SAVE_FILES[i]).c_str(), SAVE_FILES[i]); r != 0) {
                    read[i] = new_name(SAVE_FILES[i]);
                    if (all && unfinished) *unfinished = std::string(SAVE_FILES[i]) + ": " + errno_text(-r);
                    all = false;
                }
            }
            d.fsync(dir);
            if (all && d.unlink(dir, COMMIT_MARK) == 0) d.fsync(dir);
            return read;
        }
    }
    if (file_id(dir, COMMIT_MARK)) changed |= d.unlink(dir, COMMIT_MARK) == 0;
    remove(mark_new_name());
    for (const char* name : SAVE_FILES) {
        remove(new_name(name));
        remove(std::string(name) + ".tmp");
    }
    if (changed) d.fsync(dir);
    return read;
}

SaveResult commit_save(int dir, const SaveTexts& texts) {
    SaveFiles files;
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) files[i].text = texts[i];
    return commit_save(dir, files);
}

SaveResult commit_save(int dir, const SaveFiles& files) {
    Disk& d = disk();
    // A save before this one that stands but is not all in place yet is the world: its waiting
    // files are never written over or cleared away, so this save fails until they are in place.
    std::string unfinished;
    finish_interrupted_save(dir, &unfinished);
    if (!unfinished.empty()) return {unfinished};

    Mark mark;
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) mark.old[i] = file_id(dir, SAVE_FILES[i]);
    // What this save wrote goes again when it fails before its mark stands.
    const auto fail = [&](const std::string& what, int err) {
        for (const char* name : SAVE_FILES)
            if (file_id(dir, new_name(name))) d.unlink(dir, new_name(name).c_str());
        if (file_id(dir, mark_new_name())) d.unlink(dir, mark_new_name().c_str());
        return SaveResult{what + ": " + errno_text(err)};
    };

    // 1. Every new file beside its old one, on the disk. A file kept as it stands is its own new
    // file: the mark names it as both, and nothing of it is written or renamed.
    std::array<bool, SAVE_FILES.size()> kept{};
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i) {
        if (files[i].keep_if && mark.old[i] && file_stamp_at(dir, SAVE_FILES[i]) == files[i].keep_if) {
            kept[i] = true;
            mark.fresh[i] = *mark.old[i];
            continue;
        }
        const std::string name = new_name(SAVE_FILES[i]);
        if (const int err = write_synced(dir, name, files[i])) return fail(SAVE_FILES[i], err);
        const std::optional<FileId> id = file_id(dir, name);
        if (!id) return fail(SAVE_FILES[i], errno);
        mark.fresh[i] = *id;
    }
    // Their names are on the disk before the mark that points at them. (Syncing a folder costs
    // durability only when it fails, as everywhere in the game; some file systems cannot.)
    d.fsync(dir);

    // 2. The mark: from here on the new files are the save.
    if (const int err = write_synced(dir, mark_new_name(), SaveFile{mark_text(mark), {}, {}})) return fail(COMMIT_MARK, err);
    if (const int r = d.rename(dir, mark_new_name().c_str(), COMMIT_MARK); r < 0) return fail(COMMIT_MARK, -r);
    d.fsync(dir);

    // 3. The files into place. One that cannot be renamed is left to the next save or load, which
    // finish what the mark describes.
    for (std::size_t i = 0; i < SAVE_FILES.size(); ++i)
        if (!kept[i])
            if (const int r = d.rename(dir, new_name(SAVE_FILES[i]).c_str(), SAVE_FILES[i]); r < 0)
                return {std::string(SAVE_FILES[i]) + ": " + errno_text(-r)};
    d.fsync(dir);
    d.unlink(dir, COMMIT_MARK);
    return {};
}

}  // namespace tv::save
