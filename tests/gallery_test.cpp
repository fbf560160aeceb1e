// The gallery: a labelled tile for every shader the module offers.
#include <gtest/gtest.h>

#include "host/gallery.h"
#include "host/renderer.h"
#include "host/shader_instance.h"
#include "tests/test_support.h"

namespace {

TEST(Gallery, EveryShaderGetsItsOwnTileAndALabel) {
    const std::vector<std::string> servers = jxtest::module().servers(jx::class_shader_handler);
    ASSERT_FALSE(servers.empty());
    jxhost::GalleryOptions o;
    o.tile = 40;
    o.samples = 1;
    const jxhost::Picture sheet = jxhost::render_gallery(jxtest::module(), o);
    const jxhost::GalleryLayout layout = jxhost::gallery_layout(static_cast<int>(servers.size()), o.tile);
    ASSERT_EQ(layout.cells.size(), servers.size());
    EXPECT_EQ(sheet.width, layout.width);
    EXPECT_EQ(sheet.height, layout.height);

    for (std::size_t i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(servers[i]);
        const auto [left, top] = layout.cells[i];
        ASSERT_LE(left + o.tile, sheet.width);
        ASSERT_LE(top + o.tile + layout.label_height, sheet.height);
        // The tile is the shader's own render on its scene, with default settings.
        const jxhost::GalleryScene scene = jxhost::gallery_scene(servers[i]);
        jxhost::ShaderInstance shader(jxtest::module(), servers[i]);
        shader.init();
        shader.new_time(0, scene.time);
        jxhost::RenderOptions ro;
        ro.shape = scene.shape;
        ro.size = o.tile;
        ro.samples = o.samples;
        const jxhost::Picture tile = jxhost::render(shader, ro);
        int differing = 0;
        for (int y = 0; y < o.tile; ++y) {
            for (int x = 0; x < o.tile; ++x) {
                for (int c = 0; c < 3; ++c) differing += sheet.at(left + x, top + y, c) != tile.at(x, y, c);
            }
        }
        EXPECT_EQ(differing, 0);
        // Below it, the label's letters.
        int lit = 0;
        for (int y = top + o.tile; y < top + o.tile + layout.label_height; ++y) {
            for (int x = left; x < left + o.tile; ++x) lit += sheet.at(x, y, 0) > 200;
        }
        EXPECT_GT(lit, 20);
    }
    // A shader the table does not know is still shown, on the sphere.
    EXPECT_EQ(jxhost::gallery_scene("JX_FutureShader").shape, jxhost::Shape::sphere);
}

}  // namespace
