// The entity tree: update order, enabled subtrees, deferred destroy, inherited shader inputs,
// hover picking and input routing, all without a window.

#include "headless_fixture.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

using namespace tv::platform;

namespace {

std::vector<std::string> g_log;

struct Probe : Entity {
    explicit Probe(std::string n) : name(std::move(n)) {}
    void update(double) override {
        g_log.push_back(name);
        if (on_update) on_update(*this);
    }
    bool input(std::string_view key) override {
        g_log.push_back(name + ":" + std::string(key));
        return takes_key;
    }
    std::string name;
    bool takes_key = false;
    std::function<void(Probe&)> on_update;
};

// A parent that makes its children inside its own constructor.
struct Body : Probe {
    Body() : Probe("body") {
        leg = spawn<Probe>("leg");
        leg->set_parent(*this);
    }
    std::shared_ptr<Probe> leg;
};

struct EntityTree : HeadlessTest {
    void SetUp() override {
        HeadlessTest::SetUp();
        g_log.clear();
    }
};

}  // namespace

TEST_F(EntityTree, UpdatesRunInCreationOrderOverASnapshot) {
    auto a = spawn<Probe>("a");
    auto body = spawn<Body>();  // created before its leg: the base constructor runs first
    auto c = spawn<Probe>("c");
    std::shared_ptr<Probe> late;
    a->on_update = [&](Probe&) {
        if (!late) late = spawn<Probe>("late");  // starts next frame
        c->destroy();                            // skipped in this very pass
    };
    app->step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "body", "leg"}));
    g_log.clear();
    app->step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"a", "body", "leg", "late"}));
}

TEST_F(EntityTree, DisabledAncestorStopsUpdatesAndDrawingOfTheSubtree) {
    auto parent = spawn<Probe>("parent");
    auto child = spawn<Probe>("child");
    auto grandchild = spawn<Probe>("grandchild");
    child->set_parent(*parent);
    grandchild->set_parent(*child);
    grandchild->set_model(quad_mesh());
    parent->set_position({0, 0, 2});  // in front of the camera
    parent->set_enabled(false);
    app->step();
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(grandchild->visible());
    EXPECT_EQ(backend->last_draw_count(), 0u);
    parent->set_enabled(true);
    app->step();
    EXPECT_EQ(g_log, (std::vector<std::string>{"parent", "child", "grandchild"}));
    EXPECT_EQ(backend->last_draw_count(), 1u);
}

TEST_F(EntityTree, DestroyIsDeferredIdempotentAndTakesTheSubtree) {
    const std::size_t base = app->scene().size();
    auto parent = spawn<Probe>("parent");
    auto child = spawn<Probe>("child");
    child->set_parent(*parent);
    std::weak_ptr<Probe> weak_child = child;
    child.reset();
    // Destroys itself twice from inside its own update, then its parent destroys it again.
    parent->on_update = [](Probe& self) {
        self.destroy();
        self.destroy();
    };
    app->step();
    EXPECT_TRUE(parent->destroyed());
    EXPECT_EQ(parent->scene(), nullptr);   // let go at the end of the frame
    EXPECT_TRUE(weak_child.expired());     // the child went with it
    EXPECT_EQ(app->scene().size(), base);
    parent->destroy();  // a handle kept after destruction stays safe to use
    parent->set_position({1, 2, 3});
    parent->set_parent(app->overlay());
    EXPECT_EQ(parent->parent(), nullptr);
    g_log.clear();
    app->step();
    EXPECT_TRUE(g_log.empty());
}

TEST_F(EntityTree, ShaderInputsComeFromTheNearestAncestorThenTheShaderThenTheEngine) {
    auto shader = std::make_shared<const Shader>("s", "", "", std::map<std::string, ShaderValue, std::less<>>{
                                                                   {"fog_start", 40.0f}, {"tint", glm::vec3(1, 0, 0)}});
    auto group = spawn<Entity>();
    auto leaf = spawn<Entity>();
    leaf->set_parent(*group);
    auto ui = spawn<Entity>();
    ui->set_parent(app->overlay());
    app->root().set_shader_input("daylight", 0.28f);
    app->root().set_shader_input("fog_color", glm::vec3(0.1f, 0.2f, 0.3f));
    group->set_shader_input("daylight", 0.6f);
    leaf->set_shader_input("tint", glm::vec3(0, 1, 0));

    struct Case {
        const Entity* entity;
        const char* name;
        std::optional<ShaderValue> want;
    };
    const Case cases[] = {
        {leaf.get(), "daylight", ShaderValue(0.6f)},                     // nearest ancestor wins
        {leaf.get(), "fog_color", ShaderValue(glm::vec3(0.1f, 0.2f, 0.3f))},  // from the root
        {leaf.get(), "tint", ShaderValue(glm::vec3(0, 1, 0))},           // own value beats the default
        {group.get(), "tint", ShaderValue(glm::vec3(1, 0, 0))},          // shader default
        {leaf.get(), "fog_start", ShaderValue(40.0f)},
        {ui.get(), "daylight", ShaderValue(1.0f)},                       // overlay: engine default
        {ui.get(), "fog_color", ShaderValue(DAY_SKY_COLOR)},
        {ui.get(), "unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resolve_shader_input(*c.entity, shader.get(), c.name), c.want);
    }
    group->clear_shader_input("daylight");
    EXPECT_EQ(resolve_shader_input(*leaf, shader.get(), "daylight"), ShaderValue(0.28f));
}

TEST_F(EntityTree, HoverPicksTheNearestVisibleColliderUnderThePointer) {
    auto make = [&](glm::vec3 pos, glm::vec2 size, bool collider) {
        auto e = spawn<Entity>();
        e->set_parent(app->overlay());
        e->set_position(pos);
        e->set_scale(glm::vec3(size, 1.0f));
        if (collider) e->set_collider(Box{});
        return e;
    };
    auto panel = make({0, 0, 0.0f}, {0.6f, 0.6f}, true);
    auto button = make({0.1f, 0, -0.05f}, {0.2f, 0.1f}, true);
    auto label = make({0.1f, 0, -0.1f}, {0.3f, 0.3f}, false);  // in front but without a collider
    auto hidden = make({-0.1f, 0, -0.2f}, {0.1f, 0.1f}, true);
    hidden->set_enabled(false);
    auto group = spawn<Entity>();
    group->set_parent(app->overlay());
    group->set_position({0.3f, 0.3f, 0});
    group->set_scale(0.5f);
    auto cell = make({0, 0, -0.3f}, {0.2f, 0.2f}, true);  // world box 0.25..0.35
    cell->set_parent(*group);
    auto world_box = spawn<Entity>();  // a 3-D entity is never hovered
    world_box->set_collider(Box{});
    world_box->set_scale(100.0f);

    struct Case {
        glm::vec2 pointer;
        const Entity* want;
    };
    const Case cases[] = {
        {{0.1f, 0.0f}, button.get()},   // nearest of panel and button
        {{0.19f, 0.04f}, button.get()}, // inside the button's edge
        {{0.25f, 0.0f}, panel.get()},   // outside the button
        {{-0.1f, 0.0f}, panel.get()},   // the hidden one never wins
        {{0.34f, 0.34f}, cell.get()},   // parent transforms apply
        {{0.5f, 0.4f}, nullptr},
    };
    for (const Case& c : cases) {
        app->step();
        backend->set_pointer(c.pointer);
        app->step();
        SCOPED_TRACE(testing::Message() << c.pointer.x << "," << c.pointer.y);
        EXPECT_EQ(app->hovered().get(), c.want);
    }
    backend->set_pointer({0.1f, 0.0f});
    app->step();
    button->destroy();  // a destroyed element stops being hovered at once
    EXPECT_EQ(app->hovered().get(), panel.get());
}

TEST_F(EntityTree, KeysGoToTheHookThenToEntitiesUntilOneTakesThem) {
    std::vector<std::string> hook;
    app->set_input_hook([&](std::string_view k) { hook.emplace_back(k); });
    auto a = spawn<Probe>("a");
    auto frozen = spawn<Probe>("frozen");
    frozen->set_ignore_input(true);
    auto b = spawn<Probe>("b");
    b->takes_key = true;
    auto c = spawn<Probe>("c");
    auto hidden = spawn<Probe>("hidden");
    hidden->set_enabled(false);
    backend->press("e");
    app->step();
    EXPECT_EQ(hook, std::vector<std::string>{"e"});
    std::vector<std::string> inputs;
    for (const auto& s : g_log)
        if (s.find(':') != std::string::npos) inputs.push_back(s);
    EXPECT_EQ(inputs, (std::vector<std::string>{"a:e", "b:e"}));
}

TEST_F(EntityTree, TransformsComposeInTheLeftHandedFrame) {
    auto mob = spawn<Entity>();
    mob->set_position({10, 0, 5});
    mob->set_rotation({0, 90, 0});  // yaw 90: +z turns to +x
    mob->set_scale(2.0f);
    auto leg = spawn<Entity>();
    leg->set_parent(*mob);
    leg->set_position({0, 1, 1});  // one unit ahead of the mob
    const glm::vec3 p = leg->world_position();
    EXPECT_NEAR(p.x, 12.0f, 1e-5);
    EXPECT_NEAR(p.y, 2.0f, 1e-5);
    EXPECT_NEAR(p.z, 5.0f, 1e-5);

    struct Case {
        glm::vec3 rotation;
        glm::vec3 forward;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 90, 0}, {1, 0, 0}},
        {{30, 0, 0}, {0, -0.5f, 0.8660254f}},  // positive pitch looks down
        {{0, -90, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        app->camera().rotation = c.rotation;
        const glm::vec3 f = app->camera().forward();
        EXPECT_NEAR(glm::distance(f, c.forward), 0.0f, 1e-5);
        auto e = spawn<Entity>();
        e->set_rotation(c.rotation);
        EXPECT_NEAR(glm::distance(e->forward(), c.forward), 0.0f, 1e-5);
    }
    // The camera's right is +x at yaw 0 and the view puts it on the right of the screen.
    app->camera().rotation = {0, 0, 0};
    app->camera().position = {0, 0, 0};
    const glm::vec4 clip = app->camera().projection(16.0f / 9.0f) * app->camera().view() * glm::vec4(1, 0, 5, 1);
    EXPECT_GT(clip.x / clip.w, 0.0f);
    EXPECT_NEAR(glm::distance(app->camera().right(), glm::vec3(1, 0, 0)), 0.0f, 1e-6);
}

TEST_F(EntityTree, FaceTurnsTheFrontOfAQuadTowardsTheViewer) {
    const glm::vec3 viewers[] = {{0, 0, -5}, {5, 0, 0}, {3, 4, 8}, {-2, -7, 1}};
    for (const glm::vec3& viewer : viewers) {
        auto sprite = spawn<Entity>();
        sprite->set_position({1, 2, 3});
        sprite->face(viewer);
        // The quad's normal (0, 0, -1) must point at the viewer.
        const glm::vec3 normal = -sprite->forward();
        EXPECT_NEAR(glm::dot(normal, glm::normalize(viewer - sprite->world_position())), 1.0f, 1e-5);
        sprite->look_at(viewer);
        EXPECT_NEAR(glm::dot(sprite->forward(), glm::normalize(viewer - sprite->world_position())), 1.0f, 1e-5);
    }
    auto drop = spawn<Entity>();
    drop->set_position({0, 0, 0});
    drop->face_yaw({3, 10, 3});
    EXPECT_NEAR(drop->rotation().y, -135.0f, 1e-4);  // turns only about y
    EXPECT_EQ(drop->rotation().x, 0.0f);
}

TEST_F(EntityTree, ReparentingIntoOwnSubtreeIsRefused) {
    auto a = spawn<Entity>();
    auto b = spawn<Entity>();
    b->set_parent(*a);
    EXPECT_THROW(a->set_parent(*b), std::invalid_argument);
    EXPECT_THROW(a->set_parent(*a), std::invalid_argument);
    EXPECT_EQ(b->parent(), a.get());
}

TEST_F(EntityTree, TheTreeInOrderThenTheSortedBinsNearestFirst) {
    // A unit cube around the origin: the distance counts from the centre of its bounds.
    MeshData cube;
    cube.positions = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f};
    cube.indices = {0, 1, 2};
    const auto mesh = Mesh::make(cube);
    struct Case {
        const char* name;
        DrawBin bin;
        glm::vec3 at;
    };
    const Case cases[] = {
        {"tree first", DrawBin::tree, {0, 0, 1}},      {"cutout far", DrawBin::cutout, {0, 0, 30}},
        {"opaque far", DrawBin::opaque, {0, 0, 20}},   {"tree second", DrawBin::tree, {0, 0, 50}},
        {"opaque near", DrawBin::opaque, {0, 0, 5}},   {"cutout near", DrawBin::cutout, {3, 0, 3}},
        {"opaque tie a", DrawBin::opaque, {0, 5, 12}}, {"opaque tie b", DrawBin::opaque, {5, 0, 12}},
    };
    std::map<const Entity*, std::string> names;
    std::vector<std::shared_ptr<Entity>> keep;
    for (const Case& c : cases) {
        auto e = spawn<Entity>();
        e->set_model(mesh);
        e->set_draw_bin(c.bin);
        e->set_position(c.at);
        names[e.get()] = c.name;
        keep.push_back(e);
    }
    // A parent's transform moves a sorted child too.
    auto parent = spawn<Entity>();
    parent->set_position({0, 0, 100});
    auto child = spawn<Entity>();
    child->set_parent(*parent);
    child->set_model(mesh);
    child->set_draw_bin(DrawBin::opaque);
    child->set_position({0, 0, -98});  // 2 away from the camera at the origin
    names[child.get()] = "opaque child";

    app->step();
    std::vector<std::string> order;
    for (const DrawItem& d : backend->last_draw_list_3d()) order.push_back(names[d.entity]);
    EXPECT_EQ(order, (std::vector<std::string>{"tree first", "tree second", "opaque child", "opaque near",
                                               "opaque tie a", "opaque tie b", "opaque far", "cutout near",
                                               "cutout far"}));
}

TEST_F(EntityTree, TheThreeDListLeavesOutWhatTheCameraCannotSee) {
    // The camera at the origin looks along +z; a unit cube placed at each point.
    MeshData cube;
    cube.positions = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f};
    cube.indices = {0, 1, 2};
    const auto mesh = Mesh::make(cube);
    struct Case {
        const char* name;
        glm::vec3 at;
        bool drawn;
    };
    const Case cases[] = {
        {"ahead", {0, 0, 10}, true},
        {"behind", {0, 0, -10}, false},
        {"far left", {-40, 0, 10}, false},
        {"far right", {40, 0, 10}, false},
        {"above", {0, 30, 10}, false},
        {"around the eye", {0, 0, 0}, true},
    };
    std::map<const Entity*, std::string> names;
    std::vector<std::shared_ptr<Entity>> keep;
    for (const Case& c : cases) {
        auto e = spawn<Entity>();
        e->set_model(mesh);
        e->set_draw_bin(DrawBin::opaque);
        e->set_position(c.at);
        names[e.get()] = c.name;
        keep.push_back(e);
    }
    // A child in view under a parent out of view is drawn; the parent is not.
    auto parent = spawn<Entity>();
    parent->set_model(mesh);
    parent->set_position({0, 0, -50});
    names[parent.get()] = "parent behind";
    auto child = spawn<Entity>();
    child->set_parent(*parent);
    child->set_model(mesh);
    child->set_position({0, 0, 60});
    names[child.get()] = "child ahead";
    // The overlay is never left out.
    auto label = spawn<Entity>();
    label->set_parent(app->overlay());
    label->set_model(quad_mesh());
    label->set_position({5, 5, 0});

    app->step();
    std::set<std::string> drawn;
    for (const DrawItem& d : backend->last_draw_list_3d()) drawn.insert(names[d.entity]);
    EXPECT_EQ(drawn, (std::set<std::string>{"ahead", "around the eye", "child ahead"}));
    EXPECT_EQ(backend->last_draw_list_overlay().size(), 1u);

    // Turned round, the camera sees what was behind it.
    app->camera().rotation = {0, 180, 0};
    app->step();
    drawn.clear();
    for (const DrawItem& d : backend->last_draw_list_3d()) drawn.insert(names[d.entity]);
    EXPECT_EQ(drawn, (std::set<std::string>{"behind", "around the eye", "parent behind"}));
}

// Which entities are in view changes as the camera turns; a frame that sees more of them than any
// frame before draws them from the memory the lists already have.
TEST_F(EntityTree, TurningToSeeMoreEntitiesTakesNoNewMemory) {
    MeshData cube;
    cube.positions = {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f};
    cube.indices = {0, 1, 2};
    const auto mesh = Mesh::make(cube);
    // 64 drawn entities behind the camera, `levels` of bare parents above them, `fanout` children
    // to a parent: all under the root, under parents, under parents of parents.
    const struct {
        const char* shape;
        int levels, fanout;
    } scenes[] = {{"under the root", 0, 64}, {"under parents", 1, 8}, {"under parents of parents", 2, 4}};
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.shape);
        TearDown();  // a fresh App: its draw lists have never held anything
        SetUp();
        std::vector<std::shared_ptr<Entity>> keep;
        int drawn = 0;
        const auto grow = [&](const auto& self, Entity* parent, int level) -> void {
            for (int k = 0; k < scene.fanout; ++k) {
                auto e = spawn<Entity>();
                if (parent) e->set_parent(*parent);
                keep.push_back(e);
                if (level < scene.levels) {
                    self(self, e.get(), level + 1);
                    continue;
                }
                const int i = drawn++;
                e->set_model(mesh);
                e->set_draw_bin(DrawBin::opaque);
                e->set_position({static_cast<float>(i % 8) - 4.0f, static_cast<float>(i / 8) - 4.0f, -20.0f});
            }
        };
        grow(grow, nullptr, 0);
        ASSERT_EQ(drawn, 64);
        app->step();
        EXPECT_TRUE(backend->last_draw_list_3d().empty());
        const DrawItem* memory = backend->last_draw_list_3d().data();
        const std::size_t room = backend->last_draw_list_3d().capacity();

        app->camera().rotation = {0, 180, 0};
        app->step();
        EXPECT_EQ(backend->last_draw_list_3d().size(), static_cast<std::size_t>(drawn));
        EXPECT_EQ(backend->last_draw_list_3d().data(), memory) << "the list moved to new memory";
        EXPECT_EQ(backend->last_draw_list_3d().capacity(), room);
    }
}
