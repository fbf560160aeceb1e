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
    // Each shader on the object its default projection is made for: object-space noises
    // on the sphere, planar Z patterns on the plane, the cylindrical Y scales on the
    // cylinder, X-Z patterns (rain on water, shingles on a roof) on the ground.
    static const Entry table[] = {
        {"JX_Noise2Shader", {Shape::sphere, 0}},
        {"JX_BumpyShader", {Shape::sphere, 0}},
        {"JX_RainShader", {Shape::ground, 1.0}},
        {"JX_Brick2Shader", {Shape::plane, 0}},
        {"JX_CellsShader", {Shape::plane, 0}},
        {"JX_RivetsShader", {Shape::plane, 0}},
        {"JX_Scale2Shader", {Shape::cylinder, 0}},
        {"JX_Shingle2Shader", {Shape::ground, 0}},
    };
    for (const Entry& e : table) {
        if (server == e.server) return e.scene;
    }
    return {};
}

GalleryLayout gallery_layout(int count, int tile) {
    GalleryLayout l;
    if (count <= 0) return l;
    const int columns = std::min(count, gallery_columns);
    const int rows = (count + columns - 1) / columns;
    l.label_scale = std::max(1, tile / 128);
    l.label_height = glyph_height * l.label_scale + 6 * l.label_scale;
    const int gap = std::max(2, tile / 64);
    const int cell_w = tile + gap, cell_h = tile + l.label_height + gap;
    l.width = columns * cell_w + gap;
    l.height = rows * cell_h + gap;
    for (int i = 0; i < count; ++i) l.cells.push_back({gap + (i % columns) * cell_w, gap + (i / columns) * cell_h});
    return l;
}

Picture render_gallery(const Module& module, const GalleryOptions& o) {
    if (o.tile < min_gallery_tile || o.tile > max_gallery_tile) {
        throw HostError("the tile size must be between " + std::to_string(min_gallery_tile) + " and " +
                        std::to_string(max_gallery_tile));
    }
    const std::vector<std::string> servers = module.servers(jx::class_shader_handler);
    if (servers.empty()) throw HostError("the module '" + module.path() + "' offers no shader");

    const int count = static_cast<int>(servers.size());
    const GalleryLayout layout = gallery_layout(count, o.tile);
    const int pad = 3 * layout.label_scale;
    Picture sheet(layout.width, layout.height, 3, 8);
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

        const int left = layout.cells[static_cast<std::size_t>(i)].x;
        const int top = layout.cells[static_cast<std::size_t>(i)].y;
        for (int y = 0; y < o.tile; ++y) {
            for (int x = 0; x < o.tile; ++x) {
                for (int c = 0; c < 3; ++c) sheet.at(left + x, top + y, c) = tile.at(x, y, c);
            }
        }
        // The label: the server name, shrunk and then cut to fit the tile.
        std::string text = name;
        int s = layout.label_scale;
        while (s > 1 && text_width(text, s) > o.tile - 2 * pad) --s;
        while (text.size() > 1 && text_width(text, s) > o.tile - 2) text.pop_back();
        const int tx = left + (o.tile - text_width(text, s)) / 2;
        const int ty = top + o.tile + (layout.label_height - glyph_height * s) / 2;
        draw_text(sheet, text, tx, ty, s, {235, 235, 235});
    }
    return sheet;
}

}  // namespace jxhost
