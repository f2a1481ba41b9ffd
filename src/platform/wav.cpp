/*
 * Parses a RIFF/WAVE buffer chunk by chunk, keeping the last fmt and data chunks seen. It then
 * checks the format and converts every sample to signed 16 bits. load_wav only reads the whole
 * file into memory and passes it to parse_wav.
 */
#include "platform/wav.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tv::platform {

namespace {
// These are little-endian reads. The top byte is widened to uint32 before its shift so it never
// lands in an int's sign bit.
std::uint32_t u32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

std::optional<WavData> parse_wav(std::span<const std::uint8_t> b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    int format = 0, channels = 0, rate = 0, bits = 0;
    bool have_fmt = false;
    const std::uint8_t* data = nullptr;
    std::size_t data_len = 0;
    std::size_t pos = 12;
    // Each chunk is an 8-byte header (4-byte id, 4-byte length) followed by its body. The loop
    // stops when no full header remains.
    while (pos + 8 <= b.size()) {
        const std::uint8_t* h = b.data() + pos;
        const std::size_t len = u32(h + 4);
        const std::size_t body = pos + 8;
        // Written as a subtraction so a huge length cannot overflow pos + len; body never exceeds
        // b.size() here.
        if (len > b.size() - body) {
            // A data chunk cut short keeps what is there; any other short chunk is an error.
            if (std::memcmp(h, "data", 4) != 0) return std::nullopt;
        }
        const std::size_t avail = std::min(len, b.size() - body);
        if (std::memcmp(h, "fmt ", 4) == 0) {
            if (avail < 16) return std::nullopt;
            format = u16(h + 8);
            channels = u16(h + 10);
            rate = static_cast<int>(u32(h + 12));
            // Within the fmt body, the format sits at offset 0, channels at 2, rate at 4 and bits
            // at 14; h points at the header, so each offset is 8 more.
            bits = u16(h + 22);
            // For WAVE_FORMAT_EXTENSIBLE, the first two bytes of the sub-format GUID, at body
            // offset 24, hold the actual format tag.
            if (format == 0xFFFE && avail >= 26) format = u16(h + 32);  // extensible: sub-format
            have_fmt = true;
        } else if (std::memcmp(h, "data", 4) == 0) {
            data = b.data() + body;
            data_len = avail;
        }
        // Bodies are padded to even length, so a 7-byte body advances pos by 8 past its header.
        pos = body + avail + (avail & 1);
    }
    if (!have_fmt || !data) return std::nullopt;
    if (channels < 1 || channels > 2 || rate <= 0 || rate > 384000) return std::nullopt;
    const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool flt = format == 3 && bits == 32;
    if (!pcm && !flt) return std::nullopt;
    const std::size_t bytes_per = static_cast<std::size_t>(bits / 8);
    const std::size_t frame = bytes_per * channels;
    // A trailing partial frame is dropped: 16-bit stereo (4-byte frames) with 10 data bytes gives
    // 2 frames, which is 4 samples.
    const std::size_t count = (data_len / frame) * channels;
    WavData out;
    out.channels = channels;
    out.sample_rate = rate;
    out.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + i * bytes_per;
        std::int16_t s = 0;
        if (flt) {
            float f;
            std::memcpy(&f, p, 4);
            if (!std::isfinite(f)) f = 0.0f;
            // NaN and infinities become 0, and other values are clamped to [-1, 1] and scaled. For
            // example, 0.5 gives 16383.5, which lround makes 16384.
            s = static_cast<std::int16_t>(std::lround(std::fmax(-1.0f, std::fmin(1.0f, f)) * 32767.0f));
        } else if (bits == 8) {
            // 8-bit WAV is unsigned with 128 as silence: 255 becomes 32512 and 0 becomes -32768.
            s = static_cast<std::int16_t>((static_cast<int>(p[0]) - 128) * 256);
        } else {
            // Little-endian signed; keep the top 16 bits.
            s = static_cast<std::int16_t>(u16(p + bytes_per - 2));
        }
        out.samples[i] = s;
    }
    return out;
}

std::optional<WavData> load_wav(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse_wav(bytes);
}

}  // namespace tv::platform
