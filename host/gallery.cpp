// Rendering and laying out the gallery tiles.
#include "host/gallery.h"

#include <algorithm>

#include "host/bitmap_font.h"
#include "host/renderer.h"
#include "host/shader_instance.h"

namespace jxhost {

GalleryScene gallery_scene(const std::string& server) {
    struct Entry {
        const char* server;
        GalleryScene scene;
    };
    static const Entry table[] = {
        {"JX_Noise2Shader", {Shape::sphere, 0}},
        {"JX_BumpyShader", {Shape::sphere, 0}},
        {"JX_RainShader", {Shape::ground, 2.5}},
        {"JX_Brick2Shader", {Shape::plane, 0}},
        {"JX_CellsShader", {Shape::plane, 0}},
        {"JX_RivetsShader", {Shape::plane, 0}},
        {"JX_Scale2Shader", {Shape::plane, 0}},
        {"JX_Shingle2Shader", {Shape::plane, 0}},
    };
    for (const Entry& e : table) {
        if (server == e.server) return e.scene;
    }
    return {};
}

Picture render_gallery(const Module& module, const GalleryOptions& o) {
    if (o.tile < min_gallery_tile || o.tile > max_gallery_tile) {
        throw HostError("the tile size must be between " + std::to_string(min_gallery_tile) + " and " +
                        std::to_string(max_gallery_tile));
    }
    const std::vector<std::string> servers = module.servers(jx::class_shader_handler);
    if (servers.empty()) throw HostError("the module '" + module.path() + "' offers no shader");

    const int count = static_cast<int>(servers.size());
    const int columns = std::min(count, gallery_columns);
    const int rows = (count + columns - 1) / columns;
    const int scale = std::max(1, o.tile / 128);
    const int pad = 3 * scale;
    const int label_height = glyph_height * scale + 2 * pad;
    const int gap = std::max(2, o.tile / 64);
    const int cell_w = o.tile + gap, cell_h = o.tile + label_height + gap;

    Picture sheet(columns * cell_w + gap, rows * cell_h + gap, 3, 8);
    sheet.srgb = true;
    std::fill(sheet.samples.begin(), sheet.samples.end(), std::uint16_t{24});

    for (int i = 0; i < count; ++i) {
        const std::string& name = servers[static_cast<std::size_t>(i)];
        const GalleryScene scene = gallery_scene(name);
        ShaderInstance shader(module, name);
        shader.init();
        shader.new_time(0, scene.time);

        RenderOptions ro;
        ro.shape = scene.shape;
        ro.size = o.tile;
        ro.samples = o.samples;
        ro.threads = o.threads;
        ro.progress = o.progress;
        ro.label = name + " (" + std::to_string(i + 1) + "/" + std::to_string(count) + ")";
        const Picture tile = render(shader, ro);

        const int left = gap + (i % columns) * cell_w, top = gap + (i / columns) * cell_h;
        for (int y = 0; y < o.tile; ++y) {
            for (int x = 0; x < o.tile; ++x) {
                for (int c = 0; c < 3; ++c) sheet.at(left + x, top + y, c) = tile.at(x, y, c);
            }
        }
        // The label: the server name, shrunk and then cut to fit the tile.
        std::string text = name;
        int s = scale;
        while (s > 1 && text_width(text, s) > o.tile - 2 * pad) --s;
        while (text.size() > 1 && text_width(text, s) > o.tile - 2) text.pop_back();
        const int tx = left + (o.tile - text_width(text, s)) / 2;
        const int ty = top + o.tile + (label_height - glyph_height * s) / 2;
        draw_text(sheet, text, tx, ty, s, {235, 235, 235});
    }
    return sheet;
}

}  // namespace jxhost
