#pragma once
// RIFF/WAVE reading: PCM 8, 16, 24 or 32 bit and 32-bit float, mono or stereo, turned into
// 16-bit samples.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace tv::platform {

struct WavData {
    int channels = 0;
    int sample_rate = 0;
    std::vector<std::int16_t> samples;  // interleaved
};

// nullopt for anything that is not a well-formed WAV file of a supported format.
std::optional<WavData> parse_wav(std::span<const std::uint8_t> bytes);
std::optional<WavData> load_wav(const std::filesystem::path& path);

}  // namespace tv::platform
