#pragma once
// LAN wire format: every message is a 4-byte big-endian body length followed by one JSON object
// in UTF-8 (the writer emits pure ASCII). This header holds the framing, the blocking socket
// reads and writes built on it, and the error type every network failure is reported with.

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tv::net {

using json = nlohmann::json;

inline constexpr std::uint16_t PORT = 25565;

// Largest body a server accepts from a peer. Peers only send small messages (states, edits,
// a host's mob list), so anything bigger is hostile or broken and ends that connection.
inline constexpr std::size_t MAX_PEER_FRAME = 1u << 20;
// Largest body a client accepts from the server after the welcome. Everything a relay sends then
// is small: states, single edits, mob lists, and a dimension's edit log in pieces.
inline constexpr std::size_t MAX_SERVER_FRAME = 1u << 20;
// Largest welcome a client accepts. It carries the overworld's edit log, which the relay keeps
// to the last write of at most Server's cell limit, well below this.
inline constexpr std::size_t MAX_WELCOME_FRAME = 32u << 20;
// Deepest nesting of arrays and objects we decode. Legitimate messages nest four levels at most;
// the limit keeps recursive copies and writes of a decoded value off the stack's edge.
inline constexpr int MAX_JSON_DEPTH = 32;

// A network failure with a human-readable text (shown after "Could not connect: " by the LAN
// menu). Socket errors carry the system's own text ("Connection refused"), time-outs "timed out".
class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A body that is not a JSON object we accept: too large, too deep, not UTF-8 JSON, or not an
// object. The stream cannot be trusted afterwards, so readers treat it as the end of it.
class FrameError : public NetError {
public:
    using NetError::NetError;
};

// Longest excerpt of a text that came from the network, or may quote it, that the game shows or
// prints (see excerpt()).
inline constexpr std::size_t MAX_EXCERPT = 120;

// At most `max` characters of `text`, for a status line or an error stream: every byte that is not
// printable ASCII becomes "?", and a cut text ends in "...". A peer's text never reaches the screen
// or stderr any other way.
std::string excerpt(std::string_view text, std::size_t max = MAX_EXCERPT);

// The JSON text of `obj` in pure ASCII (every non-ASCII character escaped). Invalid UTF-8 inside
// strings is replaced rather than thrown on.
std::string encode_body(const json& obj);

// The 4-byte header plus body for `obj`. Throws FrameError when the body does not fit 32 bits.
std::string encode_frame(const json& obj);

// The header bytes for a body of `n` bytes.
std::string encode_header(std::uint32_t n);
std::uint32_t decode_header(const unsigned char bytes[4]);

// Deepest array/object nesting in a JSON text, strings skipped; stops counting past `limit`.
int json_depth(std::string_view text, int limit = MAX_JSON_DEPTH + 1);

// Decodes one body: must be UTF-8 JSON holding an object, at most MAX_JSON_DEPTH deep.
// Throws FrameError otherwise, with the decoder's text: where and why it stopped, without the
// body it quotes, and never longer than MAX_EXCERPT.
json decode_body(std::string_view body);

// Read limits of a blocking socket read: `idle` bounds the wait for each piece of data,
// `deadline` the whole read. Both absent means wait for ever.
struct ReadTimeout {
    std::optional<std::chrono::milliseconds> idle;
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

// Writes the whole buffer to a connected socket, retrying partial writes. A peer that has gone
// away never raises SIGPIPE. Throws NetError on a socket error or a send time-out.
void write_all(int fd, std::string_view data);

// Frames `obj` and writes it in one complete write. Throws NetError.
void send_msg(int fd, const json& obj);

// Reads exactly `n` bytes; none when the peer closes first. Throws NetError on a socket error
// or when a time-out of `to` runs out ("timed out").
std::optional<std::string> recv_all(int fd, std::size_t n, const ReadTimeout& to = {});

// Reads one whole message: the header, then the body. None when the stream ends before the
// header or the body is complete. Throws NetError on socket errors and time-outs, FrameError
// when the announced length exceeds `max_body` or the body is not an acceptable JSON object.
std::optional<json> recv_msg(int fd, std::size_t max_body, const ReadTimeout& to = {});

// `v` rounded to `decimals` decimal places, ties resolved on the exact binary value, so that
// 2.675 (stored just below) becomes 2.67. Non-finite values come back unchanged.
double round_to(double v, int decimals);

}  // namespace tv::net
