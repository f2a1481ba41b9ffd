// The real window (run under Xvfb): one frame with a lit and fogged chunk quad, a dimmed world
// quad, an unlit sky quad, a culled back face, a translucent overlay quad and a text label,
// saved as a screenshot and checked pixel by pixel; what is left out of view, meshes whose
// arrays change, a closed body seen from inside, a click handled where its button went down
// or up, not where the pointer went after it, and when an event counts as having happened.

#include "platform/app.hpp"
#include "platform/sdl/sdl_backend.hpp"
#include "real_input.hpp"
#include "render/mesher.hpp"
#include "render/shaders.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

// The GL driver and the X and sound libraries keep some allocations until exit.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:dri\nleak:libLLVM\nleak:libX11\nleak:libxcb\n"
           "leak:libSDL2\nleak:libopenal\nleak:libdbus\nleak:libasound\nleak:libpulse\n";
}

using namespace tv::platform;

namespace {

constexpr float FOV = 65.0f;
constexpr float PI = 3.14159265358979f;

// Where a camera-space point lands, in pixels from the top-left, worked out by hand: x grows to
// the right and y up in the world, so a point at +x must show right of the centre.
glm::vec2 world_pixel(glm::vec3 p, glm::ivec2 size) {
    const float t = std::tan(FOV * 0.5f * PI / 180.0f);
    const float aspect = static_cast<float>(size.x) / size.y;
    return {size.x * 0.5f * (1.0f + p.x / p.z / (t * aspect)), size.y * 0.5f * (1.0f - p.y / p.z / t)};
}

// ctest runs these tests side by side, each in its own process: files they write carry the pid.
std::filesystem::path own_temp_file(const char* stem) {
    return std::filesystem::temp_directory_path() / (std::string(stem) + "_" + std::to_string(::getpid()) + ".png");
}

glm::vec2 overlay_pixel(glm::vec2 p, glm::ivec2 size) {
    return {size.x * 0.5f + p.x * size.y, size.y * 0.5f - p.y * size.y};
}

glm::vec3 rgb_at(const Image& img, glm::vec2 px) {
    const Rgba8 c = img.pixel(static_cast<int>(px.x), static_cast<int>(px.y));
    return glm::vec3(c[0], c[1], c[2]);
}

void expect_color(const Image& img, glm::vec2 px, glm::vec3 want255, const char* what) {
    const glm::vec3 got = rgb_at(img, px);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want255[k], 3.0f) << what << " channel " << k << " at " << px.x << "," << px.y;
}

// A quad of side 1 centred on the origin. Facing the camera (clockwise on screen) when `front`.
MeshData quad(bool front, glm::vec3 light = {0, 0, 0}, glm::vec4 color = {1, 1, 1, 1}) {
    MeshData d = quad_data({0, 0, 1, 1}, color);
    d.normals = {light.x, light.y, light.z, light.x, light.y, light.z, light.x, light.y, light.z, light.x, light.y, light.z};
    if (front) d.indices = {0, 2, 1, 0, 3, 2};
    return d;
}

// Front-facing lit quads side by side, centred at x = each of `xs`, one colour.
MeshData quads(std::initializer_list<float> xs, glm::vec4 colour) {
    MeshData d;
    for (float x : xs) {
        MeshData q = quad(true, {1, 0, 0}, colour);
        const auto base = static_cast<std::uint32_t>(d.vertex_count());
        for (std::size_t i = 0; i < q.positions.size(); i += 3) q.positions[i] += x;
        d.positions.insert(d.positions.end(), q.positions.begin(), q.positions.end());
        d.uvs.insert(d.uvs.end(), q.uvs.begin(), q.uvs.end());
        d.normals.insert(d.normals.end(), q.normals.begin(), q.normals.end());
        d.colors.insert(d.colors.end(), q.colors.begin(), q.colors.end());
        for (std::uint32_t i : q.indices) d.indices.push_back(base + i);
    }
    return d;
}

struct Window : ::testing::Test {
    sdl::SdlBackend* backend = nullptr;
    std::unique_ptr<App> app;
    void SetUp() override {
        auto b = std::make_unique<sdl::SdlBackend>();
        backend = b.get();
        try {
            app = std::make_unique<App>(std::move(b));
        } catch (const std::exception& e) {
            FAIL() << "no display (run under xvfb-run): " << e.what();
        }
    }
};

}  // namespace

TEST_F(Window, DrawsTheSceneWithTheGameShadersAndTheOverlay) {
    const glm::ivec2 size = app->window_size();
    ASSERT_EQ(size, glm::ivec2(1280, 720));
    app->camera().fov = FOV;
    app->set_background(DAY_SKY_COLOR);
    tv::set_scene_inputs(0.8f, {0.2f, 0.3f, 0.9f});

    // A 4 x 4 texture, (200, 100, 50), its top-right quarter cut out (alpha 127 < 0.5).
    Image img(4, 4, Rgba8{200, 100, 50, 255});
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) img.set_pixel(x, y, {255, 255, 255, 127});
    const auto tex = Texture::from_image(img);
    const glm::vec3 texel(200, 100, 50);

    // Chunk quad: sky light 0.5, block light 0.2, vertex colour (1, 0.5, 1), 48 blocks ahead.
    auto chunk = spawn<Entity>();
    chunk->set_model(Mesh::make(quad(true, {0.5f, 0.2f, 0.0f}, {1.0f, 0.5f, 1.0f, 1.0f})));
    chunk->set_texture(tex);
    chunk->set_shader(tv::chunk_light_shader());
    chunk->set_position({0, 0, 48});
    chunk->set_scale(4.0f);

    // The same quad wound the other way shows its back: culled.
    auto back = spawn<Entity>();
    back->set_model(Mesh::make(quad(false)));
    back->set_texture(tex);
    back->set_shader(tv::chunk_light_shader());
    back->set_position({10, 0, 48});
    back->set_scale(4.0f);

    // A world object under a tinted parent, inside the fog start, on the left.
    auto tint = spawn<Entity>();
    tint->set_color({0.5f, 1.0f, 1.0f, 1.0f});
    auto mob = spawn<Entity>();
    mob->set_parent(*tint);
    mob->set_model(Mesh::make(quad(false)));
    mob->set_two_sided(true);
    mob->set_texture(tex);
    mob->set_shader(tv::chunk_shader());
    mob->set_position({-8, 0, 30});
    mob->set_scale(2.0f);

    // A sun quad above: neither lit nor fogged, its entity colour ignored.
    auto sun = spawn<Entity>();
    sun->set_model(Mesh::make(quad(false)));
    sun->set_two_sided(true);
    sun->set_texture(tex);
    sun->set_shader(tv::ui_shader());
    sun->set_color({0, 0, 0, 1});
    sun->set_position({0, 8, 30});
    sun->set_scale(2.0f);

    // Overlay: a black backing at alpha 130 and a white label.
    auto backing = spawn<Entity>();
    backing->set_parent(app->overlay());
    backing->set_model(quad_mesh({0, 0, 1, 1}, {0, 0, 0, 130.0f / 255.0f}));
    backing->set_position({0.6f, 0.3f, 0});
    backing->set_scale(0.1f);
    auto label = spawn<Text>("Tessarine", glm::vec2(-0.5f, 0.5f));
    label->set_position({-0.85f, 0.45f, -0.1f});
    label->set_scale(3.0f);

    const auto shot = own_temp_file("tv_window_test");
    std::filesystem::remove(shot);
    bool saved = false;
    app->screenshot(shot, [&](bool ok) { saved = ok; });
    app->step();
    ASSERT_TRUE(saved);
    const auto frame = Image::load_png(shot);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), size.x);

    const glm::vec3 sky = DAY_SKY_COLOR * 255.0f;
    expect_color(*frame, {5, 5}, sky, "background");

    // lit = max(0.5 x 0.8, 0.2, 0.05) = 0.4; fog over the eye distance of the corners.
    const float dist = std::sqrt(48.0f * 48.0f + 8.0f);
    const float f = (dist - 40.0f) / 32.0f;
    const glm::vec3 lit = texel * glm::vec3(1.0f, 0.5f, 1.0f) * 0.4f;
    const glm::vec3 fog = glm::vec3(0.2f, 0.3f, 0.9f) * 255.0f;
    expect_color(*frame, world_pixel({-1, -1, 48}, size), lit * (1 - f) + fog * f, "lit fogged chunk quad");
    expect_color(*frame, world_pixel({1, 1, 48}, size), sky, "cut-out texels");
    expect_color(*frame, world_pixel({10, 0, 48}, size), sky, "back face culled");
    expect_color(*frame, world_pixel({-8.5f, -0.5f, 30}, size), texel * glm::vec3(0.5f, 1, 1) * 0.8f,
                 "world quad: colour scale and daylight");
    expect_color(*frame, world_pixel({-0.5f, 7.5f, 30}, size), texel, "sun quad: no light, no fog");
    expect_color(*frame, overlay_pixel({0.6f, 0.3f}, size), sky * (125.0f / 255.0f), "alpha-blended backing");

    // The label: white text inside its box, nothing white just outside it.
    const glm::vec4 box = label->bounds();
    const glm::vec2 a = overlay_pixel({box.x, box.w}, size), b = overlay_pixel({box.z, box.y}, size);
    int inside = 0, outside = 0;
    for (int y = static_cast<int>(a.y) - 20; y < static_cast<int>(b.y) + 20; ++y)
        for (int x = static_cast<int>(a.x) - 20; x < static_cast<int>(b.x) + 20; ++x) {
            if (x < 0 || y < 0) continue;
            const Rgba8 c = frame->pixel(x, y);
            const bool white = c[0] > 230 && c[1] > 230 && c[2] > 230;
            const bool in = x >= a.x - 1 && x <= b.x + 1 && y >= a.y - 1 && y <= b.y + 1;
            (in ? inside : outside) += white;
        }
    EXPECT_GT(inside, 300);
    EXPECT_EQ(outside, 0);
    if (!std::getenv("TV_KEEP_SHOT")) std::filesystem::remove(shot);
}

TEST_F(Window, GpuCopiesAreReleasedWithTheirMeshesAndTextures) {
    // Shared programs and the stand-in white texture stay for the whole run.
    auto warm_up = spawn<Entity>();
    warm_up->set_model(quad_mesh());
    warm_up->set_position({0, 0, 5});  // in view, so that it is drawn
    app->step();
    warm_up->destroy();
    app->step();
    app->step();
    const std::size_t base = backend->gpu_objects();
    auto shared = quad_mesh();
    std::vector<std::shared_ptr<Entity>> made;
    for (int i = 0; i < 300; ++i) {
        auto e = spawn<Entity>();
        e->set_model(i % 2 ? shared : quad_mesh());
        e->set_texture(Texture::from_image(Image(2, 2, Rgba8{255, 255, 255, 255})));
        e->set_position({0, 0, 5});
        made.push_back(e);
    }
    app->step();
    EXPECT_EQ(backend->gpu_objects(), base + 150 * 2 + 2 + 300);  // two buffers a mesh, one texture each
    for (auto& e : made) e->destroy();
    made.clear();
    app->step();
    app->step();
    EXPECT_EQ(backend->gpu_objects(), base + 2);  // only the shared quad, still held here
    shared.reset();
    app->step();
    EXPECT_EQ(backend->gpu_objects(), base);
}

namespace {

// The frame just drawn, read back.
Image frame_of(App& app) {
    const auto shot = own_temp_file("tv_window_batch");
    bool saved = false;
    app.screenshot(shot, [&](bool ok) { saved = ok; });
    app.step();
    EXPECT_TRUE(saved);
    auto img = Image::load_png(shot);
    std::filesystem::remove(shot);
    return img ? *img : Image(1, 1);
}

}  // namespace

TEST_F(Window, BatchedDrawsLookLikeSeparateOnes) {
    app->camera().fov = FOV;
    tv::set_scene_inputs(0.9f, {0.3f, 0.4f, 0.8f});
    Image img(4, 4, Rgba8{200, 100, 50, 255});
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x) img.set_pixel(x, y, {255, 255, 255, 0});  // a cut-out corner
    const auto tex = Texture::from_image(img);
    // Particle-like quads, both windings, turned, scaled and spread out in depth (some in fog),
    // overlapping one another.
    MeshData both = quad_data({0, 0, 1, 1}, WHITE);
    both.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    const auto mesh = Mesh::make(both);
    std::vector<std::shared_ptr<Entity>> quads;
    for (int i = 0; i < 40; ++i) {
        auto q = spawn<Entity>();
        q->set_model(mesh);
        q->set_texture(tex);
        q->set_shader(tv::chunk_shader());
        q->set_two_sided(true);
        q->set_position({-6.0f + 0.31f * i, -2.0f + 0.47f * (i % 9), 6.0f + 1.1f * i});
        q->set_rotation({11.0f * i, 23.0f * i, 0.0f});
        q->set_scale(1.0f + 0.15f * (i % 7));
        quads.push_back(q);
    }
    const Image apart = frame_of(*app);
    for (auto& q : quads) q->set_batched(true);
    const Image together = frame_of(*app);
    int differing = 0, drawn = 0;
    const Rgba8 sky{120, 167, 255, 255};
    for (int y = 0; y < apart.height(); ++y)
        for (int x = 0; x < apart.width(); ++x) {
            differing += apart.pixel(x, y) != together.pixel(x, y);
            drawn += apart.pixel(x, y) != sky;
        }
    EXPECT_GT(drawn, 20000);
    EXPECT_EQ(differing, 0);
}

TEST_F(Window, AMeshThatLetsItsArraysGoKeepsDrawing) {
    app->camera().fov = FOV;
    auto e = spawn<Entity>();
    MeshData d = quad(true, {1, 0, 0}, {1, 0.5f, 0.25f, 1});
    auto mesh = Mesh::make(d, Primitive::Triangles, Mesh::Keep::until_uploaded);
    e->set_model(mesh);
    e->set_shader(tv::chunk_light_shader());
    e->set_position({0, 0, 10});
    e->set_scale(4.0f);
    const Image first = frame_of(*app);
    EXPECT_FALSE(mesh->has_data());  // the GPU copy is the only one now
    const Image later = frame_of(*app);
    const glm::vec2 centre = world_pixel({0, 0, 10}, app->window_size());
    expect_color(later, centre, glm::vec3(255, 127.5f, 63.75f), "the quad, drawn from its GPU copy");
    EXPECT_EQ(first.pixel(static_cast<int>(centre.x), static_cast<int>(centre.y)),
              later.pixel(static_cast<int>(centre.x), static_cast<int>(centre.y)));
}

TEST_F(Window, EveryGameShaderIsMadeAndABrokenOneIsRefusedWithTheDriversReason) {
    for (const auto* shader : {&Shader::unlit(), &Shader::text(), &tv::ui_shader(), &tv::chunk_shader(),
                               &tv::chunk_light_shader(), &tv::chunk_solid_shader()}) {
        const auto error = backend->prepare(**shader);
        EXPECT_FALSE(error) << (*shader)->name() << ": " << *error;
    }

    const std::string fragment = "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    const struct {
        const char* name;
        std::string vertex, fragment;
        std::string starts;  // how the reason begins; the driver's own words follow
    } broken[] = {
        {"vertex", "#version 120\nvoid main() { gl_Position = nothing; }\n", fragment,
         "vertex shader does not compile: "},
        {"fragment", "#version 120\nattribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
         "#version 120\nvoid main() { gl_FragColor = 1; }\n", "fragment shader does not compile: "},
        {"link", "#version 120\nattribute vec4 a_position;\nvoid main() { gl_Position = a_position; }\n",
         "#version 120\nvarying vec3 v_never_written;\nvoid helper();\n"
         "void main() { helper(); gl_FragColor = vec4(v_never_written, 1.0); }\n",
         "the program does not link: "},
    };
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        const Shader shader(b.name, b.vertex, b.fragment);
        ::testing::internal::CaptureStderr();
        const auto error = backend->prepare(shader);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the caller says it, once
        ASSERT_TRUE(error);
        EXPECT_EQ(error->rfind(b.starts, 0), 0u) << *error;
        EXPECT_GT(error->size(), b.starts.size()) << *error;
        EXPECT_EQ(error->find('\n'), std::string::npos) << *error;
    }
}

TEST_F(Window, AMeshOutOfViewIsUploadedAllTheSameAndShowsWhenTurnedTo) {
    app->camera().fov = FOV;
    auto e = spawn<Entity>();
    auto mesh = Mesh::make(quad(true, {1, 0, 0}, {0.25f, 1, 0.5f, 1}), Primitive::Triangles, Mesh::Keep::until_uploaded);
    e->set_model(mesh);
    e->set_shader(tv::chunk_light_shader());
    e->set_draw_bin(DrawBin::opaque);
    e->set_position({0, 0, -10});  // behind the camera, facing away from it
    e->set_rotation({0, 180, 0});
    e->set_scale(4.0f);
    app->step();
    EXPECT_FALSE(mesh->has_data());  // uploaded, though not drawn
    app->camera().rotation = {0, 180, 0};
    const Image img = frame_of(*app);
    expect_color(img, glm::vec2(app->window_size()) * 0.5f, glm::vec3(63.75f, 255, 127.5f), "the quad, turned to");
}

TEST_F(Window, AReplacedMeshIsDrawnAsItIsNow) {
    app->camera().fov = FOV;
    app->set_background({0, 0, 0});
    const glm::ivec2 size = app->window_size();
    // One quad 10 ahead, then two quads beside each other (more vertices than the buffers held),
    // then one quad to the left (fewer).
    auto mesh = std::make_shared<Mesh>(quads({0.0f}, {1, 0, 0, 1}));
    auto e = spawn<Entity>();
    e->set_model(mesh);
    e->set_shader(tv::chunk_light_shader());
    e->set_position({0, 0, 10});
    e->set_scale(2.0f);
    const glm::vec2 centre = world_pixel({0, 0, 10}, size), left = world_pixel({-3, 0, 10}, size),
                    right = world_pixel({3, 0, 10}, size);
    Image img = frame_of(*app);
    expect_color(img, centre, {255, 0, 0}, "the first quad");
    expect_color(img, left, {0, 0, 0}, "nothing on the left yet");

    MeshData two = quads({-1.5f, 1.5f}, {0, 1, 0, 1});
    mesh->replace(two);
    img = frame_of(*app);
    expect_color(img, centre, {0, 0, 0}, "between the two quads");
    expect_color(img, left, {0, 255, 0}, "the left quad");
    expect_color(img, right, {0, 255, 0}, "the right quad");

    MeshData one = quads({-1.5f}, {0, 0, 1, 1});
    mesh->replace(one);
    img = frame_of(*app);
    expect_color(img, left, {0, 0, 255}, "the one quad left");
    expect_color(img, right, {0, 0, 0}, "the right quad gone");
}

TEST_F(Window, OnlyTheShownPartsOfAMeshAreDrawn) {
    app->camera().fov = FOV;
    app->set_background({0, 0, 0});
    const glm::ivec2 size = app->window_size();
    // Three quads in three parts, left to right.
    MeshData d = quads({-1.5f, 0.0f, 1.5f}, {1, 0, 0, 1});
    d.part_ends = {6, 12, 18};
    auto e = spawn<Entity>();
    e->set_model(Mesh::make(std::move(d)));
    e->set_shader(tv::chunk_solid_shader());
    e->set_position({0, 0, 10});
    e->set_scale(2.0f);
    const glm::vec2 at[3] = {world_pixel({-3, 0, 10}, size), world_pixel({0, 0, 10}, size), world_pixel({3, 0, 10}, size)};
    for (std::uint32_t shown : {0b111u, 0b101u, 0b010u, 0b100u, 0u}) {
        e->set_shown_parts(shown);
        const Image img = frame_of(*app);
        for (int k = 0; k < 3; ++k) {
            const bool want = (shown >> k & 1u) != 0;
            const std::string what = "part " + std::to_string(k) + " with parts " + std::to_string(shown) + " shown";
            expect_color(img, at[k], want ? glm::vec3(255, 0, 0) : glm::vec3(0, 0, 0), what.c_str());
        }
    }
}

TEST_F(Window, FromInsideAClosedBodyItsWallsShow) {
    app->camera().fov = FOV;
    app->set_background({0, 0, 0});
    // A box of six outward-facing walls around the camera, drawn as a closed surface.
    MeshData box;
    for (const tv::mesher::Face& f : tv::mesher::FACES) {
        const auto base = static_cast<std::uint32_t>(box.vertex_count());
        for (const tv::mesher::FaceCorner& c : f.corners) {
            for (int a = 0; a < 3; ++a) box.positions.push_back(static_cast<float>(c.offset[a]) - 0.5f);
            box.uvs.insert(box.uvs.end(), {0.0f, 0.0f});
            box.normals.insert(box.normals.end(), {1.0f, 0.0f, 0.0f});
            box.colors.insert(box.colors.end(), {1.0f, 0.5f, 0.0f, 1.0f});
        }
        box.indices.insert(box.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    auto e = spawn<Entity>();
    e->set_model(Mesh::make(box));
    e->set_shader(tv::chunk_solid_shader());
    e->set_draw_bin(DrawBin::opaque);
    e->set_scale(4.0f);
    const glm::vec2 centre = glm::vec2(app->window_size()) * 0.5f;
    Image img = frame_of(*app);
    expect_color(img, centre, {0, 0, 0}, "the walls' backs, left out from outside");
    app->camera().inside_closed = true;
    img = frame_of(*app);
    expect_color(img, centre, {255, 127.5f, 0}, "the wall ahead, seen from inside");
    app->camera().rotation = {-89, 0, 0};
    img = frame_of(*app);
    expect_color(img, centre, {255, 127.5f, 0}, "the ceiling, seen from inside");
}

namespace {

// A button event as the window system queues it: `button` went down or up at `pixel`.
void push_button(Uint32 type, Uint8 button, glm::ivec2 pixel) {
    SDL_Event ev{};
    ev.type = type;
    ev.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
    ev.button.button = button;
    ev.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    ev.button.clicks = 1;
    ev.button.x = pixel.x;
    ev.button.y = pixel.y;
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

}  // namespace

TEST_F(Window, AClickIsHandledWhereTheButtonWentNotWhereThePointerIsAtTheFrame) {
    const glm::ivec2 size = app->window_size();
    const auto overlay = [&](glm::ivec2 p) {
        return glm::vec2((p.x - size.x * 0.5f) / size.y, (size.y * 0.5f - p.y) / size.y);
    };
    const auto near = [](glm::vec2 a, glm::vec2 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec2(1e-4f))); };
    // The pointer has moved on to the lower right by the time the frame reads it.
    const glm::ivec2 now(1000, 600);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!near(app->mouse().position, overlay(now))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the pointer never reached the window";
        SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), now.x, now.y);
        app->step();
    }

    std::vector<std::pair<std::string, glm::vec2>> seen;
    app->set_input_hook([&](std::string_view key) { seen.emplace_back(key, app->mouse().position); });
    const struct {
        Uint32 type;
        Uint8 button;
        glm::ivec2 pixel;
        const char* name;
    } clicks[] = {
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, {200, 150}, "left mouse down"},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, {260, 170}, "left mouse up"},
        {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, {640, 40}, "right mouse down"},
        {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, {20, 700}, "right mouse up"},
    };
    for (const auto& c : clicks) push_button(c.type, c.button, c.pixel);
    app->step();

    ASSERT_EQ(seen.size(), std::size(clicks));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const auto& c = clicks[i];
        EXPECT_EQ(seen[i].first, c.name);
        EXPECT_TRUE(near(seen[i].second, overlay(c.pixel)))
            << c.name << " handled at " << seen[i].second.x << "," << seen[i].second.y << " instead of "
            << overlay(c.pixel).x << "," << overlay(c.pixel).y << " (pixel " << c.pixel.x << "," << c.pixel.y << ")";
    }
    EXPECT_TRUE(near(app->mouse().position, overlay(now))) << "after the clicks, the pointer is where it is now";
}

namespace {

using tv::platform::testing::RealInput;

// Brings the pointer into the window and lets a click there be read at once, so that the clocks'
// offset is known; then the window system dates what follows. Fails after a minute.
::testing::AssertionResult settle_by_click(App& app, const RealInput& input) {
    const glm::ivec2 size = app.window_size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<double> pressed;
    app.set_input_hook([&](std::string_view key) {
        if (key == "left mouse down") pressed.push_back(app.event_time());
    });
    while (std::chrono::steady_clock::now() < deadline) {
        SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), size.x / 2, size.y / 2);
        app.step();
        pressed.clear();
        const double before = app.now();
        input.left_button(true);
        input.left_button(false);
        const double made = app.now();
        app.step();
        // Read within 50 ms of being made: the offset is that close.
        if (pressed.size() == 1 && pressed[0] >= before - 0.002 && pressed[0] <= made + 0.05) {
            app.set_input_hook({});
            return ::testing::AssertionSuccess();
        }
    }
    app.set_input_hook({});
    return ::testing::AssertionFailure() << "no click in the window was read promptly within a minute";
}

}  // namespace

// Clicks made while a slow frame puts a new screen up count from when they were made: older than
// what that frame did, though only the next frame reads them. Two clicks 0.4 s apart that one poll
// reads together are two runs of clicks, each beginning when its click was made: so they are
// when they are the first clicks of all, and when a click read at once has shown the clocks' offset.
TEST_F(Window, AClickCountsFromWhenItWasMadeNotWhenAFrameReadIt) {
    RealInput input;
    ASSERT_TRUE(input.connected());
    SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), 300, 200);
    double first_made = 0.0, second_made = 0.0, frame_did = 0.0;
    bool slow = false;
    app->set_frame_hook([&] {
        if (!slow) return;
        slow = false;
        input.left_button(true);  // the player clicks while the frame works
        input.left_button(false);
        first_made = app->now();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        second_made = app->now();
        input.left_button(true);
        input.left_button(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        frame_did = app->now();  // a screen shown at the end of the frame's work
    });
    std::vector<std::pair<double, double>> pressed;  // when, run start
    for (const bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "after a click read at once" : "the first clicks of all");
        if (settled) {
            ASSERT_TRUE(settle_by_click(*app, input));
            std::this_thread::sleep_for(std::chrono::milliseconds(350));  // a pause after that click
        }
        app->set_input_hook([&](std::string_view key) {
            if (key == "left mouse down") pressed.emplace_back(app->event_time(), app->press_run_start());
        });
        pressed.clear();
        slow = true;
        app->step();
        ASSERT_TRUE(pressed.empty()) << "the slow frame had its clicks already";
        app->step();
        ASSERT_EQ(pressed.size(), 2u);
        EXPECT_GE(pressed[1].first - pressed[0].first, second_made - first_made - 0.01) << "the clicks' times ran together";
        EXPECT_EQ(pressed[0].second, pressed[0].first);
        EXPECT_EQ(pressed[1].second, pressed[1].first) << "a click 0.4 s after the one before continued its run";
        if (settled) {
            EXPECT_LT(pressed[1].first, frame_did);
            EXPECT_LE(pressed[0].first, first_made + 0.06);
        }
    }
}

// The two clicks of a double click, read by two frames with a slow one between, are one run of
// clicks however far apart the polls that read them.
TEST_F(Window, TheClicksOfADoubleClickReadAcrossASlowFrameStayOneRun) {
    RealInput input;
    ASSERT_TRUE(input.connected());
    ASSERT_TRUE(settle_by_click(*app, input));
    std::vector<double> runs;
    app->set_input_hook([&](std::string_view key) {
        if (key == "left mouse down") runs.push_back(app->press_run_start());
    });
    // On a busy machine the two clicks may land further apart than a double click: then again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        runs.clear();
        app->step();
        const double first = app->now();
        input.left_button(true);
        input.left_button(false);
        double second = 0.0;
        bool make_second = true;
        app->set_frame_hook([&] {
            if (!make_second) return;
            make_second = false;
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            input.left_button(true);  // the double click's second
            input.left_button(false);
            second = app->now();
            std::this_thread::sleep_for(std::chrono::milliseconds(700));  // longer than a double click
        });
        app->step();  // reads the first, makes the second and is slow
        app->step();  // reads the second
        if (second - first > 0.25) continue;
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[1], runs[0]);
        return;
    }
    FAIL() << "the machine never made two clicks within a quarter of a second";
}

// The first click of all, read late, dates the window system's clock late; the next one, made
// just after that reading and read at once, dates it better. The two clicks stay as far apart as
// they were made, by the window system's stamps: two runs of clicks, not one.
TEST_F(Window, ClicksDatedByWhatWasKnownAtDifferentFramesKeepTheirDistance) {
    RealInput input;
    ASSERT_TRUE(input.connected());
    SDL_WarpMouseInWindow(SDL_GL_GetCurrentWindow(), 300, 200);
    int frame = 0;
    double first_made = 0.0, second_made = 0.0;
    app->set_frame_hook([&] {
        if (++frame == 1) {
            input.left_button(true);
            input.left_button(false);
            first_made = app->now();
            std::this_thread::sleep_for(std::chrono::milliseconds(800));  // the next frame reads it late
        } else if (frame == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            input.left_button(true);
            input.left_button(false);
            second_made = app->now();
        }
    });
    std::vector<std::pair<double, double>> pressed;  // when, run start
    app->set_input_hook([&](std::string_view key) {
        if (key == "left mouse down") pressed.emplace_back(app->event_time(), app->press_run_start());
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pressed.size() < 2 && std::chrono::steady_clock::now() < deadline) app->step();
    ASSERT_EQ(pressed.size(), 2u);
    ASSERT_GE(second_made - first_made, 0.8);
    EXPECT_EQ(pressed[1].second, pressed[1].first) << "a click " << second_made - first_made
                                                   << " s after the one before continued its run";
}
