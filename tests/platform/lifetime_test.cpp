// Thousands of entities and meshes made and destroyed: everything is let go (the sanitizer
// build also checks that nothing leaks).

#include "headless_fixture.hpp"

#include <vector>

using namespace tv::platform;

namespace {
struct Spinner : Entity {
    explicit Spinner(std::shared_ptr<const Mesh> shared) {
        set_model(std::move(shared));
        part = spawn<Entity>();
        part->set_parent(*this);
        part->set_model(quad_mesh());  // a mesh of its own
    }
    void update(double dt) override {
        age += dt;
        if (age > 0.25) destroy();  // ends itself after a few frames
    }
    double age = 0.0;
    std::shared_ptr<Entity> part;  // a parent holding its child is no cycle
};
}  // namespace

using Lifetime = HeadlessTest;

TEST_F(Lifetime, ThousandsOfEntitiesAndMeshesAreAllReleased) {
    const std::size_t base = app->scene().size();
    std::vector<std::weak_ptr<Entity>> entities;
    std::vector<std::weak_ptr<const Mesh>> meshes;
    auto shared_quad = quad_mesh();
    meshes.push_back(shared_quad);
    for (int frame = 0; frame < 40; ++frame) {
        for (int i = 0; i < 100; ++i) {
            auto s = spawn<Spinner>(shared_quad);
            entities.push_back(s);
            entities.push_back(s->part);
            meshes.push_back(s->part->model());
            if (i % 3 == 0) s->destroy();  // some die young, some twice
            if (i % 6 == 0) s->destroy();
        }
        auto label = spawn<Text>("frame " + std::to_string(frame));
        entities.push_back(label);
        meshes.push_back(label->model());
        label->destroy();
        app->step();
    }
    for (int i = 0; i < 5; ++i) app->step();
    shared_quad.reset();
    EXPECT_EQ(app->scene().size(), base);
    std::size_t alive = 0;
    for (const auto& w : entities) alive += !w.expired();
    for (const auto& w : meshes) alive += !w.expired();
    EXPECT_EQ(alive, 0u);
    EXPECT_GT(entities.size(), 8000u);
}
