/*
 * Checks the synthesized sound clips and their WAV encoding. clips() synthesizes the full set
 * once. Tests check the names the game needs, each clip's length against bounds by name or prefix,
 * peak and RMS loudness, and that the looping rain clip joins end to start without a jump.
 * parse_wav is a separate strict reader, used to show that encode_wav round trips and that
 * make_sounds writes one matching file per clip, identically on two runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "art/sound_synth.hpp"
#include "tool_runner.hpp"

namespace tv {
namespace {

const std::vector<art::Clip>& clips() {
    // Synthesized once and shared by every test.
    static const std::vector<art::Clip> c = art::synthesize_clips();
    return c;
}

struct Wav {
    // Stay zero until a fmt chunk fills them in.
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};

// Little-endian reads; the top byte is cast to unsigned before the 24-bit shift, so the shift
// cannot overflow a signed int.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24); }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// A strict reader of the RIFF/WAVE PCM layout: walks the chunks, needs "fmt " before "data".
std::optional<Wav> parse_wav(const std::vector<std::uint8_t>& b) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) return std::nullopt;
    // The RIFF size field counts everything after the first 8 bytes, so a truncated or padded file
    // is rejected.
    if (le32(b.data() + 4) != b.size() - 8) return std::nullopt;
    Wav w;
    bool have_fmt = false;
    std::size_t pos = 12;
    // Each chunk starts with an 8-byte header: a 4-byte id, then a 4-byte body size.
    while (pos + 8 <= b.size()) {
        const std::uint32_t size = le32(b.data() + pos + 4);
        const std::uint8_t* body = b.data() + pos + 8;
        // A chunk claiming more bytes than remain rejects the file instead of reading past the
        // end.
        if (pos + 8 + size > b.size()) return std::nullopt;
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
            // Format code 1 is uncompressed PCM, and its fmt body needs at least 16 bytes.
            if (size < 16 || le16(body) != 1) return std::nullopt;
            w.channels = le16(body + 2);
            w.rate = static_cast<int>(le32(body + 4));
            // The byte rate must equal sample rate times block align (offset 12): mono 16-bit at
            // 22050 Hz needs 22050 × 2 = 44100.
            if (le32(body + 8) != static_cast<std::uint32_t>(w.rate * le16(body + 12))) return std::nullopt;
            w.bits = le16(body + 14);
            have_fmt = true;
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            // 16-bit samples only, so a data chunk before fmt or with an odd size fails.
            if (!have_fmt || w.bits != 16 || size % 2) return std::nullopt;
            for (std::uint32_t i = 0; i < size; i += 2) w.samples.push_back(static_cast<std::int16_t>(le16(body + i)));
            // Returns at the first data chunk; any chunks after it are never read.
            return w;
        }
        // A chunk of odd size is followed by one pad byte, skipped here.
        pos += 8 + size + (size & 1);
    }
    // Reaching the end without a data chunk is a failure.
    return std::nullopt;
}

// Allowed length in seconds, by clip name or name prefix.
std::pair<double, double> length_bounds(const std::string& name) {
    // rfind at position 0 is a starts-with test. Names matching no prefix must be in the fixed
    // map, where at() throws for an unknown one.
    if (name.rfind("dig_", 0) == 0) return {0.1, 0.4};
    if (name.rfind("step_", 0) == 0) return {0.05, 0.25};
    if (name.rfind("calm", 0) == 0) return {30.0, 60.0};
    static const std::map<std::string, std::pair<double, double>> fixed = {
        {"click", {0.003, 0.08}}, {"pop", {0.05, 0.4}},     {"bow", {0.2, 1.0}},      {"eat", {0.3, 1.0}},
        {"hurt", {0.1, 0.6}},     {"death", {0.4, 1.5}},    {"explode", {1.0, 2.5}},  {"fuse", {0.5, 4.0}},
        {"thunder", {3.0, 4.5}},  {"rain", {4.0, 8.0}},
    };
    return fixed.at(name);
}

TEST(SoundClips, EveryNameTheGameAsksForIsThere) {
    std::set<std::string> names;
    int calm = 0;
    for (const auto& c : clips()) {
        // insert reports false for a repeated name.
        EXPECT_TRUE(names.insert(c.name).second) << "duplicate " << c.name;
        if (c.name.rfind("calm", 0) == 0) ++calm;
    }
    for (const std::string m : {"wood", "grass", "sand", "gravel", "cloth", "glass", "stone"}) {
        EXPECT_TRUE(names.count("dig_" + m)) << m;
        EXPECT_TRUE(names.count("step_" + m)) << m;
    }
    for (const char* n : {"bow", "pop", "eat", "hurt", "death", "explode", "fuse", "click", "thunder", "rain"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_GE(calm, 2);
    // Seven materials times dig_ and step_ make 14 names; with the 10 single names and the calm
    // clips, any extra clip breaks the count.
    EXPECT_EQ(names.size(), 14u + 10u + calm);
}

TEST(SoundClips, LengthLoudnessAndNoClipping) {
    for (const auto& c : clips()) {
        SCOPED_TRACE(c.name);
        const double seconds = static_cast<double>(c.samples.size()) / art::SAMPLE_RATE;
        const auto [lo, hi] = length_bounds(c.name);
        EXPECT_GE(seconds, lo);
        EXPECT_LE(seconds, hi);
        int peak = 0;
        double energy = 0;
        for (std::int16_t s : c.samples) {
            peak = std::max(peak, std::abs(static_cast<int>(s)));
            energy += static_cast<double>(s) * s;
        }
        const double rms = std::sqrt(energy / static_cast<double>(c.samples.size()));
        EXPECT_GE(peak, 8000);   // clearly audible
        EXPECT_LT(peak, 32767);  // never at full scale
        EXPECT_GE(rms, 300.0);   // not a lone tick in silence
    }
}

TEST(SoundClips, RainLoopsWithoutAClick) {
    const auto it = std::find_if(clips().begin(), clips().end(), [](const art::Clip& c) { return c.name == "rain"; });
    ASSERT_NE(it, clips().end());
    EXPECT_TRUE(it->loops);
    const auto& s = it->samples;
    std::vector<int> steps;
    // Absolute differences between neighbouring samples; after sorting, the 99th-percentile entry
    // is a jump the clip itself commonly makes.
    for (std::size_t i = 1; i < s.size(); ++i) steps.push_back(std::abs(s[i] - s[i - 1]));
    std::sort(steps.begin(), steps.end());
    const int p99 = steps[steps.size() * 99 / 100];
    // Wrapping from the last sample back to the first must be no bigger than that typical jump.
    EXPECT_LE(std::abs(s.front() - s.back()), p99);
    // The loop keeps its loudness across the seam (no dip where the cross-fade runs).
    auto rms = [&](std::size_t from, std::size_t n) {
        double e = 0;
        for (std::size_t i = from; i < from + n; ++i) e += static_cast<double>(s[i]) * s[i];
        return std::sqrt(e / static_cast<double>(n));
    };
    // Quarter-second windows at the start, middle and end; each edge window's RMS must stay within
    // 25% of the middle's.
    const std::size_t quarter = art::SAMPLE_RATE / 4;
    const double middle = rms(s.size() / 2, quarter);
    EXPECT_NEAR(rms(0, quarter) / middle, 1.0, 0.25);
    EXPECT_NEAR(rms(s.size() - quarter, quarter) / middle, 1.0, 0.25);
}

TEST(SoundClips, WavEncodingRoundTrips) {
    // Includes both int16 extremes to check sign handling.
    const std::vector<std::int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321};
    // Mono 16-bit gives a 44-byte header plus two bytes per sample: 58 bytes for these seven.
    const auto bytes = art::encode_wav(samples, 22050);
    EXPECT_EQ(bytes.size(), 44u + 2 * samples.size());
    const auto w = parse_wav(bytes);
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->channels, 1);
    EXPECT_EQ(w->rate, 22050);
    EXPECT_EQ(w->bits, 16);
    EXPECT_EQ(w->samples, samples);
}

TEST(SoundClipsTool, WritesEveryClipTheSameWayEveryRun) {
    const auto a = testing::scratch_dir("sounds_a"), b = testing::scratch_dir("sounds_b");
    const auto ra = testing::run_tool("make_sounds", a), rb = testing::run_tool("make_sounds", b);
    ASSERT_EQ(ra.status, 0);
    ASSERT_EQ(rb.status, 0);
    std::set<std::string> files;
    // The audio directory must hold exactly one .wav per clip name and nothing else.
    for (const auto& e : std::filesystem::directory_iterator(a / "assets" / "audio")) files.insert(e.path().filename().string());
    std::set<std::string> expected;
    for (const auto& c : clips()) expected.insert(c.name + ".wav");
    EXPECT_EQ(files, expected);
    for (const auto& c : clips()) {
        SCOPED_TRACE(c.name);
        const auto bytes = testing::read_bytes(a / "assets" / "audio" / (c.name + ".wav"));
        EXPECT_EQ(bytes, testing::read_bytes(b / "assets" / "audio" / (c.name + ".wav")));
        const auto w = parse_wav(bytes);
        ASSERT_TRUE(w.has_value());
        EXPECT_EQ(w->channels, 1);
        EXPECT_EQ(w->rate, art::SAMPLE_RATE);
        EXPECT_EQ(w->bits, 16);
        // Decoded samples must equal the in-process synthesis exactly.
        EXPECT_EQ(w->samples, c.samples);
    }
    std::filesystem::remove_all(a);
    std::filesystem::remove_all(b);
}

}  // namespace
}  // namespace tv
