#include "world/edits_file.hpp"

#include "config.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace tv::save {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

bool valid_cell(std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto limit = static_cast<std::int64_t>(COORD_LIMIT);
    return x >= -limit && x <= limit && z >= -limit && z <= limit && y >= 0 && y < WORLD_HEIGHT;
}

namespace {

void append_int(std::string& out, int v) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

}  // namespace

std::string edits_text(const std::vector<DimensionEdits>& dims) {
    std::vector<const DimensionEdits*> named;
    for (const DimensionEdits& d : dims) {
        const auto same = std::find_if(named.begin(), named.end(), [&](const DimensionEdits* n) { return n->dim == d.dim; });
        if (same == named.end()) named.push_back(&d);
        else *same = &d;
    }
    std::size_t entries = 0;
    for (const DimensionEdits* d : named) entries += d->edits.size();
    std::string out;
    out.reserve(entries * MAX_EDIT_ENTRY_TEXT + 64);
    out += '{';
    for (const DimensionEdits* d : named) {
        if (out.size() > 1) out += ", ";
        out += json_text(nlohmann::ordered_json(d->dim));
        out += ": [";
        bool first = true;
        for (const BlockEdit& e : _dedupe_edits(d->edits)) {
            out += first ? "[" : ", [";
            first = false;
            append_int(out, e.x);
            out += ", ";
            append_int(out, e.y);
            out += ", ";
            append_int(out, e.z);
            out += ", ";
            append_int(out, e.id);
            out += ']';
        }
        out += ']';
    }
    out += '}';
    return out;
}

namespace {

// Reads the edits file's text event by event into the lists, never building the tree of the
// whole file: a large world's file holds millions of entries. What comes back is what the whole
// decoded file gives: dimensions in the order of their names' first appearance (a name given
// twice holds its last value), at most MAX_DIMENSIONS of them, a value that is not a list giving no
// edits, and in each list only the entries that are four integers naming a cell of the world and a
// block id. The text must be valid JSON as a whole and its top level an object, or nothing comes
// back. More than MAX_SAVED_CELLS entries end the reading (`too_many`).
class EditsReader {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    bool null() { return value(std::nullopt); }
    bool boolean(bool) { return value(std::nullopt); }
    bool number_integer(number_integer_t v) { return value(v); }
    bool number_unsigned(number_unsigned_t v) {
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return value(std::nullopt);
        return value(static_cast<std::int64_t>(v));
    }
    bool number_float(number_float_t, const string_t&) { return value(std::nullopt); }
    bool string(string_t&) { return value(std::nullopt); }
    bool binary(binary_t&) { return value(std::nullopt); }

    bool start_object(std::size_t) {
        if (depth_ == 0) top_object_ = true;
        open(false);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        open(true);
        return true;
    }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (depth_ != 1 || !top_object_) return true;
        const auto same = std::find_if(dims_.begin(), dims_.end(), [&](const DimensionEdits& d) { return d.dim == name; });
        if (same != dims_.end()) {
            target_ = same - dims_.begin();
            cells_ -= same->edits.size();
            same->edits.clear();  // the later value of a name replaces the earlier
        } else if (dims_.size() < static_cast<std::size_t>(MAX_DIMENSIONS)) {
            target_ = static_cast<std::ptrdiff_t>(dims_.size());
            dims_.push_back({std::move(name), {}});
        } else {
            target_ = -1;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    bool top_object() const { return top_object_; }
    bool too_many() const { return too_many_; }
    std::vector<DimensionEdits> take() { return std::move(dims_); }

private:
    // Depth 1: the top object's members; 2: the entries of a dimension's list; 3: one entry's values.
    void open(bool array) {
        if (depth_ == 1) in_list_ = array && target_ >= 0;
        if (depth_ == 2 && in_list_) {
            in_entry_ = array;
            count_ = 0;
            entry_ok_ = array;
        }
        if (depth_ == 3 && in_entry_) {  // a nested value is no coordinate
            entry_ok_ = false;
            ++count_;
        }
        ++depth_;
    }

    bool close() {
        --depth_;
        if (depth_ == 2 && in_entry_) {
            in_entry_ = false;
            if (entry_ok_ && count_ == 4) return add_entry();
        }
        if (depth_ == 1) in_list_ = false;
        return true;
    }

    bool value(std::optional<std::int64_t> v) {
        if (depth_ == 3 && in_entry_) {
            if (!v || count_ >= 4) entry_ok_ = false;
            else xyzi_[count_] = *v;
            ++count_;
        }
        return true;
    }

    bool add_entry() {
        const auto [x, y, z, id] = xyzi_;
        if (!valid_cell(x, y, z) || id < 0 || id > 255) return true;
        if (++cells_ > MAX_SAVED_CELLS) {
            too_many_ = true;
            return false;
        }
        dims_[static_cast<std::size_t>(target_)].edits.push_back(
            {static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(id)});
        return true;
    }

    int depth_ = 0;
    bool top_object_ = false;
    std::vector<DimensionEdits> dims_;
    std::size_t cells_ = 0;
    bool too_many_ = false;
    std::ptrdiff_t target_ = -1;  // the dimension whose value is being read
    bool in_list_ = false;
    bool in_entry_ = false;
    bool entry_ok_ = false;
    std::size_t count_ = 0;
    std::array<std::int64_t, 4> xyzi_{};
};

// An open file read a block at a time, handed out a character at a time or as a window of the
// bytes ahead. Reading more than `cap` bytes (a file that grows while it is read) or failing to
// read ends the characters.
class Chars {
public:
    Chars(int fd, std::size_t cap) : fd_(fd), cap_(cap), buf_(std::size_t{1} << 20) {}

    // The next character, or -1 at the end.
    int peek() {
        if (at_ == end_ && !more()) return -1;
        return static_cast<unsigned char>(buf_[at_]);
    }
    void skip() { ++at_; }
    // The bytes ahead: at least `n` of them (n at most a few hundred) unless the file ends sooner.
    std::string_view window(std::size_t n) {
        while (end_ - at_ < n && more()) {
        }
        return {buf_.data() + at_, end_ - at_};
    }
    void advance(std::size_t n) { at_ += n; }
    bool failed() const { return error_ != 0 || over_cap_; }
    bool over_cap() const { return over_cap_; }
    int error() const { return error_; }

private:
    // Reads more behind what is held, which moves to the front first; false at the end.
    bool more() {
        if (done_) return false;
        if (at_ > 0) {
            std::memmove(buf_.data(), buf_.data() + at_, end_ - at_);
            end_ -= at_;
            at_ = 0;
        }
        ssize_t n;
        do {
            n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0) error_ = errno;
            done_ = true;
            return false;
        }
        total_ += static_cast<std::size_t>(n);
        if (total_ > cap_) {
            over_cap_ = true;
            done_ = true;
            return false;
        }
        end_ += static_cast<std::size_t>(n);
        return true;
    }

    int fd_;
    std::size_t cap_;
    std::vector<char> buf_;
    std::size_t at_ = 0, end_ = 0, total_ = 0;
    bool done_ = false, over_cap_ = false;
    int error_ = 0;
};

// The edits file exactly as the game writes it, read in one pass without the decoder: names of
// plain printable ASCII, entries of four integers of at most twelve digits, ", " and ": " between
// the parts, nothing before or after. Any other text (white space of another kind, escapes, a name
// given twice, more than MAX_DIMENSIONS names, fractions, ...) gives nothing, and the general
// reader decides; for the game's own form both give the same lists. More than MAX_SAVED_CELLS
// entries give nothing either, with `too_many` set.
class OwnEditsForm {
public:
    explicit OwnEditsForm(Chars& in) : in_(in) {}

    std::optional<std::vector<DimensionEdits>> read() {
        std::vector<DimensionEdits> dims;
        if (!literal("{")) return std::nullopt;
        if (!literal("}")) {
            do {
                std::string name;
                if (dims.size() >= static_cast<std::size_t>(MAX_DIMENSIONS) || !plain_name(name) || !literal(": ["))
                    return std::nullopt;
                for (const DimensionEdits& d : dims)
                    if (d.dim == name) return std::nullopt;
                dims.push_back({std::move(name), {}});
                if (!entries(dims.back().edits)) return std::nullopt;
            } while (literal(", "));
            if (!literal("}")) return std::nullopt;
        }
        if (broken_ || in_.peek() != -1 || in_.failed()) return std::nullopt;
        return dims;
    }

    bool too_many() const { return too_many_; }

private:
    // Takes `s` from the text. A mismatch after its first character has taken part of it, which
    // only text of another form does: the whole reading fails then.
    bool literal(std::string_view s) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (in_.peek() != static_cast<unsigned char>(s[i])) {
                broken_ |= i > 0;
                return false;
            }
            in_.skip();
        }
        return true;
    }

    bool plain_name(std::string& name) {
        if (!literal("\"")) return false;
        for (;;) {
            const int c = in_.peek();
            if (c == '"') break;
            if (c < 0x20 || c > 0x7e || c == '\\') return false;
            name += static_cast<char>(c);
            in_.skip();
        }
        in_.skip();
        return true;
    }

    static bool digit(const char* p, const char* end) { return p < end && *p >= '0' && *p <= '9'; }

    // One integer of at most twelve digits at p, in JSON's form.
    static bool integer(const char*& p, const char* end, std::int64_t& v) {
        const bool minus = p < end && *p == '-';
        if (minus) ++p;
        if (!digit(p, end)) return false;
        std::int64_t x = 0;
        if (*p == '0') {
            ++p;
            if (digit(p, end)) return false;  // not JSON
        } else {
            for (int n = 0; digit(p, end); ++p) {
                if (++n > 12) return false;
                x = 10 * x + (*p - '0');
            }
        }
        if (p < end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
        v = minus ? -x : x;
        return true;
    }

    static bool text(const char*& p, const char* end, std::string_view s) {
        if (static_cast<std::size_t>(end - p) < s.size() || std::string_view(p, s.size()) != s) return false;
        p += s.size();
        return true;
    }

    // The rest of a list after its "[": entries up to the closing "]". Each entry with what follows
    // it fits a window of ENTRY_ROOM bytes.
    bool entries(std::vector<BlockEdit>& out) {
        static constexpr std::size_t ENTRY_ROOM = 2 + 4 * 13 + 3 * 2 + 2;
        if (literal("]")) return true;
        for (;;) {
            const std::string_view w = in_.window(ENTRY_ROOM);
            const char* p = w.data();
            const char* end = p + w.size();
            std::int64_t v[4];
            if (!text(p, end, "[") || !integer(p, end, v[0]) || !text(p, end, ", ") || !integer(p, end, v[1]) ||
                !text(p, end, ", ") || !integer(p, end, v[2]) || !text(p, end, ", ") || !integer(p, end, v[3]) ||
                !text(p, end, "]"))
                return false;
            if (valid_cell(v[0], v[1], v[2]) && v[3] >= 0 && v[3] <= 255) {
                if (++cells_ > MAX_SAVED_CELLS) {
                    too_many_ = true;
                    return false;
                }
                out.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])});
            }
            const bool last = text(p, end, "]");
            if (!last && !text(p, end, ", ")) return false;
            in_.advance(static_cast<std::size_t>(p - w.data()));
            if (last) return true;
        }
    }

    Chars& in_;
    std::size_t cells_ = 0;
    bool too_many_ = false;
    bool broken_ = false;
};

}  // namespace

EditsRead read_edits_file(const fs::path& path) {
    files::OpenFile file = files::open_capped(path, EDITS_FILE_CAP);
    if (file.status() != files::ReadStatus::ok) return {file.status(), {}, file.too_large()};
    const auto too_large = [&] {
        files::report_unreadable(path, "more than " + std::to_string(MAX_SAVED_CELLS) + " edited cells");
        return EditsRead{files::ReadStatus::unreadable, {}, true};
    };
    std::string problem;
    {
        Chars chars(file.fd(), EDITS_FILE_CAP);
        OwnEditsForm own(chars);
        if (std::optional<std::vector<DimensionEdits>> dims = own.read()) return {files::ReadStatus::ok, std::move(*dims), false};
        if (own.too_many()) return too_large();
        if (chars.over_cap()) {
            files::report_unreadable(path, "larger than " + std::to_string(EDITS_FILE_CAP >> 20) + " MiB");
            return {files::ReadStatus::unreadable, {}, true};
        }
        if (chars.error() != 0) problem = std::error_code(chars.error(), std::generic_category()).message();
    }
    if (problem.empty()) {
        // Not the game's own form: once more from the start, through the decoder.
        std::FILE* stream = nullptr;
        if (::lseek(file.fd(), 0, SEEK_SET) == 0) {
            const int copy = ::fcntl(file.fd(), F_DUPFD_CLOEXEC, 0);
            if (copy >= 0 && !(stream = ::fdopen(copy, "rb"))) ::close(copy);
        }
        if (!stream) {
            problem = std::error_code(errno, std::generic_category()).message();
        } else {
            std::setvbuf(stream, nullptr, _IOFBF, std::size_t{1} << 20);
            try {
                EditsReader reader;
                const bool parsed = json::sax_parse(stream, &reader);
                if (reader.too_many()) {
                    std::fclose(stream);
                    return too_large();
                }
                if (!parsed)
                    problem = std::ferror(stream) ? "could not be read" : "not valid JSON";
                else if (!reader.top_object())
                    problem = "not a JSON object";
                else {
                    std::fclose(stream);
                    return {files::ReadStatus::ok, reader.take(), false};
                }
            } catch (const std::exception&) {
                problem = "could not be decoded";
            }
            std::fclose(stream);
        }
    }
    files::report_unreadable(path, problem);
    return {files::ReadStatus::unreadable, {}, false};
}

}  // namespace tv::save
