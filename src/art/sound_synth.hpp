#pragma once
// Synthesised sound clips of the game (block materials, effects, weather and calm music) and the
// WAV encoding they are saved in. All noise comes from seeded generators: every build writes the
// same bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace tv::art {

inline constexpr int SAMPLE_RATE = 22050;

struct Clip {
    std::string name;                   // the clip's name; the file is name + ".wav"
    std::vector<std::int16_t> samples;  // mono, SAMPLE_RATE per second
    bool loops = false;                 // made to repeat without a seam
};

// Every clip, in a fixed order: "dig_"/"step_" for each material, the effects, "rain" and the
// "calm" music tracks.
std::vector<Clip> synthesize_clips();

// The seven sound materials of the blocks.
const std::vector<std::string>& sound_materials();

// RIFF/WAVE file bytes: 16-bit PCM, mono, little-endian.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples, int sample_rate);

}  // namespace tv::art
