// Sampling, lighting and the multi-threaded pixel loop of the preview.
#include "host/renderer.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/parallel.h"
#include "host/shade_sample.h"

namespace jxhost {

namespace {

// A channel for lighting: non-numbers become 0, the rest is clamped to [lo, hi].
double channel(double v, double lo, double hi) {
    if (!(v >= lo)) return v > hi ? hi : lo;  // NaN fails both tests and becomes lo
    return v > hi ? hi : v;
}

Vec3 from(const double v[3]) { return {v[0], v[1], v[2]}; }
void to(Vec3 v, double out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

Rgb add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb scale(Rgb a, double s) { return {a.r * s, a.g * s, a.b * s}; }

double radical_inverse_2(unsigned i) {
    double r = 0, f = 0.5;
    while (i) {
        if (i & 1u) r += f;
        i >>= 1;
        f *= 0.5;
    }
    return r;
}

}  // namespace

void sample_offset(int i, int k, double& dx, double& dy) {
    dx = (i + 0.5) / k;
    dy = radical_inverse_2(static_cast<unsigned>(i)) + 0.5 / k;
    if (dy >= 1.0) dy -= 1.0;
}

jx::ShadeSample base_material() { return default_sample(); }

namespace {

// The base material with the view's transforms: what every sample of a view starts from.
jx::ShadeSample view_sample(const View& view) {
    jx::ShadeSample s = base_material();
    for (int i = 0; i < 9; ++i) {
        s.object_transform[i] = view.object_transform[i];
        s.world_transform[i] = view.world_transform[i];
    }
    return s;
}

jx::ShadeSample hit_sample(const jx::ShadeSample& view_base, const SurfacePoint& point) {
    jx::ShadeSample s = view_base;
    to(point.object_position, s.object_position);
    to(point.world_normal, s.world_normal);
    // Object and world units agree (the object is only rotated); an oblique view
    // stretches the footprint along the slope, and the spot keeps its area.
    s.spot_size = point.footprint / std::sqrt(point.cos_incidence);
    return s;
}

double specular_exponent(double roughness) { return std::pow(2.0, 1.0 + 10.0 * (1.0 - roughness)); }

std::uint16_t encode_srgb8(double linear) {
    const double c = channel(linear, 0.0, 1.0);
    const double e = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return static_cast<std::uint16_t>(std::lround(channel(e, 0.0, 1.0) * 255.0));
}

// The last argument of a pure function and its answer, matched by its bits, so that a
// repeated answer is the very one the function gives. Neighbouring samples often share
// a colour, a roughness or (on the backdrop) a whole pixel, and these powers are a large
// part of the host's work per sample.
template <class R, R (*F)(double)>
class LastCall {
public:
    R operator()(double x) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
        if (bits != bits_) {
            bits_ = bits;
            value_ = F(x);
        }
        return value_;
    }

private:
    std::uint64_t bits_ = 0;  // of +0.0
    R value_ = F(0.0);
};

// What one thread keeps from sample to sample while it lights them.
struct ShadeMemo {
    LastCall<double, srgb_to_linear> linear[3];
    LastCall<double, specular_exponent> exponent;
    LastCall<std::uint16_t, encode_srgb8> srgb8[3];
};

}  // namespace

jx::ShadeSample make_sample(const View& view, const SurfacePoint& point) {
    return hit_sample(view_sample(view), point);
}

double srgb_to_linear(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint16_t to_srgb8(double linear) { return encode_srgb8(linear); }

namespace {

Rgb shade_with(const SurfacePoint& point, const jx::ShadeSample& e, ShadeMemo& memo) {
    Vec3 n = normalized(from(e.world_normal));
    const double len2 = dot(n, n);
    if (!(len2 > 0.5 && len2 < 1.5)) n = point.world_normal;  // a degenerate tilt: keep the surface's own
    const Vec3 d = point.ray.direction;
    const Vec3 v = d * -1.0;

    const Rgb albedo{memo.linear[0](channel(e.color[0], 0, 1)), memo.linear[1](channel(e.color[1], 0, 1)),
                     memo.linear[2](channel(e.color[2], 0, 1))};
    const double diffuse = channel(e.diffuse, 0, 1);
    const double luminous = channel(e.luminous, 0, 1);
    const double specular = channel(e.specular, 0, 1);
    const double mirror = channel(e.mirror, 0, 1);
    const double transparency = channel(e.transparency, 0, 1);
    const double roughness = channel(e.roughness, 0, 1);
    const double exponent = memo.exponent(roughness);

    double irradiance = ambient_light;
    double highlight = 0;
    for (const Light& l : scene_lights()) {
        const double nl = dot(n, l.direction);
        if (nl <= 0) continue;
        irradiance += l.intensity * nl;
        const Vec3 h = normalized(l.direction + v);
        const double nh = dot(n, h);
        if (nh > 0) highlight += l.intensity * std::pow(nh, exponent);
    }
    Rgb surface = scale(albedo, diffuse * irradiance + luminous);

    if (mirror > 0) {
        const Vec3 r = d - n * (2.0 * dot(d, n));
        surface = add(scale(surface, 1.0 - mirror), scale(environment(normalized(r)), mirror));
    }
    if (transparency > 0) {
        // One refracting interface, from air into the index; a total internal
        // reflection (index below 1) shows the mirrored ray instead.
        double index = e.refraction_index;
        if (!(index > 0.01 && index < 100)) index = 1.0;
        const double eta = 1.0 / index;
        const double cos_i = -dot(d, n);
        const Vec3 nn = cos_i >= 0 ? n : n * -1.0;
        const double ci = std::fabs(cos_i);
        const double k = 1.0 - eta * eta * (1.0 - ci * ci);
        const Vec3 t = k >= 0 ? normalized(d * eta + nn * (eta * ci - std::sqrt(k))) : normalized(d + nn * (2.0 * ci));
        const Rgb behind = backdrop({point.world_position, t});
        surface = add(scale(surface, 1.0 - transparency), scale(behind, transparency));
    }
    return add(surface, Rgb{specular * highlight, specular * highlight, specular * highlight});
}

// What every pixel of a render shares.
struct PixelPlan {
    const View& view;
    jx::ShadeSample base;                           // view_sample(view)
    std::vector<std::pair<double, double>> offsets;  // sample_offset for each sample

    PixelPlan(const View& v, int samples) : view(v), base(view_sample(v)) {
        offsets.resize(static_cast<std::size_t>(samples));
        for (int i = 0; i < samples; ++i) sample_offset(i, samples, offsets[static_cast<std::size_t>(i)].first,
                                                        offsets[static_cast<std::size_t>(i)].second);
    }
};

Rgb pixel(ShaderInstance& instance, const PixelPlan& plan, ShadeMemo& memo, int x, int y) {
    Rgb sum;
    for (const auto& [dx, dy] : plan.offsets) {
        const SurfacePoint p = trace_primary(plan.view, x + dx, y + dy);
        if (!p.hit) {
            sum = add(sum, backdrop(p.ray));
            continue;
        }
        jx::ShadeSample s = hit_sample(plan.base, p);
        instance.evaluate(s);
        sum = add(sum, shade_with(p, s, memo));
    }
    return scale(sum, 1.0 / static_cast<int>(plan.offsets.size()));
}

}  // namespace

Rgb shade(const SurfacePoint& point, const jx::ShadeSample& evaluated) {
    ShadeMemo memo;
    return shade_with(point, evaluated, memo);
}

Rgb render_pixel(ShaderInstance& instance, const View& view, int x, int y, int samples) {
    ShadeMemo memo;
    return pixel(instance, PixelPlan(view, samples), memo, x, y);
}

namespace {

void check_options(const RenderOptions& o) {
    if (o.size < 1 || o.size > max_picture_size) {
        throw HostError("the picture size must be between 1 and " + std::to_string(max_picture_size));
    }
    if (o.samples < 1 || o.samples > max_samples) {
        throw HostError("the samples per pixel must be between 1 and " + std::to_string(max_samples));
    }
}

// What one worker thread holds. Made on that thread, so its copy of the instance (which
// evaluate writes to) comes from that thread's own allocator arena and shares no cache
// line with another worker's, and its pages are first touched where they are used.
struct alignas(64) Worker {
    ShaderInstance instance;
    ShadeMemo memo;
    std::vector<std::uint8_t> row;  // 8-bit sRGB, three a pixel

    Worker(const ShaderInstance& prepared, int width)
        : instance(prepared), row(static_cast<std::size_t>(width) * 3) {}
};

// Renders every row on the workers, handing each to done(y, rgb) on the worker that
// made it, as 8-bit sRGB, three samples a pixel.
template <class Done>
void render_rows(const ShaderInstance& prepared, const RenderOptions& o, Done&& done) {
    const View view = make_view(o.shape, o.rotation, o.size, o.size);
    const PixelPlan plan(view, o.samples);
    const int workers = worker_count(o.threads, o.size);
    // Several shaders keep the current sample's values in their instance: one copy per thread.
    std::vector<std::unique_ptr<Worker>> crew(static_cast<std::size_t>(workers));
    for_each_row(
        o.size, workers,
        [&](int y, int worker) {
            if (o.abandon && o.abandon->load(std::memory_order_relaxed)) throw RenderAbandoned();
            std::unique_ptr<Worker>& w = crew[static_cast<std::size_t>(worker)];
            if (!w) w = std::make_unique<Worker>(prepared, o.size);
            std::uint8_t* out = w->row.data();
            for (int x = 0; x < o.size; ++x) {
                const Rgb c = pixel(w->instance, plan, w->memo, x, y);
                out[3 * x] = static_cast<std::uint8_t>(w->memo.srgb8[0](c.r));
                out[3 * x + 1] = static_cast<std::uint8_t>(w->memo.srgb8[1](c.g));
                out[3 * x + 2] = static_cast<std::uint8_t>(w->memo.srgb8[2](c.b));
            }
            done(y, static_cast<const std::uint8_t*>(out));
        },
        o.progress, o.label, o.span);
}

}  // namespace

Picture render(const ShaderInstance& prepared, const RenderOptions& o) {
    check_options(o);
    Picture picture(o.size, o.size, 3, 8);
    picture.srgb = true;
    const std::size_t stride = static_cast<std::size_t>(o.size) * 3;
    render_rows(prepared, o, [&](int y, const std::uint8_t* rgb) {
        std::uint16_t* out = picture.samples.data() + stride * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < stride; ++i) out[i] = rgb[i];
    });
    return picture;
}

std::string render_png(const ShaderInstance& prepared, const RenderOptions& o,
                       const std::vector<std::pair<std::string, std::string>>& text) {
    check_options(o);
    const std::size_t stride = static_cast<std::size_t>(o.size) * 3;
    // Left uninitialised: the workers touch its pages first, each the rows it makes.
    const std::unique_ptr<std::uint8_t[]> rows(new std::uint8_t[stride * static_cast<std::size_t>(o.size)]);
    PngStream png(o.size, o.size, 3, 8, {.srgb = true, .linear = false, .text = text});
    InOrder order(o.size, [&](int y) { png.write_row(rows.get() + stride * static_cast<std::size_t>(y)); });
    render_rows(prepared, o, [&](int y, const std::uint8_t* rgb) {
        std::memcpy(rows.get() + stride * static_cast<std::size_t>(y), rgb, stride);
        order.finished(y);
    });
    return png.finish();
}

}  // namespace jxhost
