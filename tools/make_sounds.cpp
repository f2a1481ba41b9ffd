// Synthesises every sound clip and music track and saves them as WAV files in assets/audio under
// the root.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "art/sound_synth.hpp"
#include "tool_io.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // Made absolute and normalised so the messages below show the full folder.
    const fs::path dir = fs::absolute(tv::tools::root_dir(argc, argv) / "assets" / "audio").lexically_normal();
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Stops before anything is synthesised when the folder cannot be made.
    if (ec) {
        std::cerr << "cannot create " << dir.string() << ": " << ec.message() << "\n";
        return 1;
    }
    const auto clips = tv::art::synthesize_clips();
    for (const tv::art::Clip& clip : clips) {
        const fs::path file = dir / (clip.name + ".wav");
        // The first clip that cannot be written ends the run with 1; clips written before it stay.
        if (!tv::tools::write_file(file, tv::art::encode_wav(clip.samples, tv::art::SAMPLE_RATE))) {
            std::cerr << "cannot write " << file.string() << "\n";
            return 1;
        }
    }
    // Only reached once every clip is written.
    std::cout << "wrote " << clips.size() << " clips to " << dir.string() << "\n";
    return 0;
}
