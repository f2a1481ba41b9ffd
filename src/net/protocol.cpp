/*
 * Implements length-prefixed JSON framing: encode_frame writes a 4-byte big-endian length and an
 * ASCII JSON body, and recv_msg reverses it by reading exactly four header bytes, checking the
 * length against the caller's limit, then reading and decoding the body. decode_body checks
 * nesting with json_depth before parsing and turns decoder errors into short printable text
 * through decoder_text and excerpt. write_all retries partial sends; recv_all calls wait_readable
 * before each recv so a ReadTimeout can end the read. round_to rounds by printing fixed-point text
 * and parsing it back.
 */
#include "net/protocol.hpp"

#include "net/socket_util.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

namespace tv::net {

namespace {

#ifdef MSG_NOSIGNAL
// Passed on every send in write_all, so a peer that has gone away yields an error rather than
// SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;  // SO_NOSIGPIPE is set on the socket instead
#endif

// Size of recv_all's stack buffer, and so the most any single recv asks for.
constexpr std::size_t READ_CHUNK = 64 * 1024;

[[noreturn]] void throw_errno(int err) {
    // On a blocking socket these mean a socket time-out ran out, so they get the same "timed out"
    // text that callers compare against.
    if (err == EAGAIN || err == EWOULDBLOCK) throw NetError("timed out");
    throw NetError(sock::system_text(err));
}

// Waits until `fd` has data or the time-out of `to` runs out. Without limits it returns at once
// and the read blocks.
void wait_readable(int fd, const ReadTimeout& to) {
    if (!to.idle && !to.deadline) return;
    for (;;) {
        // Starts at the largest wait poll's int argument allows, then narrows it by each limit
        // present.
        auto wait = std::chrono::milliseconds(std::numeric_limits<int>::max());
        if (to.idle) wait = std::min(wait, *to.idle);
        if (to.deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*to.deadline - std::chrono::steady_clock::now());
            // A passed deadline clamps to 0, so poll returns at once and, with no data, reports a
            // time-out. With idle 500 ms and 30 ms left, the wait is 30 ms.
            wait = std::min(wait, std::max(left, std::chrono::milliseconds(0)));
        }
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(wait.count()));
        if (r > 0) return;  // data, end of stream or an error: the read tells which
        if (r == 0) throw NetError("timed out");
        // After EINTR the loop recomputes the time left, so a signal never lengthens the deadline.
        if (errno != EINTR) throw_errno(errno);
    }
}

}  // namespace

std::string encode_body(const json& obj) {
    return obj.dump(-1, ' ', true, json::error_handler_t::replace);
}

std::string encode_header(std::uint32_t n) {
    std::string h(4, '\0');
    // For n = 300 (0x12C) the bytes are 0, 0, 0x01, 0x2C.
    h[0] = static_cast<char>((n >> 24) & 0xff);
    h[1] = static_cast<char>((n >> 16) & 0xff);
    h[2] = static_cast<char>((n >> 8) & 0xff);
    h[3] = static_cast<char>(n & 0xff);
    return h;
}

std::uint32_t decode_header(const unsigned char b[4]) {
    // Each byte is widened to 32 bits before shifting, so b[0] << 24 cannot overflow a signed int.
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

std::string encode_frame(const json& obj) {
    std::string body = encode_body(obj);
    // Checked before narrowing, so the header never carries a truncated length.
    if (body.size() > std::numeric_limits<std::uint32_t>::max()) throw FrameError("message too large to send");
    std::string frame = encode_header(static_cast<std::uint32_t>(body.size()));
    frame += body;
    return frame;
}

int json_depth(std::string_view text, int limit) {
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    // Brackets inside strings are skipped, and an escaped quote does not end a string:
    // {"a":"]\"["} has depth 1.
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // Stops at `limit`: with the default of 33, any text deeper than 32 returns 33.
            if (deepest >= limit) return deepest;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::string excerpt(std::string_view text, std::size_t max) {
    const bool cut = text.size() > max;
    // With a 10-byte text and max 5, two bytes are kept plus "...", 5 in all; with max 2, only
    // "..", so the result never exceeds max.
    const std::size_t keep = cut ? (max > 3 ? max - 3 : 0) : text.size();
    std::string out;
    out.reserve(keep + 3);
    for (std::size_t i = 0; i < keep; ++i) {
        const char c = text[i];
        // char may be signed, so bytes of 0x80 and up are negative, fail the first test and become
        // '?'.
        out += c >= 0x20 && c < 0x7f ? c : '?';
    }
    if (cut) out.append("...", max > 3 ? 3 : max);
    return out;
}

namespace {

// Where and why the decoder stopped, in its own words but without its "[json.exception...]" tag,
// its "parse error at line 1, column 9: syntax error while parsing value - " preamble and its
// "; last read: '...'" tail, which quotes the body (the whole of a long string).
std::string decoder_text(std::string_view what, std::optional<std::size_t> byte) {
    if (what.substr(0, 1) == "[") {
        const std::size_t tag = what.find("] ");
        if (tag != std::string_view::npos) what.remove_prefix(tag + 2);
    }
    // The quoted tail is cut first so the ": " and " - " searches below cannot match text inside
    // the quoted body.
    if (const std::size_t quote = what.find("; last read:"); quote != std::string_view::npos) what = what.substr(0, quote);
    if (what.substr(0, 11) == "parse error") {
        if (const std::size_t colon = what.find(": "); colon != std::string_view::npos) what.remove_prefix(colon + 2);
        if (const std::size_t dash = what.find(" - "); dash != std::string_view::npos) what.remove_prefix(dash + 3);
    }
    std::string out = byte ? "at byte " + std::to_string(*byte) + ": " : std::string();
    out += what;
    return excerpt(out, 100);
}

}  // namespace

json decode_body(std::string_view body) {
    // Rejected before any value is built, since copies and writes of a decoded value recurse once
    // per level.
    if (json_depth(body) > MAX_JSON_DEPTH) throw FrameError("message nested too deeply");
    json value;
    try {
        value = json::parse(body.begin(), body.end());
    } catch (const json::parse_error& e) {
        throw FrameError(decoder_text(e.what(), e.byte));
    } catch (const json::exception& e) {
        throw FrameError(decoder_text(e.what(), std::nullopt));
    }
    // Valid JSON that is an array or a scalar is still refused.
    if (!value.is_object()) throw FrameError("message is not a JSON object");
    return value;
}

void write_all(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::send(fd, p, left, SEND_FLAGS);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno);
        }
        // A zero-byte send with data left is treated as closed, so the loop cannot spin.
        if (n == 0) throw NetError("connection closed");
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

void send_msg(int fd, const json& obj) { write_all(fd, encode_frame(obj)); }

std::optional<std::string> recv_all(int fd, std::size_t n, const ReadTimeout& to) {
    std::string out;
    // Reserving at most one chunk keeps a large announced length from allocating before its bytes
    // arrive.
    out.reserve(std::min(n, READ_CHUNK));
    char buf[READ_CHUNK];
    while (out.size() < n) {
        wait_readable(fd, to);
        std::size_t want = std::min(n - out.size(), sizeof buf);
        ssize_t r = ::recv(fd, buf, want, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw_errno(errno);
        }
        // Bytes already read are discarded when the peer closes mid-read.
        if (r == 0) return std::nullopt;
        out.append(buf, static_cast<std::size_t>(r));
    }
    return out;
}

std::optional<json> recv_msg(int fd, std::size_t max_body, const ReadTimeout& to) {
    auto header = recv_all(fd, 4, to);
    if (!header) return std::nullopt;
    std::uint32_t n = decode_header(reinterpret_cast<const unsigned char*>(header->data()));
    // The limit is checked before the body is read, so the buffer never grows past max_body.
    if (n > max_body) throw FrameError("message of " + std::to_string(n) + " bytes is over the limit");
    auto body = recv_all(fd, n, to);
    if (!body) return std::nullopt;
    return decode_body(*body);
}

double round_to(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    // Negative places become 0 and more than 17 become 17.
    decimals = std::clamp(decimals, 0, 17);
    // Fixed notation of the largest double needs 309 integer digits, a sign, a point and 17
    // decimals, 328 characters, which fit.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return v;
    double out = v;
    // Parses the rounded text back: 1.005 is stored just below, prints as "1.00" and returns 1.0.
    std::from_chars(buf, res.ptr, out);
    return out;
}

}  // namespace tv::net
