// The preview against a stored reference picture, so a change of the scene, the
// lighting or the sampling shows. Refresh deliberately with
//     JX_UPDATE_REFERENCES=1 ./build/jx_tests --gtest_filter='Reference.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/png_io.h"
#include "host/renderer.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

// One 8-bit level absorbs a rounding difference of the maths library, nothing more.
constexpr int tolerance = 1;

void compare_with_reference(const jxhost::Picture& picture, const std::string& name) {
    const std::string reference = std::string(JX_SOURCE_DIR) + "/tests/references/" + name;
    if (std::getenv("JX_UPDATE_REFERENCES")) {
        jxhost::write_png(reference, picture);
        GTEST_SKIP() << "wrote " << reference;
    }
    ASSERT_TRUE(std::filesystem::exists(reference)) << "no reference " << reference;
    const jxhost::Picture expected = jxhost::read_png(reference);
    ASSERT_EQ(expected.width, picture.width);
    ASSERT_EQ(expected.height, picture.height);
    ASSERT_EQ(expected.channels, picture.channels);
    jxhost::Picture difference(picture.width, picture.height, picture.channels, 8);
    int worst = 0;
    for (std::size_t i = 0; i < picture.samples.size(); ++i) {
        const int d = std::abs(int(picture.samples[i]) - int(expected.samples[i]));
        worst = std::max(worst, d);
        difference.samples[i] = static_cast<std::uint16_t>(std::min(255, d * 16));
    }
    if (worst > tolerance) {
        const std::string dir = jxtest::temp_dir("reference");
        jxhost::write_png(dir + "/new.png", picture);
        jxhost::write_png(dir + "/reference.png", expected);
        jxhost::write_png(dir + "/difference.png", difference);
        ADD_FAILURE() << name << ": largest difference " << worst << " levels; see " << dir
                      << "/{new,reference,difference}.png";
    }
}

TEST(Reference, NoiseSphereWithEveryChannel) {
    // The noise shader's pattern is pinned by its own tests; here it drives every channel.
    jxhost::ShaderInstance shader(jxtest::module(), "JX_Noise2Shader");
    shader.load_text(
        " 240 3 1 1 1 0 0 0 0 0 0 0.1 2.0 6.44 0.3 3.0 0.3 0.9 0 0 4444"
        " 1 1 1 1 1 1 1 1 1 200 80 40 1 0.6 0.9 0.3 0.2 0.4 0.3 1.4 0.1");
    shader.init();
    shader.new_time(0, 0);
    jxhost::RenderOptions o;
    o.shape = jxhost::Shape::sphere;
    o.size = 64;
    o.samples = 4;
    compare_with_reference(jxhost::render(shader, o), "noise_sphere.png");
}

}  // namespace
