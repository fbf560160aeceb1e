// Texture bakes: the shader evaluated over a square of the object's X-Y plane
// and written as maps that other renderers import.
//
//     jxhost::BakeOptions o;
//     o.size = 1024;
//     jxhost::write_maps("out/", jxhost::bake(prepared, o));
//
// Conventions (docs/rendering.md has the details):
//   the square spans [-E/2, E/2] in object x and y at z = 0, normal +Z, identity
//   transforms; image right is +x, image up is +y; texel centres are sampled.
//   color.png   8-bit sRGB: the shader's colour values as they are (0..1 -> 0..255)
//   normal.png  16-bit RGB, tangent space, OpenGL convention (green = +y up):
//               component c is stored as (c + 1) / 2
//   <channel>.png  16-bit grey, linear: luminous, diffuse, specular, mirror,
//               transparency, roughness as 0..1; refraction_index as (index - 1) / 2
//   Only the channels the shader's flags name get a grey map.
#pragma once

#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "host/png_io.h"
#include "host/shader_instance.h"

namespace jxhost {

struct BakeOptions {
    int size = 512;       // the maps are size x size texels
    double extent = 2.0;  // side of the baked square, object units
    int samples = 1;      // per texel, averaged
    int threads = 0;      // 0: every core
    bool progress = false;
};

inline constexpr double max_bake_extent = 1e6;

struct BakedMap {
    std::string file;  // e.g. "color.png"
    Picture picture;
};

// The sample a bake hands the shader at texel (x, y), offset (dx, dy) in (0, 1).
jx::ShadeSample bake_sample(const BakeOptions& options, int x, int y, double dx, double dy);

// The maps of the prepared instance (after init and new_time): color, normal, then a
// grey map for each further channel in the shader's flags, in channel order.
// Throws HostError for a size, extent or sample count out of range.
std::vector<BakedMap> bake(const ShaderInstance& prepared, const BakeOptions& options);

// Writes every map into `dir` (created when missing). Each file goes to a temporary
// name first; only when all are complete are they renamed, so a failure leaves none.
void write_maps(const std::string& dir, const std::vector<BakedMap>& maps);

}  // namespace jxhost
