// Evaluating a shader over a surface and encoding the channels as maps.
#include "host/bake.h"

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "frame/sample_channels.h"
#include "host/exr_io.h"
#include "host/output_file.h"
#include "host/parallel.h"
#include "host/png_io.h"
#include "host/renderer.h"

namespace jxhost {

namespace {

constexpr double pi = 3.14159265358979323846;

// A grey map for each single-valued channel of the sample; a PNG stores
// (value - offset) / range: 0..1, the refraction index from 1 to 3.
struct ScalarChannel {
    // Points into the jx::sample_channels table, so bake can read the value from a sample through
    // jx::channel_values.
    const jx::SampleChannel* channel;
    double offset, range;
};

// Gives nothing for color and normal, whose count is not 1, which lets callers use it to tell grey
// maps from three-channel ones. A refraction index of 1.5 is stored as (1.5 - 1) / 2 = 0.25.
std::optional<ScalarChannel> scalar_channel(const std::string& name) {
    for (const jx::SampleChannel& c : jx::sample_channels) {
        if (c.count != 1 || name != c.name) continue;
        if (c.flag == jx::channel_refraction_index) return ScalarChannel{&c, 1, 2};
        return ScalarChannel{&c, 0, 1};
    }
    return std::nullopt;
}

// Non-numbers count as 0, the rest is clamped to [0, 1].
double unit(double v) {
    // The negated test is also true for NaN, which a plain v < 0 would let through to the rounding
    // in map_picture.
    if (!(v >= 0)) return 0;
    return v > 1 ? 1 : v;
}

// Applied to each sample before it is added, so one NaN or infinity does not spoil the sum for the
// whole texel.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The floating-point ranges are written as negated conditions so that NaN is refused too. A spot
// size of 0 passes: bake_point then derives one from the texel width.
void check_options(const BakeOptions& o) {
    if (o.size < 1 || o.size > max_picture_size) {
        throw HostError("the map size must be between 1 and " + std::to_string(max_picture_size));
    }
    if (!(o.extent > 0 && o.extent <= max_bake_extent)) {
        throw HostError("the extent must be a positive number up to " + std::to_string(max_bake_extent));
    }
    if (o.samples < 1 || o.samples > max_samples) {
        throw HostError("the samples per texel must be between 1 and " + std::to_string(max_samples));
    }
    if (!(o.spot_size >= 0 && o.spot_size <= max_spot_size)) {
        throw HostError("the spot size must be a positive number up to " + std::to_string(max_spot_size));
    }
}

}  // namespace

// Compares every value with the same channel of the first texel, exactly and without tolerance. A
// map of a single texel is constant; a NaN after the first texel makes the map not constant.
bool BakedMap::constant() const {
    for (std::size_t i = static_cast<std::size_t>(channels); i < values.size(); ++i) {
        if (values[i] != values[i % static_cast<std::size_t>(channels)]) return false;
    }
    return true;
}

// Color and normal come first whatever the flags say, and bake relies on it: it writes them to
// maps[0] and maps[1] and the grey channels from maps[2] on.
std::vector<std::string> map_names(std::int32_t flags) {
    std::vector<std::string> names{"color", "normal"};
    for (const jx::SampleChannel& c : jx::sample_channels) {
        if (c.count == 1 && (flags & c.flag)) names.emplace_back(c.name);
    }
    return names;
}

// Builds the sample for one point of texel (x, y), with dx and dy as the offset inside it, plus
// the unit vectors right, up and out of the surface there. bake uses these to express the shaded
// normal relative to the surface.
BakePoint bake_point(const BakeOptions& o, const BakeSurface& s, int x, int y, double dx, double dy) {
    BakePoint b{};
    b.sample = base_material();
    const double across = (x + dx) / o.size;  // 0 at the left edge, 1 at the right
    const double down = (y + dy) / o.size;    // 0 at the top edge, 1 at the bottom
    double pos[3] = {0, 0, 0};
    for (double* v : {b.right, b.up, b.out}) v[0] = v[1] = v[2] = 0;
    switch (s.projection) {
        case BakeProjection::planar:
            // With size 4, extent 2, x = 0 and dx = 0.5, across is 0.125 and the position is -1 +
            // 0.25 = -0.75.
            pos[s.p] = -0.5 * o.extent + across * o.extent;
            // Rows count downwards while q grows upwards, hence the subtraction.
            pos[s.q] = 0.5 * o.extent - down * o.extent;
            b.right[s.p] = b.up[s.q] = b.out[s.axis] = 1;
            break;
        case BakeProjection::cylindrical: {
            // The left edge is at -pi and the middle of the map at 0, which faces the positive p
            // axis of the unit cylinder.
            const double angle = -pi + across * 2 * pi;
            const double c = std::cos(angle), sn = std::sin(angle);
            pos[s.p] = c;
            pos[s.q] = sn;
            pos[s.axis] = 0.5 * o.extent - down * o.extent;
            b.out[s.p] = c, b.out[s.q] = sn;
            // The direction in which the position moves as the angle grows, so it matches
            // increasing x in the map.
            b.right[s.p] = -sn, b.right[s.q] = c;
            b.up[s.axis] = 1;
            break;
        }
        case BakeProjection::spherical: {
            const double angle = -pi + across * 2 * pi, latitude = 0.5 * pi - down * pi;
            const double c = std::cos(angle), sn = std::sin(angle), cl = std::cos(latitude), sl = std::sin(latitude);
            pos[s.p] = cl * c;
            pos[s.q] = cl * sn;
            pos[s.axis] = sl;
            for (int k = 0; k < 3; ++k) b.out[k] = pos[k];
            b.right[s.p] = -sn, b.right[s.q] = c;
            // The direction of growing latitude. Like right, it keeps unit length at the poles,
            // where cl is 0, so the frame stays usable there.
            b.up[s.p] = -sl * c, b.up[s.q] = -sl * sn, b.up[s.axis] = cl;
            break;
        }
    }
    for (int k = 0; k < 3; ++k) {
        b.sample.object_position[k] = pos[k];
        b.sample.world_normal[k] = b.out[k];  // identity transforms: object and world agree
    }
    // Without a given spot size, one texel's share of the extent is used: extent 2 over size 4
    // gives 0.5.
    b.sample.spot_size = o.spot_size > 0 ? o.spot_size : o.extent / o.size;
    return b;
}

BakeSurface bake_surface(const ShaderInstance& prepared, const BakeOptions& o) {
    return o.surface ? *o.surface : shader_bake_surface(prepared);
}

std::vector<BakedMap> bake(const ShaderInstance& prepared, const BakeOptions& o) {
    check_options(o);
    const BakeSurface surface = bake_surface(prepared, o);
    // Widened before multiplying, so the product is not computed in int.
    const std::size_t texels = static_cast<std::size_t>(o.size) * static_cast<std::size_t>(o.size);
    std::vector<BakedMap> maps;
    std::vector<ScalarChannel> scalars;
    for (const std::string& name : map_names(prepared.flags())) {
        BakedMap m;
        m.name = name;
        m.size = o.size;
        m.channels = name == "color" || name == "normal" ? 3 : 1;
        m.values.assign(texels * static_cast<std::size_t>(m.channels), 0.0f);
        maps.push_back(std::move(m));
        // Pushed in the same order as the maps, so scalars[g] belongs to maps[2 + g].
        if (const std::optional<ScalarChannel> c = scalar_channel(name)) scalars.push_back(*c);
    }

    const int workers = worker_count(o.threads, o.size);
    std::vector<std::unique_ptr<ShaderInstance>> copies;
    // One copy per worker, made before any row runs, so no two workers evaluate the same instance.
    for (int w = 0; w < workers; ++w) copies.push_back(std::make_unique<ShaderInstance>(prepared));
    const double green = o.normal_convention == NormalConvention::directx ? -1.0 : 1.0;

    for_each_row(
        o.size, workers,
        [&](int y, int worker) {
            ShaderInstance& instance = *copies[static_cast<std::size_t>(worker)];
            for (int x = 0; x < o.size; ++x) {
                // The scalar array needs a slot for every single-valued channel in the sample
                // table; adding a channel there means enlarging it.
                double color[3] = {0, 0, 0}, normal[3] = {0, 0, 0}, scalar[7] = {0, 0, 0, 0, 0, 0, 0};
                for (int i = 0; i < o.samples; ++i) {
                    double dx, dy;
                    sample_offset(i, o.samples, dx, dy);
                    // Built anew for each sample, because evaluate overwrites the channels in
                    // place.
                    BakePoint b = bake_point(o, surface, x, y, dx, dy);
                    instance.evaluate(b.sample);
                    const double* n = b.sample.world_normal;
                    const double finite[3] = {finite_or_zero(n[0]), finite_or_zero(n[1]), finite_or_zero(n[2])};
                    // Projects the normal onto the surface frame. An undisturbed normal equals out
                    // and gives (0, 0, 1) under every projection.
                    normal[0] += dot3(finite, b.right);
                    normal[1] += dot3(finite, b.up);
                    normal[2] += dot3(finite, b.out);
                    for (int k = 0; k < 3; ++k) color[k] += finite_or_zero(b.sample.color[k]);
                    for (std::size_t g = 0; g < scalars.size(); ++g) scalar[g] += finite_or_zero(*jx::channel_values(b.sample, *scalars[g].channel));
                }
                const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
                // Normals that cancel out, or a length that overflows, have no direction to
                // normalize, so the texel gets the flat normal.
                if (!(len > 0) || !std::isfinite(len)) {
                    normal[0] = normal[1] = 0;
                    normal[2] = 1;
                } else {
                    for (double& v : normal) v /= len;
                }
                normal[1] *= green;
                const std::size_t texel = static_cast<std::size_t>(y) * static_cast<std::size_t>(o.size) + static_cast<std::size_t>(x);
                for (int k = 0; k < 3; ++k) {
                    // Color is averaged over the samples, while the normal sum was already brought
                    // to unit length. Each texel is written by its own row only, so the workers
                    // need no lock.
                    maps[0].values[texel * 3 + static_cast<std::size_t>(k)] = static_cast<float>(color[k] / o.samples);
                    maps[1].values[texel * 3 + static_cast<std::size_t>(k)] = static_cast<float>(normal[k]);
                }
                for (std::size_t g = 0; g < scalars.size(); ++g) {
                    maps[2 + g].values[texel] = static_cast<float>(scalar[g] / o.samples);
                }
            }
        },
        o.progress, "bake " + prepared.server_name());
    return maps;
}

std::optional<MapFormat> parse_map_format(const std::string& name) {
    if (name == "png") return MapFormat::png;
    if (name == "png8") return MapFormat::png8;
    if (name == "png16") return MapFormat::png16;
    if (name == "exr") return MapFormat::exr;
    if (name == "exr-half") return MapFormat::exr_half;
    return std::nullopt;
}

Picture map_picture(const BakedMap& m, int depth) {
    const bool color = m.name == "color", normal = m.name == "normal";
    Picture p(m.size, m.size, m.channels, depth);
    p.srgb = color;
    p.linear = !color;
    const std::optional<ScalarChannel> scalar = scalar_channel(m.name);
    const double top = depth == 16 ? 65535.0 : 255.0;
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        double v = m.values[i];
        if (normal) v = (v + 1.0) * 0.5;
        if (scalar) v = (v - scalar->offset) / scalar->range;
        // A normal component of 0 becomes 0.5 and is stored as 128 in 8 bits or 32768 in 16, since
        // lround rounds halves away from zero.
        p.samples[i] = static_cast<std::uint16_t>(std::lround(unit(v) * top));
    }
    return p;
}

MapFile encode_map(const BakedMap& m, MapFormat format, const ImageMetadata& metadata) {
    const bool color = m.name == "color";
    // Color falls through to PNG even when EXR was asked for.
    if ((format == MapFormat::exr || format == MapFormat::exr_half) && !color) {
        FloatImage image(m.size, m.size, m.channels == 3 ? std::vector<std::string>{"R", "G", "B"} : std::vector<std::string>{"Y"});
        image.half = format == MapFormat::exr_half;
        image.text = metadata_entries(metadata);
        // The values go in unscaled, so normals keep their sign and the refraction index its real
        // value.
        image.samples = m.values;
        return {m.name + ".exr", encode_exr(image)};
    }
    // Plain png means 8 bits for color and 16 for the other maps; color under either EXR format
    // also gets 16.
    Picture p = map_picture(m, format == MapFormat::png8 || (format == MapFormat::png && color) ? 8 : 16);
    p.text = metadata_entries(metadata);
    return {m.name + ".png", encode_png(p)};
}

std::vector<MapFile> encode_maps(const std::vector<BakedMap>& maps, MapFormat format, const ImageMetadata& metadata,
                                 int threads) {
    std::vector<MapFile> files(maps.size());
    for_each_row(
        static_cast<int>(maps.size()), threads,
        [&](int i, int) {
            const std::size_t k = static_cast<std::size_t>(i);
            // Each call fills its own slot, so the files keep the order of the maps whichever
            // finishes first.
            files[k] = encode_map(maps[k], format, metadata);
        },
        false, "");
    return files;
}

std::vector<std::string> write_maps(const std::string& dir, const std::vector<BakedMap>& maps, const MapWriting& how) {
    prepare_output_directory(dir);
    // Encoding everything first means an encoding error is thrown before any map is staged.
    const std::vector<MapFile> files = encode_maps(maps, how.format, how.metadata, 0);

    // Every map is complete under its temporary name before the first rename, so a
    // failure leaves the older maps of the directory as they were.
    std::vector<StagedFile> staged;
    std::vector<std::string> paths;
    try {
        for (const MapFile& f : files) {
            paths.push_back((std::filesystem::path(dir) / f.file).string());
            staged.push_back(stage_file(paths.back(), f.bytes, how.write));
        }
    } catch (...) {
        // Holds only the files staged before the failure, as the call that threw added nothing to
        // the list.
        for (const StagedFile& s : staged) discard_staged(s);
        throw;
    }
    commit_all(staged);
    return paths;
}

}  // namespace jxhost
