// The three shader programs as data: GLSL 1.20 sources and their default inputs. Their drawing
// is checked in a real window (tests/platform/sdl).

#include "render/shaders.hpp"

#include <gtest/gtest.h>

TEST(Shaders, SourcesStartWithTheVersionLineAndCarryTheFogDefaults) {
    struct Case {
        const std::shared_ptr<const tv::platform::Shader>& shader;
        bool fog;
    };
    const Case cases[] = {{tv::chunk_shader(), true}, {tv::chunk_light_shader(), true}, {tv::ui_shader(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shader->name());
        EXPECT_EQ(c.shader->vertex_source().rfind("#version 120\n", 0), 0u);
        EXPECT_EQ(c.shader->fragment_source().rfind("#version 120\n", 0), 0u);
        EXPECT_NE(c.shader->fragment_source().find("discard"), std::string::npos);
        if (c.fog) {
            EXPECT_EQ(*c.shader->default_input("fog_start"), tv::platform::ShaderValue(40.0f));
            EXPECT_EQ(*c.shader->default_input("fog_end"), tv::platform::ShaderValue(72.0f));
        } else {
            EXPECT_TRUE(c.shader->defaults().empty());
        }
    }
    EXPECT_EQ(tv::chunk_shader(), tv::chunk_shader());  // one shared object each
}
