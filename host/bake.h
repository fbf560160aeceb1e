// Texture bakes: the shader evaluated over the surface its projection looks along
// and written as maps that other renderers import.
//
//     jxhost::BakeOptions o;
//     o.size = 1024;
//     std::vector<jxhost::BakedMap> maps = jxhost::bake(prepared, o);   // in memory
//     jxhost::write_maps("out/", maps, {});                              // and as files
//
// Conventions (docs/rendering.md has the details):
//   planar: the square [-E/2, E/2]^2 of the plane across the projection axis, normal
//   +axis, identity transforms; cylindrical and spherical: the unit cylinder (height E)
//   or sphere unwrapped by their angle and height or latitude. Texel centres are sampled.
//   color     the shader's colour values as they are (sRGB)
//   normal    tangent space (right, up, out), OpenGL convention unless asked for DirectX
//   <channel> luminous, diffuse, specular, mirror, transparency, roughness,
//             refraction_index: only the channels the shader's flags name
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "host/image_metadata.h"
#include "host/output_file.h"
#include "host/png_io.h"
#include "host/shader_instance.h"
#include "host/shader_surfaces.h"

namespace jxhost {

enum class NormalConvention { opengl, directx };

struct BakeOptions {
    int size = 512;       // the maps are size x size texels
    double extent = 2.0;  // side of the baked square (planar), height of the cylinder
    int samples = 1;      // per texel, averaged
    int threads = 0;      // 0: every core
    bool progress = false;
    std::optional<BakeSurface> surface;  // none: the shader's own (shader_bake_surface)
    double spot_size = 0;                // 0: the texel's side, extent / size
    NormalConvention normal_convention = NormalConvention::opengl;
};

inline constexpr double max_bake_extent = 1e6;
inline constexpr double max_spot_size = 1e6;

// One map in memory, before any file format: texels row after row, top row first.
struct BakedMap {
    std::string name;  // "color", "normal" or the channel's name, e.g. "diffuse"
    int size = 0;      // texels on a side
    int channels = 1;  // 3 for color and normal
    std::vector<float> values;  // 32 bits, as OpenEXR stores them: half the memory of doubles
    // color: the averaged colour as the shader set it; normal: the unit normal's
    // components along right, up (green already flipped for DirectX) and out; other
    // maps: the channel's value as the shader set it (a refraction index as an index).
    bool constant() const;  // one value over the whole map
};

// The names of every map a shader can give, in the order bake returns them.
std::vector<std::string> map_names(std::int32_t flags);

// What a texel sample is: the record the shader sees and the texel's tangent frame.
struct BakePoint {
    jx::ShadeSample sample;
    double right[3], up[3], out[3];  // object space
};

// The sample a bake hands the shader at texel (x, y), offset (dx, dy) in (0, 1).
BakePoint bake_point(const BakeOptions& options, const BakeSurface& surface, int x, int y, double dx, double dy);

// The surface a bake of `prepared` covers with these options.
BakeSurface bake_surface(const ShaderInstance& prepared, const BakeOptions& options);

// The maps of the prepared instance (after init and new_time): color, normal, then one
// for each further channel in the shader's flags, in channel order. Throws HostError for
// a size, extent, spot size or sample count out of range.
std::vector<BakedMap> bake(const ShaderInstance& prepared, const BakeOptions& options);

enum class MapFormat {
    png,       // color 8-bit sRGB, the rest 16-bit linear
    png8,      // every map 8-bit
    png16,     // every map 16-bit
    exr,       // color as png16, the rest 32-bit float OpenEXR
    exr_half,  // the same with 16-bit half floats
};
std::optional<MapFormat> parse_map_format(const std::string& name);

struct MapFile {
    std::string file;   // e.g. "normal.exr"
    std::string bytes;  // the complete file
};

// The map as a PNG picture of 8 or 16 bits: colour clamped to [0, 1], the normal as
// (c + 1) / 2, a refraction index as (index - 1) / 2, the other channels clamped to [0, 1].
Picture map_picture(const BakedMap& map, int depth);

// The file of one map in `format`, carrying `metadata`.
MapFile encode_map(const BakedMap& map, MapFormat format, const ImageMetadata& metadata);

// Every map's file, one map per worker thread (0: every core); the encoders cost about
// as much as a one-thread bake of the shader.
std::vector<MapFile> encode_maps(const std::vector<BakedMap>& maps, MapFormat format, const ImageMetadata& metadata,
                                 int threads);

struct MapWriting {
    MapFormat format = MapFormat::png;
    ImageMetadata metadata;
    WriteOptions write;
};

// Writes every map into `dir` (created when missing). Each file goes to a temporary
// name first; only when all are complete are they renamed, so a failure leaves none.
// Answers the paths written.
std::vector<std::string> write_maps(const std::string& dir, const std::vector<BakedMap>& maps, const MapWriting& how);

}  // namespace jxhost
