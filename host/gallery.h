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

namespace jxhost {

// How a shader is shown in the gallery.
struct GalleryScene {
    Shape shape = Shape::sphere;
    double time = 0;  // handed to new_time: animated shaders show a moment with something in it
};

// The table entry for `server`; servers it does not know get a sphere at time 0.
GalleryScene gallery_scene(const std::string& server);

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

}  // namespace jxhost
