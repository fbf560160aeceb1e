// `jx bake`: which maps are written and what their texels hold.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/png_io.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(Bake, MapsHoldTheChannelsAtTexelCentres) {
    const std::string dir = jxtest::temp_dir("bake");
    // Every channel on, with a bump along Z so the normal leans in the baked plane.
    const std::string line =
        " 240 3 1 1 1 0 0 0 0 0 0 0.1 2.0 6.44 0.3 3.0 0.3 0.9 0 0 4444"
        " 1 1 1 1 1 1 1 1 1 200 80 40 2 0.5 0.9 0.3 0.2 0.4 0.3 1.4 0.1";
    std::ofstream(dir + "/s.txt") << line << "\n";
    const int size = 20;
    const double extent = 3.0;
    auto r = jxtest::run_command(jxtest::tool() + " bake --module " + jxtest::module_path() +
                                 " --shader JX_Noise2Shader --settings " + dir + "/s.txt --size 20 --extent 3 --out-dir " +
                                 dir + "/maps");
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/maps")) names.insert(e.path().filename().string());
    // The noise shader's flags name all nine channels.
    EXPECT_EQ(names, (std::set<std::string>{"color.png", "normal.png", "luminous.png", "diffuse.png", "specular.png",
                                            "mirror.png", "transparency.png", "refraction_index.png",
                                            "roughness.png"}));

    const jxhost::Picture color = jxhost::read_png(dir + "/maps/color.png");
    const jxhost::Picture normal = jxhost::read_png(dir + "/maps/normal.png");
    const jxhost::Picture diffuse = jxhost::read_png(dir + "/maps/diffuse.png");
    const jxhost::Picture refraction = jxhost::read_png(dir + "/maps/refraction_index.png");
    EXPECT_EQ(color.bit_depth, 8);
    EXPECT_TRUE(color.srgb);
    EXPECT_EQ(normal.bit_depth, 16);
    EXPECT_EQ(normal.channels, 3);
    EXPECT_EQ(diffuse.bit_depth, 16);
    EXPECT_EQ(diffuse.channels, 1);
    ASSERT_EQ(color.width, size);
    ASSERT_EQ(normal.height, size);

    jxhost::ShaderInstance shader(jxtest::module(), "JX_Noise2Shader");
    shader.load_text(line);
    shader.init();
    shader.new_time(0, 0);
    int tilted = 0;
    for (int y = 0; y < size; y += 3) {
        for (int x = 0; x < size; x += 4) {
            SCOPED_TRACE(testing::Message() << "texel " << x << "," << y);
            // The documented frame: the square centred on the origin, image right +x,
            // image up +y, texel centres, the texel as spot size.
            jx::ShadeSample s = jxhost::default_sample();
            s.object_position[0] = -extent / 2 + (x + 0.5) * extent / size;
            s.object_position[1] = extent / 2 - (y + 0.5) * extent / size;
            s.spot_size = extent / size;
            shader.evaluate(s);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(color.at(x, y, k), std::lround(std::clamp(s.color[k], 0.0, 1.0) * 255));
                EXPECT_EQ(normal.at(x, y, k), std::lround((s.world_normal[k] + 1) / 2 * 65535));
            }
            if (std::fabs(s.world_normal[0]) > 0.05) ++tilted;
            EXPECT_EQ(diffuse.at(x, y, 0), std::lround(std::clamp(s.diffuse, 0.0, 1.0) * 65535));
            EXPECT_EQ(refraction.at(x, y, 0), std::lround(std::clamp((s.refraction_index - 1) / 2, 0.0, 1.0) * 65535));
        }
    }
    EXPECT_GT(tilted, 0);
    fs::remove_all(dir);
}

TEST(Bake, WritesOnlyWhatTheFlagsName) {
    for (const std::string& name : jxtest::module().servers(jx::class_shader_handler)) {
        SCOPED_TRACE(name);
        const std::string dir = jxtest::temp_dir("bake-flags");
        auto r = jxtest::run_command(jxtest::tool() + " bake --module " + jxtest::module_path() + " --shader " + name +
                                     " --size 4 --out-dir " + dir);
        ASSERT_EQ(r.status, 0) << r.err;
        jxhost::ShaderInstance shader(jxtest::module(), name);
        const char* greys[] = {"luminous.png",         "diffuse.png",          "specular.png",
                               "mirror.png",           "transparency.png",     "refraction_index.png",
                               "roughness.png"};
        std::set<std::string> expected{"color.png", "normal.png"};
        for (int bit = 2; bit < 9; ++bit) {
            if (shader.flags() >> bit & 1) expected.insert(greys[bit - 2]);
        }
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, expected);
        fs::remove_all(dir);
    }
}

}  // namespace
