// Evaluating a shader over a square and encoding the channels as maps.
#include "host/bake.h"

#include <cmath>
#include <filesystem>
#include <memory>

#include "host/output_file.h"
#include "host/parallel.h"
#include "host/renderer.h"

namespace jxhost {

namespace {

struct GreyChannel {
    std::int32_t flag;
    const char* file;
    double jx::ShadeSample::*field;
    double offset, range;  // stored as (value - offset) / range
};

constexpr GreyChannel grey_channels[] = {
    {jx::channel_luminous, "luminous.png", &jx::ShadeSample::luminous, 0, 1},
    {jx::channel_diffuse, "diffuse.png", &jx::ShadeSample::diffuse, 0, 1},
    {jx::channel_specular, "specular.png", &jx::ShadeSample::specular, 0, 1},
    {jx::channel_mirror, "mirror.png", &jx::ShadeSample::mirror, 0, 1},
    {jx::channel_transparency, "transparency.png", &jx::ShadeSample::transparency, 0, 1},
    {jx::channel_refraction_index, "refraction_index.png", &jx::ShadeSample::refraction_index, 1, 2},
    {jx::channel_roughness, "roughness.png", &jx::ShadeSample::roughness, 0, 1},
};

// Non-numbers count as 0, the rest is clamped to [0, 1].
double unit(double v) {
    if (!(v >= 0)) return 0;
    return v > 1 ? 1 : v;
}

std::uint16_t to16(double v) { return static_cast<std::uint16_t>(std::lround(unit(v) * 65535.0)); }
std::uint16_t to8(double v) { return static_cast<std::uint16_t>(std::lround(unit(v) * 255.0)); }

}  // namespace

jx::ShadeSample bake_sample(const BakeOptions& o, int x, int y, double dx, double dy) {
    jx::ShadeSample s = base_material();
    const double texel = o.extent / o.size;
    s.object_position[0] = -0.5 * o.extent + (x + dx) * texel;
    s.object_position[1] = 0.5 * o.extent - (y + dy) * texel;
    s.object_position[2] = 0;
    s.spot_size = texel;
    return s;  // normal +Z and identity transforms: tangent, object and world space agree
}

std::vector<BakedMap> bake(const ShaderInstance& prepared, const BakeOptions& o) {
    if (o.size < 1 || o.size > max_picture_size) {
        throw HostError("the map size must be between 1 and " + std::to_string(max_picture_size));
    }
    if (!(o.extent > 0 && o.extent <= max_bake_extent)) {
        throw HostError("the extent must be a positive number up to " + std::to_string(max_bake_extent));
    }
    if (o.samples < 1 || o.samples > max_samples) {
        throw HostError("the samples per texel must be between 1 and " + std::to_string(max_samples));
    }
    const std::int32_t flags = prepared.flags();
    std::vector<BakedMap> maps;
    maps.push_back({"color.png", Picture(o.size, o.size, 3, 8)});
    maps.back().picture.srgb = true;
    maps.push_back({"normal.png", Picture(o.size, o.size, 3, 16)});
    std::vector<const GreyChannel*> greys;
    for (const GreyChannel& g : grey_channels) {
        if (flags & g.flag) {
            greys.push_back(&g);
            maps.push_back({g.file, Picture(o.size, o.size, 1, 16)});
        }
    }

    const int workers = worker_count(o.threads, o.size);
    std::vector<std::unique_ptr<ShaderInstance>> copies;
    for (int w = 0; w < workers; ++w) copies.push_back(std::make_unique<ShaderInstance>(prepared));

    for_each_row(
        o.size, workers,
        [&](int y, int worker) {
            ShaderInstance& instance = *copies[static_cast<std::size_t>(worker)];
            for (int x = 0; x < o.size; ++x) {
                double color[3] = {0, 0, 0}, normal[3] = {0, 0, 0}, grey[7] = {0, 0, 0, 0, 0, 0, 0};
                for (int i = 0; i < o.samples; ++i) {
                    double dx, dy;
                    sample_offset(i, o.samples, dx, dy);
                    jx::ShadeSample s = bake_sample(o, x, y, dx, dy);
                    instance.evaluate(s);
                    for (int k = 0; k < 3; ++k) {
                        color[k] += unit(s.color[k]);
                        normal[k] += std::isfinite(s.world_normal[k]) ? s.world_normal[k] : 0.0;
                    }
                    for (std::size_t g = 0; g < greys.size(); ++g) {
                        grey[g] += unit((s.*(greys[g]->field) - greys[g]->offset) / greys[g]->range);
                    }
                }
                const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                if (!(len > 0) || !std::isfinite(len)) {
                    normal[0] = normal[1] = 0;
                    normal[2] = 1;
                } else {
                    for (double& n : normal) n /= len;
                }
                for (int k = 0; k < 3; ++k) {
                    maps[0].picture.at(x, y, k) = to8(color[k] / o.samples);
                    maps[1].picture.at(x, y, k) = to16((normal[k] + 1.0) * 0.5);
                }
                for (std::size_t g = 0; g < greys.size(); ++g) {
                    maps[2 + g].picture.at(x, y, 0) = to16(grey[g] / o.samples);
                }
            }
        },
        o.progress, "bake " + prepared.server_name());
    return maps;
}

void write_maps(const std::string& dir, const std::vector<BakedMap>& maps) {
    prepare_output_directory(dir);
    std::vector<std::string> encoded;
    for (const BakedMap& m : maps) encoded.push_back(encode_png(m.picture));

    // Every map is complete under its temporary name before the first rename, so a
    // failure leaves the older maps of the directory as they were.
    std::vector<std::string> paths, temporaries;
    for (const BakedMap& m : maps) {
        paths.push_back((std::filesystem::path(dir) / m.file).string());
        temporaries.push_back(temporary_path_for(paths.back()));
    }
    std::size_t filled = 0;
    try {
        for (; filled < maps.size(); ++filled) write_temporary(temporaries[filled], paths[filled], encoded[filled]);
    } catch (...) {
        for (std::size_t i = 0; i < filled; ++i) discard_temporary(temporaries[i]);
        throw;
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
        try {
            commit_temporary(temporaries[i], paths[i]);
        } catch (...) {
            for (std::size_t k = i + 1; k < maps.size(); ++k) discard_temporary(temporaries[k]);
            throw;
        }
    }
}

}  // namespace jxhost
