// Sound and music: block materials, the clip table, volumes from the options, random pitch, the
// music timer, and the module functions that stay silent without a manager.

#include "render/sound.hpp"

#include "blocks/block_registry.hpp"
#include "fx_fixture.hpp"
#include "world/random.hpp"

#include <optional>

namespace sound = tv::sound;
namespace platform = tv::platform;
using Record = platform::RecordingAudio::Record;

namespace {

// FxTest supplies the assets folder, the options and the recorded audio actions used below.
class SoundTest : public tv::fxtest::FxTest {
protected:
    // Each call runs init again, which reloads the clips; the block-sound test relies on this
    // after it rewrites the audio folder.
    sound::SoundManager* start() { return sound::init(assets.root()); }

    // Only the "play" actions are kept, dropping any other action the recording holds.
    std::vector<Record> plays() {
        std::vector<Record> out;
        for (const auto& r : records())
            if (r.action == "play") out.push_back(r);
        return out;
    }
};

}  // namespace

TEST(SoundMaterials, BlockIdsToMaterials) {
    const struct {
        int bid;
        const char* material;
    } cases[] = {
        {tv::PLANKS, "wood"},       {tv::LOG_OAK, "wood"},         {tv::LOG_SPRUCE, "wood"},  {tv::LOG_BIRCH, "wood"},
        {tv::CRAFTING_TABLE, "wood"}, {tv::GRASS, "grass"},        {tv::DIRT, "grass"},       {tv::MYCELIUM, "grass"},
        {tv::LEAVES_OAK, "grass"},  {tv::LEAVES_SPRUCE, "grass"},  {tv::LEAVES_BIRCH, "grass"}, {tv::SOUL_SOIL, "grass"},
        {tv::SAND, "sand"},         {tv::SANDSTONE, "sand"},       {tv::SOUL_SAND, "sand"},   {tv::GRAVEL, "gravel"},
        {tv::WOOL, "cloth"},        {tv::BED, "cloth"},            {tv::SNOW_LAYER, "cloth"}, {tv::GLASS, "glass"},
        {tv::ICE, "glass"},         {tv::STONE, "stone"},          {tv::COBBLESTONE, "stone"}, {tv::FARMLAND, "stone"},
        {tv::DOOR_CLOSED, "stone"}, {tv::AIR, "stone"},            {-1, "stone"},             {4096, "stone"},
    };
    // Wood, grass, sand, gravel, cloth and glass go by block. Every other id, including AIR and
    // the out-of-range -1 and 4096, falls to stone.
    for (const auto& c : cases) EXPECT_STREQ(sound::material_of(c.bid), c.material) << c.bid;
}

TEST(SoundBeforeInit, EverythingIsSilentAndDrawsNothing) {
    sound::shutdown();
    ASSERT_EQ(sound::manager(), nullptr);
    // Reseeding to 11 and drawing again must give the same number, so the silent calls never drew
    // from the shared generator.
    tv::rng::seed(11);
    sound::play("click", 0.6);
    sound::play_block(tv::STONE, "dig", 0.8);
    sound::music_tick(1000.0);
    const double next = tv::rng::random();
    tv::rng::seed(11);
    EXPECT_EQ(next, tv::rng::random());
    // Without an App to play through and no audio given, there is no manager.
    EXPECT_EQ(sound::init("."), nullptr);
    EXPECT_EQ(sound::manager(), nullptr);
}

// Clips load only from regular files that end in lowercase .wav and decode, named by their stem.
// The broken header, the text file, loud.WAV and the folder named folder.wav are all skipped.
TEST_F(SoundTest, LoadsEveryWavFileOfTheAudioFolder) {
    assets.add_wavs({"dig_stone", "calm1", "click"});
    assets.write("broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    assets.write("notes.txt", {'h', 'i'});
    assets.add_wav("loud");
    std::filesystem::rename(assets.audio_dir() / "loud.wav", assets.audio_dir() / "loud.WAV");
    std::filesystem::create_directories(assets.audio_dir() / "folder.wav");
    auto* m = start();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(sound::manager(), m);
    std::set<std::string> names;
    // Every clip loads stopped and not looping, and loading records no audio action.
    for (const auto& [name, clip] : m->clips) {
        names.insert(name);
        EXPECT_FALSE(clip->loop());
        EXPECT_FALSE(clip->playing());
    }
    EXPECT_EQ(names, (std::set<std::string>{"calm1", "click", "dig_stone"}));
    EXPECT_TRUE(records().empty());
}

// With no assets folder at all, init still gives a manager, but one with no clips. All calls stay
// silent, even 400 s of music ticks, long enough for the timer to run out.
TEST_F(SoundTest, WithoutAnAudioFolderEverythingIsSilent) {
    std::filesystem::remove_all(assets.root() / "assets");
    auto* m = start();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->clips.empty());
    sound::play("click", 0.6);
    sound::play_block(tv::GLASS, "dig", 0.8);
    for (int i = 0; i < 400; ++i) sound::music_tick(1.0);
    EXPECT_TRUE(records().empty());
}

TEST_F(SoundTest, EffectVolumeFollowsTheSoundOption) {
    assets.add_wavs({"click", "pop"});
    start();
    const struct {
        int option;
        double volume, pitch;
        std::optional<float> gain;  // none: nothing plays
    } cases[] = {
        {80, 0.6, 1.0, 0.6f * 0.8f * 0.5f}, {80, 0.9, 1.3, 0.9f * 0.8f * 0.5f}, {100, 1.0, 1.0, 0.5f},
        {250, 0.5, 1.0, 0.25f},             {1, 1.0, 1.0, 0.005f},              {0, 1.0, 1.0, std::nullopt},
        {-20, 1.0, 1.0, std::nullopt},
    };
    // The gain is volume x option / 100 x 0.5, with the option capped at 100 and nothing played at
    // 0 or below. For example, 80 with 0.6 gives 0.24, and 250 with 0.5 gives 0.5 x 1 x 0.5 =
    // 0.25.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        options.sound_volume = c.option;  // read again at every play
        // Clearing first leaves only this case's actions in the recording.
        recording().clear();
        sound::play("pop", c.volume, c.pitch);
        if (!c.gain) {
            EXPECT_TRUE(records().empty());
            continue;
        }
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].sound, "pop");
        EXPECT_FLOAT_EQ(records()[0].gain, *c.gain);
        // The pitch is passed on as given, and effects never loop.
        EXPECT_FLOAT_EQ(records()[0].pitch, static_cast<float>(c.pitch));
        EXPECT_FALSE(records()[0].loop);
    }
    // An unknown name is silent; playing a name again restarts its one clip.
    options.sound_volume = 80;
    recording().clear();
    sound::play("nothing_here");
    EXPECT_TRUE(records().empty());
    sound::play("click", 0.6);
    sound::play("click", 0.6);
    EXPECT_EQ(plays().size(), 2u);
}

TEST_F(SoundTest, BlockSoundsFallBackToStoneAtARandomPitch) {
    const struct {
        std::initializer_list<const char*> clips;
        int bid;
        const char* kind;
        const char* played;  // nullptr: nothing
    } cases[] = {
        {{"dig_glass", "dig_stone"}, tv::GLASS, "dig", "dig_glass"},
        {{"dig_stone"}, tv::GLASS, "dig", "dig_stone"},
        {{"dig_glass"}, tv::COBBLESTONE, "dig", nullptr},
        {{"dig_wood"}, tv::GLASS, "dig", nullptr},
        {{"dig_stone", "step_stone"}, tv::COBBLESTONE, "dig", "dig_stone"},
        {{"step_grass", "dig_grass"}, tv::DIRT, "step", "step_grass"},
        {{"step_stone"}, tv::SAND, "step", "step_stone"},
    };
    // play_block tries kind_material, then kind_stone, and plays nothing if neither is loaded.
    // GLASS digs with dig_glass, or with dig_stone when only that exists, but never with dig_wood.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.bid));
        // The audio folder is emptied and refilled before start(), so each case sees only its own
        // clips.
        std::filesystem::remove_all(assets.audio_dir());
        std::filesystem::create_directories(assets.audio_dir());
        assets.add_wavs(c.clips);
        start();
        recording().clear();
        sound::play_block(c.bid, c.kind, 0.8);
        if (!c.played) {
            EXPECT_TRUE(records().empty());
            continue;
        }
        ASSERT_EQ(records().size(), 1u);
        EXPECT_EQ(records()[0].sound, c.played);
        EXPECT_FLOAT_EQ(records()[0].gain, 0.8f * 0.8f * 0.5f);  // 0.64 of full volume, then the master gain
    }

    // Over 300 steps from seed 5, the pitch stays within 0.92 to 1.08 and comes within 0.01 of
    // both ends.
    tv::rng::seed(5);
    float lo = 2.0f, hi = 0.0f;
    recording().clear();
    for (int i = 0; i < 300; ++i) sound::play_block(tv::STONE, "step", 0.5);
    ASSERT_EQ(records().size(), 300u);
    for (const auto& r : records()) {
        lo = std::min(lo, r.pitch);
        hi = std::max(hi, r.pitch);
    }
    EXPECT_GE(lo, 0.92f);
    EXPECT_LE(hi, 1.08f);
    EXPECT_LT(lo, 0.93f);
    EXPECT_GT(hi, 1.07f);
}

TEST_F(SoundTest, MusicStartsAfterItsTimerAndWaitsWhileATrackPlays) {
    assets.add_wavs({"calm1", "calm2", "calm3", "click"});
    tv::rng::seed(123);
    auto* m = start();
    // The first wait is drawn at init, from 8 to 25 s.
    const double first = m->_music_t;
    EXPECT_GE(first, 8.0);
    EXPECT_LE(first, 25.0);
    options.sound_volume = 0;  // effects off: music is not affected

    const double dt = 0.25;
    double elapsed = 0.0;
    std::set<std::string> tracks;
    double wait = first;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        recording().clear();
        elapsed = 0.0;
        // This ticks in 0.25 s steps until a play shows up; the track must start on the first tick
        // at which the elapsed time reaches the wait.
        while (plays().empty() && elapsed < 200.0) {
            sound::music_tick(dt);
            elapsed += dt;
        }
        ASSERT_EQ(plays().size(), 1u);
        EXPECT_GE(elapsed, wait);
        EXPECT_LT(elapsed, wait + dt);
        const Record r = plays()[0];
        EXPECT_TRUE(r.sound.starts_with("calm"));
        EXPECT_FLOAT_EQ(r.gain, 0.5f * 0.5f);  // the music option 50, then the master gain
        EXPECT_FLOAT_EQ(r.pitch, 1.0f);
        // The manager keeps the playing track as _music, the same clip it loaded under that name.
        EXPECT_EQ(m->_music, m->clips.at(r.sound));
        tracks.insert(r.sound);
        // The next wait is drawn when the track starts, and stands still while it plays.
        wait = m->_music_t;
        EXPECT_GE(wait, 45.0);
        EXPECT_LE(wait, 90.0);
        // 250 s of ticks while a track plays neither count the wait down nor start another track.
        for (int i = 0; i < 1000; ++i) sound::music_tick(dt);
        EXPECT_EQ(m->_music_t, wait);
        EXPECT_EQ(plays().size(), 1u);
        // finish_all ends the track in the recording, so the timer runs again for the next round.
        recording().finish_all();
    }
    // Twelve rounds from seed 123 reach all three calm tracks, and click is never picked as music.
    EXPECT_EQ(tracks.size(), 3u);
}

TEST_F(SoundTest, MusicOptionAtZeroStopsTheTimerButLetsATrackFinish) {
    assets.add_wavs({"calm1"});
    auto* m = start();
    // With the music option at 0, the timer holds still for 100 s and nothing plays. Set back to
    // 80, a track starts within 30 s, since the first wait is at most 25.
    options.music_volume = 0;
    const double t = m->_music_t;
    for (int i = 0; i < 100; ++i) sound::music_tick(1.0);
    EXPECT_EQ(m->_music_t, t);
    EXPECT_TRUE(records().empty());

    options.music_volume = 80;
    for (int i = 0; i < 30 && plays().empty(); ++i) sound::music_tick(1.0);
    ASSERT_EQ(plays().size(), 1u);
    EXPECT_FLOAT_EQ(plays()[0].gain, 0.8f * 0.5f);
    // Setting the option to 0 mid-track leaves the track playing at its gain, with no stop or
    // volume change recorded.
    options.music_volume = 0;
    sound::music_tick(1.0);
    EXPECT_TRUE(m->_music->playing());
    EXPECT_EQ(records().size(), 1u);  // no stop, no change of volume
    EXPECT_FLOAT_EQ(m->_music->gain(), 0.8f * 0.5f);
}

TEST_F(SoundTest, WithoutMusicTracksTheTimerStillRestarts) {
    assets.add_wavs({"click", "dig_stone"});
    auto* m = start();
    // A 0.5 s wait runs out on one 1 s tick. With no calm tracks, a new wait from 45 to 90 s is
    // drawn and nothing plays.
    m->_music_t = 0.5;
    sound::music_tick(1.0);
    EXPECT_GE(m->_music_t, 45.0);
    EXPECT_LE(m->_music_t, 90.0);
    EXPECT_EQ(m->_music, nullptr);
    EXPECT_TRUE(records().empty());
}
