#pragma once
// Shared pieces of the sky, weather, particle and sound tests: a headless App, a throw-away asset
// folder with WAV clips, and the volume options put back after each test.

#include "art/sound_synth.hpp"
#include "platform/app.hpp"
#include "platform/assets.hpp"
#include "render/particles.hpp"
#include "render/sound.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

namespace tv::fxtest {

// A fresh folder holding assets/audio, removed at the end.
class TempAssets {
public:
    TempAssets() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tv_fx_XXXXXX").string();
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        root_ = tmpl;
        std::filesystem::create_directories(audio_dir());
    }
    ~TempAssets() {
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path audio_dir() const { return root_ / "assets" / "audio"; }

    // A short valid clip named `name`.
    void add_wav(const std::string& name) {
        const std::vector<std::int16_t> samples(64, 1000);
        write(name + ".wav", art::encode_wav(samples, art::SAMPLE_RATE));
    }
    void add_wavs(std::initializer_list<const char*> names) {
        for (const char* n : names) add_wav(n);
    }
    void write(const std::string& file, const std::vector<std::uint8_t>& bytes) {
        std::ofstream out(audio_dir() / file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

private:
    std::filesystem::path root_;
};

// A headless App whose asset folder is a temp folder and whose sound follows `options`; the sound
// manager and the particle pool are let go and the sound handed back its defaults at the end.
class FxTest : public ::testing::Test {
protected:
    FxTest() : app(std::make_unique<platform::HeadlessBackend>(0.05)) {
        platform::set_asset_folder(assets.root());
        sound::set_options(&options);
    }
    ~FxTest() override {
        platform::set_asset_folder(previous_assets_);
        sound::shutdown();
        particles::shutdown();
        sound::set_options(nullptr);
    }

    platform::RecordingAudio& recording() { return static_cast<platform::HeadlessBackend&>(app.backend()).recording(); }
    const std::vector<platform::RecordingAudio::Record>& records() { return recording().records(); }

    std::filesystem::path previous_assets_ = platform::asset_folder();
    Options options;
    TempAssets assets;
    platform::App app;
};

}  // namespace tv::fxtest
