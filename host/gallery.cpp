// Rendering and laying out the gallery tiles.
#include "host/gallery.h"

#include <algorithm>

#include "host/bake.h"
#include "host/bitmap_font.h"
#include "host/renderer.h"
#include "host/shader_instance.h"

namespace jxhost {

// Builds two labelled sheets of the module's shaders: a grid with one rendered tile each, and a
// table with one row of baked maps each. Both get their servers from sheet_servers, which also
// enforces the tile size, then give each shader a new instance, call init and new_time on it, and
// paste the resulting pictures onto a dark sRGB sheet. gallery_layout does the grid's arithmetic
// without touching the module; the bake sheet works out its own geometry with the same scale and
// gap rules.
GalleryLayout gallery_layout(int count, int tile) {
    GalleryLayout l;
    // An empty layout has size 0 and no cells; returning here also keeps columns from being 0 in
    // the division below.
    if (count <= 0) return l;
    const int columns = std::min(count, gallery_columns);
    // Rounds up: 6 shaders in 4 columns give (6 + 3) / 4 = 2 rows.
    const int rows = (count + columns - 1) / columns;
    l.label_scale = std::max(1, tile / 128);
    l.label_height = glyph_height * l.label_scale + 6 * l.label_scale;
    // A 256 pixel tile gets a gap of 4 and a font scale of 2. Cells are then 260 wide, four
    // columns make a sheet of 4 * 260 + 4 = 1044 pixels, and the cell with index 5 starts at x = 4
    // + 260 = 264.
    const int gap = std::max(2, tile / 64);
    const int cell_w = tile + gap, cell_h = tile + l.label_height + gap;
    l.width = columns * cell_w + gap;
    l.height = rows * cell_h + gap;
    for (int i = 0; i < count; ++i) l.cells.push_back({gap + (i % columns) * cell_w, gap + (i / columns) * cell_h});
    return l;
}

namespace {

std::vector<std::string> sheet_servers(const Module& module, const GalleryOptions& o) {
    if (o.tile < min_gallery_tile || o.tile > max_gallery_tile) {
        throw HostError("the tile size must be between " + std::to_string(min_gallery_tile) + " and " +
                        std::to_string(max_gallery_tile));
    }
    std::vector<std::string> servers = module.servers(jx::class_shader_handler);
    if (servers.empty()) throw HostError("the module '" + module.path() + "' offers no shader");
    return servers;
}

// `text` centred in the strip of `width` pixels from `left`, at `top`: shrunk, then cut to fit.
void draw_label(Picture& sheet, std::string text, int left, int width, int top, int scale) {
    const int pad = 3 * scale;
    // Shrinking comes first and aims for the full padding on both sides. If scale 1 is still too
    // wide, characters are dropped from the end until the text leaves two pixels free in all, but
    // at least one character stays.
    int s = scale;
    while (s > 1 && text_width(text, s) > width - 2 * pad) --s;
    while (text.size() > 1 && text_width(text, s) > width - 2) text.pop_back();
    draw_text(sheet, text, left + (width - text_width(text, s)) / 2, top, s, {235, 235, 235});
}

// The tile must fit on the sheet at this position; nothing is clipped here.
void paste(Picture& sheet, const Picture& tile, int left, int top) {
    for (int y = 0; y < tile.height; ++y) {
        for (int x = 0; x < tile.width; ++x) {
            // A tile without exactly three channels repeats its channel 0 in red, green and blue,
            // so a single-channel map appears grey.
            for (int c = 0; c < 3; ++c) sheet.at(left + x, top + y, c) = tile.at(x, y, tile.channels == 3 ? c : 0);
        }
    }
}

}  // namespace

Picture render_gallery(const Module& module, const GalleryOptions& o) {
    const std::vector<std::string> servers = sheet_servers(module, o);

    const int count = static_cast<int>(servers.size());
    const GalleryLayout layout = gallery_layout(count, o.tile);
    Picture sheet(layout.width, layout.height, 3, 8);
    sheet.srgb = true;
    // This grey stays visible in the gaps, behind the labels and wherever no tile is pasted.
    std::fill(sheet.samples.begin(), sheet.samples.end(), std::uint16_t{24});

    const ProgressSpan whole;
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
        // Each tile starts from the untouched span and claims part i of count, so progress can be
        // told for the sheet as a whole.
        ro.span = whole;
        ro.span.part = i;
        ro.span.parts = count;
        const Picture tile = render(shader, ro);

        const int left = layout.cells[static_cast<std::size_t>(i)].x;
        const int top = layout.cells[static_cast<std::size_t>(i)].y;
        paste(sheet, tile, left, top);
        // The strip is 6 * scale taller than a glyph, so halving the rest puts the text 3 * scale
        // below the picture.
        draw_label(sheet, name, left, o.tile, top + o.tile + (layout.label_height - glyph_height * layout.label_scale) / 2,
                   layout.label_scale);
    }
    return sheet;
}

}  // namespace jxhost

namespace jxhost {

Picture render_bake_sheet(const Module& module, const GalleryOptions& o) {
    const std::vector<std::string> servers = sheet_servers(module, o);
    // A mask with all bits set asks for the full list of map names, which fixes the same columns
    // for every row.
    const std::vector<std::string> columns = map_names(~0);
    const int count = static_cast<int>(servers.size());
    const int scale = std::max(1, o.tile / 128);
    const int label = glyph_height * scale + 6 * scale;
    const int gap = std::max(2, o.tile / 64);
    // From the top, a row is the title strip, the tile, the strip for the map's name and the gap.
    const int cell_w = o.tile + gap, row_h = label + o.tile + label + gap;
    Picture sheet(static_cast<int>(columns.size()) * cell_w + gap, count * row_h + gap, 3, 8);
    sheet.srgb = true;
    std::fill(sheet.samples.begin(), sheet.samples.end(), std::uint16_t{24});
    for (int i = 0; i < count; ++i) {
        const std::string& name = servers[static_cast<std::size_t>(i)];
        ShaderInstance shader(module, name);
        shader.init();
        shader.new_time(0, gallery_scene(name).time);
        BakeOptions bo;
        bo.size = o.tile;
        bo.samples = o.samples;
        bo.threads = o.threads;
        bo.progress = o.progress;
        const int top = gap + i * row_h;
        const std::string title = name + ": " + describe(bake_surface(shader, bo));
        draw_text(sheet, title, gap, top + 3 * scale, scale, {235, 235, 235});
        for (const BakedMap& m : bake(shader, bo)) {
            // The position in columns decides where a map goes, whatever else the shader bakes:
            // the third name always starts at gap + 2 * cell_w. This relies on each baked name
            // being in that list.
            const auto column = std::find(columns.begin(), columns.end(), m.name) - columns.begin();
            const int left = gap + static_cast<int>(column) * cell_w;
            paste(sheet, map_picture(m, 8), left, top + label);
            draw_label(sheet, m.name, left, o.tile, top + label + o.tile + 3 * scale, scale);
        }
    }
    return sheet;
}

}  // namespace jxhost
