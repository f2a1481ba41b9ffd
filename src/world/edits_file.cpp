#include "world/edits_file.hpp"

#include "config.hpp"
#include "world/save_disk.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::save {

namespace fs = std::filesystem;

bool valid_cell(std::int64_t x, std::int64_t y, std::int64_t z) {
    const auto limit = static_cast<std::int64_t>(COORD_LIMIT);
    return x >= -limit && x <= limit && z >= -limit && z <= limit && y >= 0 && y < WORLD_HEIGHT;
}

namespace {

std::atomic<std::size_t> g_cells_cap{MAX_SAVED_CELLS};
std::atomic<std::size_t> g_file_cap{EDITS_FILE_CAP};
std::atomic<std::size_t> g_block{EDITS_READ_BLOCK};

// The entries a pass takes, per dimension, and their count against the cap.
//
// Dimensions are made in the order their names first appear, and a name given again replaces its
// earlier value. Keeping, the lists grow as the entries come; a name given again starts its list
// anew, unless the pass is guided by a count of the same file (`finals`): then only the member that
// holds each dimension's last value fills its list, and no entry is ever kept that the file's
// decoded value drops. Counting keeps no entry: it counts the entries of each dimension's latest
// value and notes which member of the top object that value was.
//
// Every pass also sums up the members it read, each with its dimension, its name and the entries
// it holds (`members()`): a guided pass that does not sum up to what the count found read another
// text than the one counted.
class Cells {
public:
    Cells(bool keep, std::size_t cap, const std::vector<std::size_t>* finals = nullptr)
        : keep_(keep), cap_(cap), finals_(finals) {}

    // Member number `member` of the top object names `name`: its value is read from now on. The
    // dimension is made when it is new and there is room for it. False, and nothing to read, when
    // the name names no dimension. Guided, only the member that holds the dimension's last value
    // fills its list; the entries of the others are only counted.
    bool dimension(std::string&& name, std::size_t member) {
        end_member();
        list_ = nullptr;
        count_ = nullptr;
        std::size_t i = 0;
        while (i < dims_.size() && dims_[i].dim != name) ++i;
        if (i == dims_.size()) {
            if (dims_.size() == static_cast<std::size_t>(MAX_DIMENSIONS)) return false;
            dims_.push_back({std::move(name), {}});
            counts_.push_back(0);
            lasts_.push_back(member);
        } else if (!finals_) {
            total_ -= counts_[i];
            counts_[i] = 0;
            dims_[i].edits.clear();
            lasts_[i] = member;
        }
        in_member_ = true;
        member_sum_ = mix(mix(mix(FNV_BASIS, member), i), name_hash(dims_[i].dim));
        member_entries_ = 0;
        if (finals_ && (i >= finals_->size() || (*finals_)[i] != member)) return true;
        list_ = &dims_[i].edits;
        count_ = &counts_[i];
        return true;
    }
    bool named(std::string_view name) const {
        return std::any_of(dims_.begin(), dims_.end(), [&](const DimensionEdits& d) { return d.dim == name; });
    }
    std::size_t dimensions() const { return dims_.size(); }

    // One entry of the value being read, taken when it names a cell of the world and a block id.
    // False once the entries kept pass the cap (`too_many`): a file that was not counted first
    // only gets there when it changes while it is read, and the memory stays bounded. Counting
    // goes on to the end, since a later value of a name can still lower the count.
    bool take(std::int64_t x, std::int64_t y, std::int64_t z, std::int64_t id) {
        if (!in_member_ || !valid_cell(x, y, z) || id < 0 || id > 255) return true;
        ++member_entries_;
        if (!count_) return true;
        ++total_;
        ++*count_;
        if (!keep_) return true;
        if (total_ > cap_) {
            too_many_ = true;
            return false;
        }
        list_->push_back({static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(id)});
        return true;
    }

    void reset() {
        dims_.clear();
        counts_.clear();
        lasts_.clear();
        list_ = nullptr;
        count_ = nullptr;
        total_ = 0;
        too_many_ = false;
        in_member_ = false;
        members_ = FNV_BASIS;
    }
    bool too_many() const { return too_many_; }
    std::size_t total() const { return total_; }
    std::vector<DimensionEdits> take_dims() { return keep_ ? std::move(dims_) : std::vector<DimensionEdits>{}; }
    // The member that holds each dimension's last value, dimension by dimension.
    const std::vector<std::size_t>& lasts() const { return lasts_; }
    // The sum of the members read so far: which member named which dimension by which name, and
    // how many entries each held.
    std::uint64_t members() {
        end_member();
        return members_;
    }

private:
    static constexpr std::uint64_t FNV_BASIS = 0xcbf29ce484222325ull;

    static std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
        h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
        return h * 0x100000001b3ull;
    }
    static std::uint64_t name_hash(std::string_view name) {
        std::uint64_t h = FNV_BASIS;
        for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
        return h ^ name.size();
    }
    void end_member() {
        if (!in_member_) return;
        members_ = mix(members_, mix(member_sum_, member_entries_));
        in_member_ = false;
    }

    bool keep_;
    std::size_t cap_;
    const std::vector<std::size_t>* finals_;
    std::vector<DimensionEdits> dims_;
    std::vector<std::size_t> counts_;
    std::vector<std::size_t> lasts_;
    std::vector<BlockEdit>* list_ = nullptr;
    std::size_t* count_ = nullptr;
    std::size_t total_ = 0;
    bool too_many_ = false;
    bool in_member_ = false;
    std::uint64_t member_sum_ = 0;
    std::size_t member_entries_ = 0;
    std::uint64_t members_ = FNV_BASIS;
};

// An open file read a block at a time, handed out a character at a time or as a window of the
// bytes ahead. Reading more than `cap` bytes (a file that grows while it is read), failing to read
// or being told to stop ends the characters.
class Chars {
public:
    // The widest window a reader asks for is an entry of the game's own form with what follows it.
    static constexpr std::size_t MIN_BLOCK = 64;

    Chars(int fd, std::size_t cap, const std::atomic<bool>* stop = nullptr)
        : fd_(fd), cap_(cap), stop_(stop), buf_(std::max(g_block.load(std::memory_order_relaxed), MIN_BLOCK)) {
        watch_ = stop_ && ::fstat(fd_, &opened_) == 0;
    }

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
    // The bytes held ahead, however few: empty only at the end.
    std::string_view ahead() {
        if (at_ == end_ && !more()) return {};
        return {buf_.data() + at_, end_ - at_};
    }
    void advance(std::size_t n) { at_ += n; }
    bool failed() const { return error_ != 0 || over_cap_ || stopped_; }
    bool over_cap() const { return over_cap_; }
    int error() const { return error_; }
    bool stopped() const { return stopped_; }

private:
    // Reads more behind what is held, which moves to the front first; false at the end. A count
    // (one told when to stop) ends too once its file is gone (deleted, or replaced by another under
    // its name) or has changed: it no longer says anything of the world.
    bool more() {
        if (done_) return false;
        if (at_ > 0) {
            std::memmove(buf_.data(), buf_.data() + at_, end_ - at_);
            end_ -= at_;
            at_ = 0;
        }
        long n;
        do {
            if (stop_ && (stop_->load(std::memory_order_relaxed) || (watch_ && gone_or_changed()))) {
                stopped_ = done_ = true;
                return false;
            }
            n = disk().read(fd_, buf_.data() + end_, buf_.size() - end_);
        } while (n == -EINTR);
        if (n <= 0) {
            if (n < 0) error_ = static_cast<int>(-n);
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

    // Whether the open file has no name left in any folder, or was written, touched or cut since
    // it was opened.
    bool gone_or_changed() const {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) return false;
        return st.st_nlink == 0 || st.st_size != opened_.st_size || st.st_mtim.tv_sec != opened_.st_mtim.tv_sec ||
               st.st_mtim.tv_nsec != opened_.st_mtim.tv_nsec || st.st_ctim.tv_sec != opened_.st_ctim.tv_sec ||
               st.st_ctim.tv_nsec != opened_.st_ctim.tv_nsec;
    }

    int fd_;
    std::size_t cap_;
    const std::atomic<bool>* stop_;
    struct stat opened_ {};  // what the file was when opened, for a count to watch
    bool watch_ = false;
    std::vector<char> buf_;
    std::size_t at_ = 0, end_ = 0, total_ = 0;
    bool done_ = false, over_cap_ = false, stopped_ = false;
    int error_ = 0;
};

// The edits file exactly as the game writes it, read in one pass: names of plain printable ASCII
// of at most MAX_DIMENSION_NAME bytes, entries of four integers of at most twelve digits, ", " and
// ": " between the parts, nothing before or after. Any other text (white space of another kind,
// escapes, a name given twice, more than MAX_DIMENSIONS names, fractions, ...) fails, and the
// reader of any form decides; for the game's own form both give the same lists. More entries than
// the cap fail too, with the cells' `too_many` set.
class OwnEditsForm {
public:
    OwnEditsForm(Chars& in, Cells& cells) : in_(in), cells_(cells) {}

    bool read() {
        if (!literal("{")) return false;
        if (!literal("}")) {
            do {
                std::string name;
                if (cells_.dimensions() >= static_cast<std::size_t>(MAX_DIMENSIONS) || !plain_name(name) || !literal(": [") ||
                    cells_.named(name))
                    return false;
                cells_.dimension(std::move(name), member_++);
                if (!entries()) return false;
            } while (literal(", "));
            if (!literal("}")) return false;
        }
        return !broken_ && in_.peek() == -1 && !in_.failed();
    }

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
            if (c < 0x20 || c > 0x7e || c == '\\' || name.size() == MAX_DIMENSION_NAME) return false;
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
    bool entries() {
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
            if (!cells_.take(v[0], v[1], v[2], v[3])) return false;
            const bool last = text(p, end, "]");
            if (!last && !text(p, end, ", ")) return false;
            in_.advance(static_cast<std::size_t>(p - w.data()));
            if (last) return true;
        }
    }

    Chars& in_;
    Cells& cells_;
    std::size_t member_ = 0;
    bool broken_ = false;
};

// The edits file in any JSON form, checked as the decoder checks it (what it refuses, this refuses)
// as it is read, and what the whole decoded file gives taken into the cells: dimensions in the
// order of their names' first appearance, a name given twice holding its last value, and in each
// list the entries of four integers. Nothing of the text is kept but the names of the dimensions
// while they are at most MAX_DIMENSION_NAME bytes, a stack of MAX_JSON_DEPTH places and the few
// hundred leading digits of a number, so hostile text of any length takes no memory: a run of
// blanks or brackets, a string or a number that never ends.
class AnyEditsForm {
public:
    AnyEditsForm(Chars& in, Cells& cells) : in_(in), cells_(cells) {}

    // Nothing when the text is an object and was read whole, else what is wrong with it.
    const char* read() {
        static constexpr const char* DAMAGED = "not valid JSON";
        // A byte order mark at the start is passed over, as the decoder does.
        if (in_.peek() == 0xef && !bytes("\xef\xbb\xbf")) return DAMAGED;
        bool top_object = false;
        for (;;) {
            // A value.
            skip_blanks();
            const int c = in_.peek();
            if (c == '{' || c == '[') {
                if (depth_ == MAX_JSON_DEPTH) return "nested too deeply";
                if (depth_ == 0) top_object = c == '{';
                in_.skip();
                open(c == '[');
                skip_blanks();
                if (in_.peek() == (c == '{' ? '}' : ']')) {
                    in_.skip();
                    close();
                } else {
                    if (c == '{' && !member_name()) return DAMAGED;
                    continue;  // the first value inside
                }
            } else if (!scalar()) {
                return DAMAGED;
            }
            // What follows a value: closing brackets, then a comma before the next value or the end.
            for (;;) {
                skip_blanks();
                if (depth_ == 0) {
                    // The decoder takes a NUL byte for the end of the text: nothing after one is read.
                    if (in_.peek() != -1 && in_.peek() != 0) return DAMAGED;
                    return top_object ? nullptr : "not a JSON object";
                }
                const bool object = objects_[static_cast<std::size_t>(depth_ - 1)];
                const int d = in_.peek();
                if (d == (object ? '}' : ']')) {
                    in_.skip();
                    close();
                    if (cells_.too_many()) return DAMAGED;
                    continue;
                }
                if (d != ',') return DAMAGED;
                in_.skip();
                if (object) {
                    skip_blanks();
                    if (!member_name()) return DAMAGED;
                }
                break;
            }
        }
    }

private:
    static bool blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

    void skip_blanks() {
        for (;;) {
            const std::string_view v = in_.ahead();
            std::size_t i = 0;
            while (i < v.size() && blank(v[i])) ++i;
            in_.advance(i);
            if (i < v.size() || v.empty()) return;
        }
    }

    bool bytes(std::string_view s) {
        const std::string_view w = in_.window(s.size());
        if (w.substr(0, s.size()) != s) return false;
        in_.advance(s.size());
        return true;
    }

    // A member's name and the colon after it. The names of the top object are kept (those that
    // are not too long), every other is only checked.
    bool member_name() {
        if (in_.peek() != '"') return false;
        in_.skip();
        if (depth_ != 1) {
            if (!string(nullptr)) return false;
        } else {
            name_.clear();
            name_too_long_ = false;
            if (!string(&name_)) return false;
            filling_ = !name_too_long_ && cells_.dimension(std::move(name_), member_);
            ++member_;
        }
        skip_blanks();
        if (in_.peek() != ':') return false;
        in_.skip();
        return true;
    }

    // A value that is no list or object.
    bool scalar() {
        const int c = in_.peek();
        if (c == '"') {
            in_.skip();
            if (!string(nullptr)) return false;
            value(std::nullopt);
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::optional<std::int64_t> v;
            if (!number(v)) return false;
            value(v);
            return true;
        }
        if (!bytes(c == 't' ? "true" : c == 'f' ? "false" : "null")) return false;
        value(std::nullopt);
        return true;
    }

    // ---- strings

    // Adds `s` to the name being kept, or marks it too long.
    void keep(std::string* out, std::string_view s) {
        if (!out || name_too_long_) return;
        if (out->size() + s.size() > MAX_DIMENSION_NAME) {
            name_too_long_ = true;
            return;
        }
        out->append(s);
    }

    // The rest of a string after its opening quote, to and past the closing one: no raw control
    // characters, escapes of JSON only (a \u of a surrogate in a pair), well-formed UTF-8. Its text,
    // escapes decoded, goes to `out` when given.
    bool string(std::string* out) {
        for (;;) {
            const std::string_view v = in_.ahead();
            if (v.empty()) return false;
            std::size_t i = 0;
            while (i < v.size()) {
                const auto b = static_cast<unsigned char>(v[i]);
                if (b < 0x20 || b == '"' || b == '\\' || b >= 0x80) break;
                ++i;
            }
            keep(out, v.substr(0, i));
            in_.advance(i);
            if (i == v.size()) continue;
            const auto b = static_cast<unsigned char>(v[i]);
            if (b == '"') {
                in_.skip();
                return true;
            }
            if (b < 0x20) return false;
            if (!(b == '\\' ? escape(out) : utf8(out))) return false;
        }
    }

    // One character of two to four bytes of UTF-8, in the ranges the decoder takes.
    bool utf8(std::string* out) {
        const std::string_view w = in_.window(4);
        const auto at = [&](std::size_t k) { return k < w.size() ? static_cast<unsigned char>(w[k]) : 0u; };
        const unsigned b0 = at(0);
        std::size_t n = 0;
        unsigned lo = 0x80, hi = 0xbf;  // the range of the second byte
        if (b0 >= 0xc2 && b0 <= 0xdf) n = 2;
        else if (b0 == 0xe0) n = 3, lo = 0xa0;
        else if ((b0 >= 0xe1 && b0 <= 0xec) || b0 == 0xee || b0 == 0xef) n = 3;
        else if (b0 == 0xed) n = 3, hi = 0x9f;
        else if (b0 == 0xf0) n = 4, lo = 0x90;
        else if (b0 >= 0xf1 && b0 <= 0xf3) n = 4;
        else if (b0 == 0xf4) n = 4, hi = 0x8f;
        else return false;
        if (at(1) < lo || at(1) > hi) return false;
        for (std::size_t k = 2; k < n; ++k)
            if (at(k) < 0x80 || at(k) > 0xbf) return false;
        keep(out, w.substr(0, n));
        in_.advance(n);
        return true;
    }

    static int hex4(std::string_view s) {
        int v = 0;
        for (char c : s) {
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else return -1;
        }
        return v;
    }

    bool escape(std::string* out) {
        const std::string_view w = in_.window(12);
        if (w.size() < 2) return false;
        char plain = 0;
        switch (w[1]) {
            case '"': plain = '"'; break;
            case '\\': plain = '\\'; break;
            case '/': plain = '/'; break;
            case 'b': plain = '\b'; break;
            case 'f': plain = '\f'; break;
            case 'n': plain = '\n'; break;
            case 'r': plain = '\r'; break;
            case 't': plain = '\t'; break;
            case 'u': break;
            default: return false;
        }
        if (plain) {
            keep(out, std::string_view(&plain, 1));
            in_.advance(2);
            return true;
        }
        if (w.size() < 6) return false;
        int cp = hex4(w.substr(2, 4));
        std::size_t used = 6;
        if (cp < 0 || (cp >= 0xdc00 && cp <= 0xdfff)) return false;
        if (cp >= 0xd800 && cp <= 0xdbff) {
            if (w.size() < 12 || w[6] != '\\' || w[7] != 'u') return false;
            const int low = hex4(w.substr(8, 4));
            if (low < 0xdc00 || low > 0xdfff) return false;
            cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
            used = 12;
        }
        char u[4];
        std::size_t n;
        if (cp < 0x80) {
            u[0] = static_cast<char>(cp), n = 1;
        } else if (cp < 0x800) {
            u[0] = static_cast<char>(0xc0 | (cp >> 6)), u[1] = static_cast<char>(0x80 | (cp & 0x3f)), n = 2;
        } else if (cp < 0x10000) {
            u[0] = static_cast<char>(0xe0 | (cp >> 12)), u[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
            u[2] = static_cast<char>(0x80 | (cp & 0x3f)), n = 3;
        } else {
            u[0] = static_cast<char>(0xf0 | (cp >> 18)), u[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
            u[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3f)), u[3] = static_cast<char>(0x80 | (cp & 0x3f)), n = 4;
        }
        keep(out, std::string_view(u, n));
        in_.advance(used);
        return true;
    }

    // ---- numbers

    // A run of digits (possibly none), handed to `each` a piece at a time; its length.
    template <typename Each>
    std::int64_t digits(Each&& each) {
        std::int64_t count = 0;
        for (;;) {
            const std::string_view v = in_.ahead();
            std::size_t i = 0;
            while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
            each(v.substr(0, i));
            in_.advance(i);
            count += static_cast<std::int64_t>(i);
            if (i < v.size() || v.empty()) return count;
        }
    }

    void significant(std::string_view d) {
        if (d.empty()) return;
        const std::size_t room = SIGNIFICANT - std::min<std::size_t>(sig_count_, SIGNIFICANT);
        std::memcpy(sig_.data() + std::min<std::size_t>(sig_count_, SIGNIFICANT), d.data(), std::min(room, d.size()));
        sig_count_ += d.size();
    }

    // A number in JSON's grammar. `v` gets its value when it is an integer of at most 18 digits:
    // every longer one is out of the range of any entry's value. False for text that is no number,
    // and for a number too large for a double, which the decoder refuses as well.
    bool number(std::optional<std::int64_t>& v) {
        sig_count_ = 0;
        const bool minus = in_.peek() == '-';
        if (minus) in_.skip();
        std::int64_t whole_digits = 0, leading_zeros = 0, exponent = 0;
        const int first = in_.peek();
        if (first == '0') {
            in_.skip();
        } else if (first >= '1' && first <= '9') {
            whole_digits = digits([&](std::string_view d) { significant(d); });
        } else {
            return false;
        }
        const bool fraction = in_.peek() == '.';
        if (fraction) {
            in_.skip();
            const std::int64_t n = digits([&](std::string_view d) {
                if (sig_count_ == 0) {
                    const std::size_t zeros = std::min(d.find_first_not_of('0'), d.size());
                    leading_zeros += static_cast<std::int64_t>(zeros);
                    d.remove_prefix(zeros);
                }
                if (!d.empty()) significant(d);
            });
            if (n == 0) return false;
        }
        const bool scaled = in_.peek() == 'e' || in_.peek() == 'E';
        if (scaled) {
            in_.skip();
            const bool negative = in_.peek() == '-';
            if (negative || in_.peek() == '+') in_.skip();
            const std::int64_t n = digits([&](std::string_view d) {
                for (char c : d) exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), std::int64_t{1} << 50);
            });
            if (n == 0) return false;
            if (negative) exponent = -exponent;
        }
        if (sig_count_ > 0 && !finite(whole_digits > 0 ? whole_digits - 1 + exponent : exponent - leading_zeros - 1)) return false;
        v.reset();
        if (!fraction && !scaled && whole_digits <= 18) {
            std::int64_t x = 0;
            for (std::int64_t i = 0; i < whole_digits; ++i) x = 10 * x + (sig_[static_cast<std::size_t>(i)] - '0');
            v = minus ? -x : x;
        }
        return true;
    }

    // Whether the significant digits held, the first of them at the power `power` of ten, make a
    // finite double. The largest one is below 10^309, and whether a number from 10^308 on rounds to
    // it is decided by its first 309 digits: the least number that does not has no more.
    bool finite(std::int64_t power) const {
        if (power < 308) return true;
        if (power > 308) return false;
        char text[SIGNIFICANT + 8];
        const std::size_t n = std::min<std::size_t>(sig_count_, SIGNIFICANT);
        std::size_t len = 0;
        text[len++] = sig_[0];
        if (n > 1) {
            text[len++] = '.';
            std::memcpy(text + len, sig_.data() + 1, n - 1);
            len += n - 1;
        }
        std::memcpy(text + len, "e308", 4);
        len += 4;
        double d = 0;
        return std::from_chars(text, text + len, d).ec == std::errc();
    }

    // ---- what the values mean
    //
    // Depth 1: the top object's members; 2: the entries of a dimension's list; 3: one entry's values.

    void open(bool array) {
        if (depth_ == 1) in_list_ = array && filling_;
        if (depth_ == 2 && in_list_) {
            in_entry_ = array;
            count_ = 0;
            entry_ok_ = array;
        }
        if (depth_ == 3 && in_entry_) {  // a nested value is no coordinate
            entry_ok_ = false;
            ++count_;
        }
        objects_[static_cast<std::size_t>(depth_)] = !array;
        ++depth_;
    }

    void close() {
        --depth_;
        if (depth_ == 2 && in_entry_) {
            in_entry_ = false;
            if (entry_ok_ && count_ == 4) cells_.take(xyzi_[0], xyzi_[1], xyzi_[2], xyzi_[3]);
        }
        if (depth_ == 1) in_list_ = false;
    }

    void value(std::optional<std::int64_t> v) {
        if (depth_ == 3 && in_entry_) {
            if (!v || count_ >= 4) entry_ok_ = false;
            else xyzi_[count_] = *v;
            ++count_;
        }
    }

    static constexpr std::size_t SIGNIFICANT = 320;

    Chars& in_;
    Cells& cells_;
    int depth_ = 0;
    std::size_t member_ = 0;  // members of the top object so far
    std::array<bool, MAX_JSON_DEPTH> objects_{};  // whether each open value is an object
    std::string name_;
    bool name_too_long_ = false;
    std::array<char, SIGNIFICANT> sig_{};
    std::size_t sig_count_ = 0;
    bool filling_ = false;  // whether the value being read is that of a dimension kept
    bool in_list_ = false;
    bool in_entry_ = false;
    bool entry_ok_ = false;
    std::size_t count_ = 0;
    std::array<std::int64_t, 4> xyzi_{};
};

std::string error_text(int err) { return std::error_code(err, std::generic_category()).message(); }

FileStamp stamp_of(const struct stat& st) {
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                     static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

std::optional<FileStamp> stamp_of(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return stamp_of(st);
}

// The stamp of the open file once the clock that stamps file times has moved past its last change,
// or `stop` is set (see count_edits_file); none when there is none.
std::optional<FileStamp> settled_stamp(int fd, const std::atomic<bool>* stop) {
    for (;;) {
        const std::optional<FileStamp> stamp = stamp_of(fd);
        if (!stamp || file_clock_past(disk().file_clock(), stamp->changed_ns) || (stop && stop->load(std::memory_order_relaxed)))
            return stamp;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// How one pass over the open file ended.
struct Pass {
    bool stopped = false;
    bool too_many = false;   // keeping: more entries than the cap
    bool over_cap = false;   // more bytes than the file's cap
    std::string error;       // reading failed, in the system's words
    const char* problem = nullptr;  // the text is damaged: why
    bool own_form = false;   // read whole in the game's own form

    bool whole() const { return !stopped && !too_many && !over_cap && error.empty() && !problem; }
};

Pass ended(const Chars& chars, const Cells& cells) {
    Pass p;
    p.stopped = chars.stopped();
    p.too_many = cells.too_many();
    p.over_cap = chars.over_cap();
    if (chars.error() != 0) p.error = error_text(chars.error());
    return p;
}

// Reads the open file from its start into `cells`: in the game's own form when `try_own` and the
// text is in it, else (from the start again, the cells emptied) in any form.
Pass read_pass(int fd, Cells& cells, bool try_own, const std::atomic<bool>* stop) {
    const std::size_t cap = edits_file_cap();
    if (try_own) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return {.error = error_text(errno)};
        Chars chars(fd, cap, stop);
        const bool whole = OwnEditsForm(chars, cells).read();
        Pass p = ended(chars, cells);
        if (!p.whole()) return p;  // as much so in any form
        if (whole) {
            p.own_form = true;
            return p;
        }
        cells.reset();
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) return {.error = error_text(errno)};
    Chars chars(fd, cap, stop);
    const char* problem = AnyEditsForm(chars, cells).read();
    Pass p = ended(chars, cells);
    if (p.whole()) p.problem = problem;
    return p;
}

std::string too_many_text(std::size_t cap) { return "more than " + std::to_string(cap) + " edited cells"; }
std::string over_cap_text() { return "larger than " + files::size_text(edits_file_cap()); }

EditsCount count_open(int fd, const std::optional<FileStamp>& stamp, const std::atomic<bool>* stop) {
    const std::size_t cap = saved_cells_cap();
    Cells cells(false, cap);
    const Pass p = read_pass(fd, cells, true, stop);
    EditsCount out;
    out.stamp = stamp;
    out.stopped = p.stopped;
    if (p.stopped) return out;
    out.status = files::ReadStatus::unreadable;
    if (p.over_cap) {
        out.too_large = true;
        out.problem = over_cap_text();
    } else if (!p.error.empty()) {
        out.problem = p.error;
        out.failed = true;
    } else if (p.problem) {
        out.problem = p.problem;
    } else if (cells.total() > cap) {
        out.too_large = true;
        out.cells = cells.total();
        out.problem = too_many_text(cap);
    } else {
        out.status = files::ReadStatus::ok;
        out.cells = cells.total();
        out.own_form = p.own_form;
        out.finals = cells.lasts();
        out.members = cells.members();
    }
    return out;
}

// The value of one reading limit, lowered by LoweredEditsLimit.
std::atomic<std::size_t>& limit(EditsLimit which) {
    switch (which) {
        case EditsLimit::cells: return g_cells_cap;
        case EditsLimit::file_bytes: return g_file_cap;
        case EditsLimit::block: break;
    }
    return g_block;
}

}  // namespace

std::size_t saved_cells_cap() { return g_cells_cap.load(std::memory_order_relaxed); }

std::size_t edits_file_cap() { return g_file_cap.load(std::memory_order_relaxed); }

bool edits_need_count(std::uintmax_t bytes) { return bytes > MIN_EDIT_ENTRY_TEXT * saved_cells_cap(); }

bool file_clock_past(std::int64_t now, std::int64_t changed) {
    constexpr std::int64_t SECOND = 1'000'000'000;
    // A time without a fraction is kept by a file system of whole seconds, whose clock moves a
    // second at a time (two, for some). A time more than a second ahead of the clock, which was
    // set back since, is the stamp of no change to come.
    const std::int64_t tick = changed % SECOND == 0 ? 2 * SECOND : 0;
    return now > changed + tick || changed > now + SECOND;
}

std::optional<FileStamp> file_stamp(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return stamp_of(st);
}

std::optional<FileStamp> file_stamp_at(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return stamp_of(st);
}

LoweredEditsLimit::LoweredEditsLimit(EditsLimit which, std::size_t value)
    : which_(which), before_(limit(which).exchange(value)) {}

LoweredEditsLimit::~LoweredEditsLimit() { limit(which_).store(before_); }

EditsCount count_edits_file(const fs::path& path, const std::atomic<bool>* stop) {
    files::OpenFile file = files::open_capped(path, edits_file_cap());
    if (file.status() != files::ReadStatus::ok) {
        EditsCount out;
        out.status = file.status();
        out.too_large = file.too_large();
        if (file.too_large()) out.problem = over_cap_text();
        return out;
    }
    return count_open(file.fd(), settled_stamp(file.fd(), stop), stop);
}

EditsRead read_edits_file(const fs::path& path, const EditsCount* counted) {
    files::OpenFile file = files::open_capped(path, edits_file_cap());
    if (file.status() != files::ReadStatus::ok) return {file.status(), {}, file.too_large(), 0, std::nullopt};
    const auto unreadable = [&](const std::string& why, bool too_large) {
        files::report_unreadable(path, why);
        return EditsRead{files::ReadStatus::unreadable, {}, too_large, 0, std::nullopt};
    };
    const std::size_t cap = saved_cells_cap();
    // A file that could hold more entries than the cap is counted before anything is kept, so
    // that one past the cap costs no memory. A count of this very file, unchanged since, will do
    // when it says that the file loads: one that failed or found the text damaged says less than
    // a reading, and one that found it too large may be of another text under the same stamp (a
    // file rewritten in place where the clock is coarse), which only counting it again could tell:
    // the loading counts for itself instead. The count also tells the keeping which member holds
    // each dimension's last value, and what the members hold: a keeping that finds other members
    // read another text than the one counted (a file rewritten in place where the clock is coarse
    // keeps its stamp), so the file is counted again, and read again, guided by that count. Should
    // the text change once more under the reading, it is kept as any file too small to count: the
    // lists as they come, the cap kept all the way.
    const std::optional<FileStamp> stamp = stamp_of(file.fd());
    std::optional<EditsCount> own_count;
    const EditsCount* guide = nullptr;
    if (edits_need_count(file.size())) {
        const bool loads = counted && !counted->stopped && !counted->failed && counted->status == files::ReadStatus::ok;
        if (loads && stamp && counted->stamp == stamp)
            guide = counted;
        else
            guide = &own_count.emplace(count_open(file.fd(), stamp, nullptr));
    }
    for (int counts = own_count ? 1 : 0;; ++counts) {
        if (guide && guide->status != files::ReadStatus::ok) return unreadable(guide->problem, guide->too_large);
        Cells cells(true, cap, guide ? &guide->finals : nullptr);
        const Pass p = read_pass(file.fd(), cells, !guide || guide->own_form, nullptr);
        if (p.over_cap) return unreadable(over_cap_text(), true);
        if (!p.error.empty()) return unreadable(p.error, false);
        const bool as_counted = !guide || (!p.too_many && !p.problem && cells.members() == guide->members);
        if (as_counted) {
            if (p.too_many) return unreadable(too_many_text(cap), true);
            if (p.problem) return unreadable(p.problem, false);
            return {files::ReadStatus::ok, cells.take_dims(), false, cells.total(), stamp};
        }
        guide = counts < 2 ? &own_count.emplace(count_open(file.fd(), stamp_of(file.fd()), nullptr)) : nullptr;
    }
}

}  // namespace tv::save
