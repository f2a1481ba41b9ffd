// Plain-data resources: meshes, textures, images, WAV files and the audio interface.

#include "headless_fixture.hpp"

#include "platform/assets.hpp"
#include "platform/wav.hpp"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace tv::platform;

// Columns of the interleaved vertex sit at fixed offsets: position 0 to 2, texture coordinates 3
// and 4, normal 5 to 7, colour 8 to 11, as the packed-stream test below reads them.
TEST(MeshData, MissingColumnsDrawWhiteAndUnclampedColoursSurvive) {
    MeshData d;
    d.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    d.indices = {0, 1, 2};
    const Mesh plain(d);
    const auto v = plain.interleaved();
    ASSERT_EQ(v.size(), 3u * Mesh::STRIDE);
    // With no colour column given, all four colour floats of each vertex read 1, so the vertex
    // draws as opaque white.
    for (int i = 0; i < 3; ++i)
        for (int k = 8; k < 12; ++k) EXPECT_EQ(v[i * Mesh::STRIDE + k], 1.0f);
    // Four colour floats and three normal floats per vertex; 1.05 lies past 1 to show that no
    // clamping happens.
    d.colors = {0.82f, 1.05f, 0.68f, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    d.normals = {0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 0};
    const auto tinted = Mesh(d).interleaved();
    EXPECT_EQ(tinted[9], 1.05f);   // green of the first vertex, not clamped
    EXPECT_EQ(tinted[5], 0.5f);    // sky light rides in the normal
    EXPECT_EQ(tinted[6], 0.25f);
}

TEST(MeshData, MalformedArraysAreRejected) {
    struct Case {
        // MeshData's aggregate order, as these cases use it, is positions, indices, texture
        // coordinates, normals, colours, then the end index of each part.
        const char* what;
        MeshData data;
        Primitive prim;
    };
    const std::vector<float> tri = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::vector<float> square = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const std::vector<std::uint32_t> two = {0, 1, 2, 0, 2, 3};
    // Every entry is 6, so the ends never decrease, each ends on a whole triangle, and the last
    // reaches the final index: only their count is left to refuse them.
    const std::vector<std::uint32_t> too_many(MeshData::MAX_PARTS + 1, 6);  // one more than a mesh may have
    // For triangles, part ends must not decrease, must fall on a multiple of three, and the last
    // must equal the index count; against the six indices of two, the ends {6, 3, 6}, {3} and {4,
    // 6} each break one of these rules.
    const Case cases[] = {
        {"index out of range", {tri, {0, 1, 3}, {}, {}, {}, {}}, Primitive::Triangles},
        {"partial triangle", {tri, {0, 1}, {}, {}, {}, {}}, Primitive::Triangles},
        {"odd line", {tri, {0, 1, 2}, {}, {}, {}, {}}, Primitive::Lines},
        {"short uv column", {tri, {0, 1, 2}, {0, 0}, {}, {}, {}}, Primitive::Triangles},
        {"short colour column", {tri, {0, 1, 2}, {}, {}, {1, 1, 1, 1}, {}}, Primitive::Triangles},
        {"positions not triples", {{0, 0}, {}, {}, {}, {}, {}}, Primitive::Triangles},
        {"parts out of order", {square, two, {}, {}, {}, {6, 3, 6}}, Primitive::Triangles},
        {"parts end before the last index", {square, two, {}, {}, {}, {3}}, Primitive::Triangles},
        {"part ends inside a triangle", {square, two, {}, {}, {}, {4, 6}}, Primitive::Triangles},
        {"too many parts", {square, two, {}, {}, {}, too_many}, Primitive::Triangles},
    };
    for (const Case& c : cases) EXPECT_THROW(Mesh(c.data, c.prim), std::invalid_argument) << c.what;
    // Four indices make two whole lines, so the same positions that failed as an odd line pass
    // here.
    EXPECT_NO_THROW(Mesh(MeshData{tri, {0, 1, 1, 2}, {}, {}, {}, {}}, Primitive::Lines));
    // Empty parts are allowed, and the mesh tells which parts hold a triangle.
    const Mesh parted(MeshData{square, two, {}, {}, {}, {3, 3, 6}});
    // The parts end at 3, 3 and 6: part 0 holds indices 0 to 2, part 1 is empty, and part 2 holds
    // 3 to 5, so only bits 0 and 2 are set.
    EXPECT_EQ(parted.filled_parts(), 0b101u);
    // Without part ends, the whole index list counts as one part, which is bit 0.
    EXPECT_EQ(Mesh(MeshData{square, two, {}, {}, {}, {}}).filled_parts(), 1u);
}

TEST(TextureData, TopRowOfThePictureIsVOne) {
    // Two pixels wide and three high; set_pixel takes x then y, with y = 0 as the top row of the
    // picture.
    Image img(2, 3);
    img.set_pixel(0, 0, {255, 0, 0, 255});  // top-left
    img.set_pixel(1, 2, {0, 0, 255, 255});  // bottom-right
    const Texture tex(img);
    // A v near 1 samples the top row and a v near 0 the bottom row, so texture v runs opposite to
    // picture y.
    EXPECT_EQ(tex.texel(0.1f, 0.99f), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(tex.texel(0.9f, 0.01f), (Rgba8{0, 0, 255, 255}));
    // Each uploaded row is 2 pixels of 4 bytes, so 8 bytes: index 6 is the blue byte of pixel 1 in
    // the first uploaded row, and index 16 is the red byte of pixel 0 in the third.
    const auto rows = tex.upload_rows();  // bottom row first
    EXPECT_EQ(rows[4 + 2], 255);          // pixel (1, bottom) blue
    EXPECT_EQ(rows[2 * 8 + 0], 255);      // last uploaded row is the top row
}

TEST(TextureData, AWhitePictureKeptAsAlphaReadsAndUploadsAsItsRgbaForm) {
    // Three columns, two rows, every alpha different, so a swapped row or column shows.
    const std::vector<std::uint8_t> alpha{0, 10, 20, 200, 210, 255};
    Image rgba(3, 2, Rgba8{255, 255, 255, 0});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) rgba.set_pixel(x, y, {255, 255, 255, alpha[static_cast<std::size_t>(y * 3 + x)]});
    const Texture full(rgba, true);
    const auto white = Texture::white_with_alpha(3, 2, alpha, true);
    EXPECT_EQ(white->width(), 3);
    EXPECT_EQ(white->height(), 2);
    EXPECT_TRUE(white->smooth());
    // Both textures are made with true, and white reports smooth(), so their uploads and samples
    // must agree byte for byte.
    EXPECT_EQ(white->upload_rows(), full.upload_rows());
    for (float u : {0.1f, 0.5f, 0.9f})
        for (float v : {0.1f, 0.9f}) EXPECT_EQ(white->texel(u, v), full.texel(u, v)) << u << ", " << v;
    // A 3 by 3 picture needs nine alpha values but only six are given, so the size mismatch
    // throws.
    EXPECT_THROW(Texture::white_with_alpha(3, 3, alpha, false), std::invalid_argument);
}

TEST(ImageFiles, PngRoundTripAndUnreadableFiles) {
    // The process id keeps this folder apart from other runs of the test going on at the same
    // time.
    const auto dir = std::filesystem::temp_directory_path() / ("tv_image_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Image img(3, 2, Rgba8{10, 20, 30, 255});
    // Alpha 128 checks that partial transparency comes back from the file unchanged.
    img.set_pixel(2, 1, {200, 100, 50, 128});
    ASSERT_TRUE(img.save_png(dir / "a.png"));
    auto back = Image::load_png(dir / "a.png");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->pixel(2, 1), (Rgba8{200, 100, 50, 128}));
    EXPECT_EQ(back->pixel(0, 0), (Rgba8{10, 20, 30, 255}));
    // A file with the right extension but text inside fails to load, just as a missing one does.
    std::ofstream(dir / "junk.png") << "not a picture";
    EXPECT_FALSE(Image::load_png(dir / "junk.png"));
    EXPECT_FALSE(Image::load_png(dir / "missing.png"));
    EXPECT_FALSE(Texture::load(dir / "missing.png"));
    std::filesystem::remove_all(dir);
}

namespace {
std::vector<std::uint8_t> wav_bytes(int format, int channels, int bits, std::vector<std::uint8_t> samples) {
    // Builds the usual 44-byte header: the RIFF chunk, a 16-byte fmt chunk at 22050 Hz, then the
    // data chunk, with every number little-endian.
    std::vector<std::uint8_t> b;
    auto put32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
    auto put16 = [&](std::uint16_t v) { for (int i = 0; i < 2; ++i) b.push_back((v >> (8 * i)) & 0xFF); };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size counts everything after its own field: 4 bytes of WAVE, 24 of fmt chunk, 8 of
    // data header, then the samples.
    put32(static_cast<std::uint32_t>(36 + samples.size()));
    tag("WAVE");
    tag("fmt ");
    put32(16);
    put16(format);
    put16(channels);
    put32(22050);
    // Byte rate and block align follow from the format; for example, 16-bit mono gives 44100 bytes
    // a second and 2 bytes a frame.
    put32(22050 * channels * bits / 8);
    put16(channels * bits / 8);
    put16(bits);
    tag("data");
    put32(static_cast<std::uint32_t>(samples.size()));
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}
}  // namespace

TEST(WavFiles, SupportedFormatsDecodeToSixteenBit) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::int16_t> want;
        int channels;
    };
    // Traces: little-endian 0x8000 is -32768 and 0x7FFF is 32767; unsigned 8-bit 128 is silence,
    // and 255 becomes (255 - 128) * 256; the float bytes make 1.0, which maps to full scale 32767.
    const Case cases[] = {
        {"16-bit mono", wav_bytes(1, 1, 16, {0x00, 0x80, 0xFF, 0x7F}), {-32768, 32767}, 1},
        {"8-bit stereo", wav_bytes(1, 2, 8, {128, 255}), {0, 127 * 256}, 2},
        {"float", wav_bytes(3, 1, 32, {0, 0, 0x80, 0x3F}), {32767}, 1},
    };
    for (const Case& c : cases) {
        auto w = parse_wav(c.bytes);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->samples, c.want) << c.what;
        EXPECT_EQ(w->channels, c.channels);
        EXPECT_EQ(w->sample_rate, 22050);
    }
}

TEST(WavFiles, MalformedFilesAreRefused) {
    auto good = wav_bytes(1, 1, 16, {1, 0, 2, 0});
    // Thirty bytes stop inside the fmt chunk, which runs to byte 36.
    auto truncated_header = std::vector<std::uint8_t>(good.begin(), good.begin() + 30);
    auto bad_magic = good;
    bad_magic[0] = 'X';
    // Format 7 is neither of the PCM or float formats that decode above.
    auto mulaw = wav_bytes(7, 1, 8, {1, 2});
    auto six_channels = wav_bytes(1, 6, 16, {1, 0});
    auto huge_fmt = good;
    // Bytes 16 to 19 hold the fmt chunk length, 16 in the good file; these two writes turn it into
    // 0x7F0000FF.
    huge_fmt[16] = 0xFF;  // fmt chunk length far past the end
    huge_fmt[19] = 0x7F;
    const std::vector<std::uint8_t>* cases[] = {&truncated_header, &bad_magic, &mulaw, &six_channels, &huge_fmt};
    for (const auto* c : cases) EXPECT_FALSE(parse_wav(*c));
    EXPECT_FALSE(parse_wav({}));
    EXPECT_TRUE(parse_wav(good));
}

TEST(AudioInterface, VolumesArePlayedAtHalfGainAndPlayingRestarts) {
    const auto dir = std::filesystem::temp_directory_path() / ("tv_audio_test_" + std::to_string(::getpid()));
    // load_named finds a sound by name under assets/audio in the asset folder, which is why the
    // folder is laid out this way.
    std::filesystem::create_directories(dir / "assets" / "audio");
    const auto bytes = wav_bytes(1, 1, 16, {1, 0, 2, 0});
    std::ofstream(dir / "assets" / "audio" / "rain.wav", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::ofstream(dir / "assets" / "audio" / "broken.wav") << "RIFF....WAVEjunk";
    const auto old_folder = asset_folder();
    set_asset_folder(dir);

    RecordingAudio audio;
    auto rain = audio.load_named("rain");
    ASSERT_TRUE(rain);
    EXPECT_EQ(rain->name(), "rain");
    EXPECT_FALSE(audio.load_named("broken"));
    EXPECT_FALSE(audio.load_named("thunder"));
    // 0.45 * 0.8 = 0.36; set_volume, set_loop and set_pitch add no record, only play and stop do,
    // as the total of four shows.
    rain->set_volume(0.45f * 0.8f);
    rain->set_loop(true);
    rain->play();
    EXPECT_TRUE(rain->playing());
    rain->set_pitch(1.3f);
    rain->set_volume(0.6f);
    // Playing again while already playing restarts the sound and records a second play with the
    // new volume and pitch.
    rain->play();
    rain->stop();
    EXPECT_FALSE(rain->playing());
    rain->play();
    // finish_all ends the last play without adding a record.
    audio.finish_all();
    EXPECT_FALSE(rain->playing());
    ASSERT_EQ(audio.records().size(), 4u);
    // Gain is half the volume: 0.36 gives 0.18 and 0.6 gives 0.3.
    EXPECT_FLOAT_EQ(audio.records()[0].gain, 0.5f * 0.36f);
    EXPECT_TRUE(audio.records()[0].loop);
    EXPECT_FLOAT_EQ(audio.records()[1].gain, 0.3f);
    EXPECT_FLOAT_EQ(audio.records()[1].pitch, 1.3f);
    EXPECT_EQ(audio.records()[2].action, "stop");

    set_asset_folder(old_folder);
    std::filesystem::remove_all(dir);
}

TEST(MeshData, CountsBoundsAndTheColumnsAGpuCopyNeeds) {
    MeshData d;
    // The vertices are (1,2,3), (-4,5,0.5) and (2,-1,9); the bounds take the least and greatest
    // value on each axis.
    d.positions = {1, 2, 3, -4, 5, 0.5f, 2, -1, 9};
    d.indices = {0, 1, 2};
    struct Case {
        const char* what;
        std::vector<float> uvs, normals, colors;
        VertexLayout layout;
    };
    // The layout counts floats per column: normals keep 3 when some z is non-zero and 2 when every
    // z is 0; colours keep 4 when some alpha is below 1 and 3 when every alpha is 1, even with a
    // value past 1.
    const Case cases[] = {
        {"no columns", {}, {}, {}, {0, 0, 0}},
        {"every column, used fully", {0, 0, 1, 0, 1, 1}, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {1, 1, 1, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1},
         {2, 3, 4}},
        {"light in the normals, opaque colours", {0, 0, 1, 0, 1, 1}, {0.5f, 0.25f, 0, 1, 0, 0, 0, 0, 0},
         {0.8f, 1.05f, 0.7f, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        d.uvs = c.uvs;
        d.normals = c.normals;
        d.colors = c.colors;
        const Mesh m(d);
        EXPECT_EQ(m.vertex_count(), 3u);
        EXPECT_EQ(m.index_count(), 3u);
        EXPECT_EQ(m.bounds().lo, glm::vec3(-4, -1, 0.5f));
        EXPECT_EQ(m.bounds().hi, glm::vec3(2, 5, 9));
        EXPECT_EQ(m.layout(), c.layout);
        // The packed stream holds the kept columns of each vertex in order, nothing else.
        const std::vector<float> p = m.packed();
        const std::vector<float> full = m.interleaved();
        // The stride is 3 position floats plus the kept columns, for example 3 + 2 + 3 + 4 = 12 in
        // the full case.
        ASSERT_EQ(p.size(), 3u * static_cast<std::size_t>(c.layout.stride()));
        for (std::size_t v = 0; v < 3; ++v) {
            const float* at = &p[v * static_cast<std::size_t>(c.layout.stride())];
            const float* f = &full[v * Mesh::STRIDE];
            // The expected vertex is the position, then the leading uv, normal and colour floats
            // the layout keeps, taken from the fixed offsets of the full stream.
            std::vector<float> want(f, f + 3);
            want.insert(want.end(), f + 3, f + 3 + c.layout.uv);
            want.insert(want.end(), f + 5, f + 5 + c.layout.normal);
            want.insert(want.end(), f + 8, f + 8 + c.layout.colour);
            EXPECT_EQ(std::vector<float>(at, at + c.layout.stride()), want) << v;
        }
    }
}

TEST(MeshData, ArraysGoAfterUploadOnlyWhenTheMeshSaysSo) {
    MeshData d = quad_data({0, 0, 1, 1}, WHITE);
    const Mesh kept(d);
    // Keep::until_uploaded lets the arrays go once uploaded() is called; the default keeps them
    // afterwards.
    const Mesh dropped(d, Primitive::Triangles, Mesh::Keep::until_uploaded);
    kept.uploaded();
    EXPECT_TRUE(kept.has_data());
    EXPECT_EQ(kept.data().positions, d.positions);
    EXPECT_TRUE(dropped.has_data());
    dropped.uploaded();
    EXPECT_FALSE(dropped.has_data());
    // Once dropped, data() reads as empty arrays rather than failing.
    EXPECT_TRUE(dropped.data().positions.empty());
    EXPECT_TRUE(dropped.data().indices.empty());
    EXPECT_TRUE(dropped.packed().empty());
    // What the renderer still reads stays.
    EXPECT_EQ(dropped.vertex_count(), 4u);
    EXPECT_EQ(dropped.index_count(), 6u);
    EXPECT_EQ(dropped.bounds().lo, glm::vec3(-0.5f, -0.5f, 0.0f));
    EXPECT_EQ(dropped.layout(), kept.layout());
}

TEST(MeshData, ReplacingTheArraysSwapsThemAndCountsAVersion) {
    MeshData first = quad_data({0, 0, 1, 1}, WHITE);
    Mesh m(first);
    EXPECT_EQ(m.version(), 0u);

    // Two triangles far off, with colours that need their alpha: everything is measured anew,
    // and the caller gets the old arrays back.
    MeshData next;
    next.positions = {10, 0, 0, 12, 1, 0, 10, 3, 4, 11, 1, 1};
    next.indices = {0, 1, 2, 0, 2, 3};
    next.colors = {1, 1, 1, 0.5f, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    const MeshData want = next;
    // replace swaps: the mesh takes next's arrays, next receives the old ones, and the version
    // rises by one.
    m.replace(next);
    EXPECT_EQ(m.version(), 1u);
    EXPECT_EQ(m.data().positions, want.positions);
    EXPECT_EQ(next.positions, first.positions);  // the old arrays, to be refilled
    EXPECT_EQ(m.vertex_count(), 4u);
    EXPECT_EQ(m.index_count(), 6u);
    EXPECT_EQ(m.bounds().lo, glm::vec3(10, 0, 0));
    EXPECT_EQ(m.bounds().hi, glm::vec3(12, 3, 4));
    // No texture coordinates or normals were given, and a single alpha of 0.5 keeps all four
    // colour floats.
    EXPECT_EQ(m.layout(), (VertexLayout{0, 0, 4}));

    // Arrays that do not fit together are refused and change nothing.
    MeshData bad = want;
    bad.indices = {0, 1, 7};
    // Index 7 is past the four vertices; a refused replace swaps nothing, so bad keeps its arrays
    // and the mesh keeps its version and counts.
    EXPECT_THROW(m.replace(bad), std::invalid_argument);
    EXPECT_EQ(bad.indices, (std::vector<std::uint32_t>{0, 1, 7}));
    EXPECT_EQ(m.version(), 1u);
    EXPECT_EQ(m.data().positions, want.positions);
    EXPECT_EQ(m.index_count(), 6u);

    // A mesh that let its arrays go holds the new ones until its next upload.
    Mesh dropped(quad_data({0, 0, 1, 1}, WHITE), Primitive::Triangles, Mesh::Keep::until_uploaded);
    dropped.uploaded();
    MeshData again = want;
    // Replacing the arrays of a dropped mesh holds them again and marks it as waiting for upload;
    // the next uploaded() drops them as before.
    dropped.replace(again);
    EXPECT_TRUE(dropped.awaits_upload());
    EXPECT_EQ(dropped.data().positions, want.positions);
    dropped.uploaded();
    EXPECT_FALSE(dropped.has_data());
}

TEST(MeshData, MeshesMovedIntoWorldSpaceForOneDraw) {
    MeshData d = quad_data({0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f});
    d.normals = {1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
    const Mesh m(d);
    std::vector<float> v = {7.0f};  // something already there is kept
    // One whole vertex is already in v, so the indices appended next start counting at 1.
    v.resize(Mesh::STRIDE);
    std::vector<std::uint32_t> idx;
    m.append_interleaved(glm::mat4(1.0f), v, idx);
    // Moved 10 along x, turned 90 degrees about y, and scaled by 2.
    const glm::mat4 world = compose_transform({10, 0, 0}, {0, 90, 0}, glm::vec3(2.0f));
    m.append_interleaved(world, v, idx);
    ASSERT_EQ(v.size(), 9u * Mesh::STRIDE);
    EXPECT_EQ(v[0], 7.0f);
    // The quad's indices 0,1,2,0,2,3 are offset by the vertices already present: by 1 for the
    // first copy and by 5 for the second.
    EXPECT_EQ(idx, (std::vector<std::uint32_t>{1, 2, 3, 1, 3, 4, 5, 6, 7, 5, 7, 8}));
    const std::vector<float> local = m.interleaved();
    for (std::size_t k = 0; k < 4; ++k) {
        const float* first = &v[(1 + k) * Mesh::STRIDE];
        const float* second = &v[(5 + k) * Mesh::STRIDE];
        const float* src = &local[k * Mesh::STRIDE];
        const glm::vec3 moved(world * glm::vec4(src[0], src[1], src[2], 1.0f));
        EXPECT_EQ(glm::vec3(first[0], first[1], first[2]), glm::vec3(src[0], src[1], src[2]));
        // Only positions go through the world matrix.
        EXPECT_EQ(glm::vec3(second[0], second[1], second[2]), moved);
        // Texture coordinates, normals (never turned: they carry light in chunk meshes) and
        // colours as they are.
        for (int c = 3; c < Mesh::STRIDE; ++c) {
            EXPECT_EQ(first[c], src[c]);
            EXPECT_EQ(second[c], src[c]);
        }
    }
}
