// The preview renderer: for every pixel sample it builds the ShadeSample a
// renderer would, lets the shader evaluate it, and lights the result so that
// every channel a shader can change shows in the picture.
//
//     jxhost::ShaderInstance s(module, "JX_Noise2Shader");
//     s.init();
//     s.new_time(0, 0.0);
//     jxhost::RenderOptions o;            // sphere, 512 x 512, 9 samples per pixel
//     jxhost::Picture p = jxhost::render(s, o);
//
// Lighting (linear light; the shader's colours are taken as sRGB values):
//   diffuse   albedo * (diffuse * (ambient + sum of N.L over the two lights) + luminous)
//   mirror    the rest is mixed with the environment seen along the mirrored ray
//   specular  Blinn highlights of the lights, exponent 2^(1 + 10 (1 - roughness))
//   transparency  mixed with the backdrop seen along the ray refracted by the index
//   bump      the tilted world normal enters all of the above
#pragma once

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/plugin_abi.h"
#include "host/parallel.h"
#include "host/png_io.h"
#include "host/scene.h"
#include "host/shader_instance.h"

namespace jxhost {

struct RenderOptions {
    Shape shape = Shape::sphere;
    std::optional<Rotation> rotation;  // none: the shape's default
    int size = 512;                    // the picture is size x size pixels
    int samples = 9;                   // per pixel
    int threads = 0;                   // 0: every core
    bool progress = false;             // bar on stderr when it is a terminal
    std::string label = "render";      // shown beside the bar
    ProgressSpan span;                 // where this picture stands in a sequence
    // When set and it turns true, render stops between rows and throws RenderAbandoned
    // (a preview made stale by a newer change).
    const std::atomic<bool>* abandon = nullptr;
};

struct RenderAbandoned : std::runtime_error {
    RenderAbandoned() : std::runtime_error("render abandoned") {}
};

// Bounds memory: a picture of this size holds 8192^2 x 3 samples of 16 bits (400 MB).
inline constexpr int max_picture_size = 8192;
inline constexpr int max_samples = 1024;

// The offset of sample i of k inside its pixel, each coordinate in (0, 1): a
// Hammersley set, the same for every pixel and every run. One sample is the centre.
void sample_offset(int i, int k, double& dx, double& dy);

// The incoming channels of the preview material: grey 0.5, diffuse 0.8, specular 0.2,
// roughness 0.5, refraction index 1, nothing else.
jx::ShadeSample base_material();

// The ShadeSample a renderer hands a shader for this hit: position and normal, the
// view's transforms, the base material, and as spot size the pixel's footprint on
// the surface (its cone width over the square root of the incidence cosine).
jx::ShadeSample make_sample(const View& view, const SurfacePoint& point);

// The light leaving the hit towards the camera, given the channels after evaluate.
// Channels out of their range are clamped, non-numbers taken as zero.
Rgb shade(const SurfacePoint& point, const jx::ShadeSample& evaluated);

// 8-bit sRGB of a linear value, rounded; out of range values are clamped.
std::uint16_t to_srgb8(double linear);
double srgb_to_linear(double encoded);

// Renders the prepared instance (after init and new_time). Each worker thread
// evaluates its own copy of the instance; the picture does not depend on the thread
// count. Throws HostError for sizes or sample counts out of range.
Picture render(const ShaderInstance& prepared, const RenderOptions& options);

// The same picture as a PNG file in memory, tagged sRGB with the text chunks given: the
// bytes encode_png gives for render's picture with that text. Rows are encoded while the
// render runs, as soon as the rows above them are done.
std::string render_png(const ShaderInstance& prepared, const RenderOptions& options,
                       const std::vector<std::pair<std::string, std::string>>& text);

// One pixel, as render computes it (for tests and benchmarks).
Rgb render_pixel(ShaderInstance& instance, const View& view, int x, int y, int samples);

}  // namespace jxhost
