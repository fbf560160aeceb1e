// The contact sheet of every shader the module offers: one labelled tile per
// "ShaderHandler" server, each with default settings on the scene that suits it.
//
//     jxhost::Picture sheet = jxhost::render_gallery(module, {});
#pragma once

#include <string>
#include <vector>

#include "host/module_loader.h"
#include "host/png_io.h"
#include "host/scene.h"
#include "host/shader_surfaces.h"

namespace jxhost {

struct GalleryOptions {
    int tile = 256;    // pixels on a side of each tile's picture
    int samples = 4;   // per pixel
    int threads = 0;   // 0: every core
    bool progress = false;
};

inline constexpr int min_gallery_tile = 16;
inline constexpr int max_gallery_tile = 2048;
inline constexpr int gallery_columns = 4;

// Where the tiles go: left to right, then top to bottom, each with its label strip below.
struct GalleryLayout {
    int width = 0, height = 0;  // of the whole sheet
    int label_height = 0;
    int label_scale = 1;        // of the built-in font
    struct Cell {
        int x, y;               // top-left pixel of the tile's picture
    };
    std::vector<Cell> cells;
};
GalleryLayout gallery_layout(int count, int tile);

// Throws HostError when the module offers no shader or a shader fails to activate.
Picture render_gallery(const Module& module, const GalleryOptions& options);

// The sheet of every shader's default bake: one row per shader, its name above the row,
// one tile per map (color, normal, then the channels in bake order, each in its own
// column, empty where the shader gives no such map), the map's name below each tile.
// `tile` is the bake size; samples are per texel.
Picture render_bake_sheet(const Module& module, const GalleryOptions& options);

}  // namespace jxhost
