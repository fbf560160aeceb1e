// The noise shader's evaluate: pattern value, threshold weight, bump and blend.
#include <cmath>

#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/noise2/noise2.h"

namespace jx {

namespace {

constexpr double pi = 3.141592653589793;

// Triangle wave of period 2 between 0 and 1.
double fold(double x) {
    double r = pos_mod(x, 2.0);
    if (r > 1) r = 2 - r;
    return r;
}

}  // namespace

double noise2_pattern(const Noise2Instance& inst, const double q[3]) {
    const NoiseContext& c = inst.noise;
    switch (inst.noise_type) {
        case noise2_value: return (value_noise(15 * q[0], 15 * q[1], 15 * q[2], c) + 1) * 0.5;
        case noise2_value_gradient: return (value_gradient_noise(15 * q[0], 15 * q[1], 15 * q[2], c) + 1) * 0.5;
        case noise2_sparse_convolution:
            return (sparse_convolution_noise(15 * q[0], 15 * q[1], 15 * q[2], c) + 1) * 0.5;
        case noise2_fbm: return fold(fbm(q[0], q[1], q[2], c) * 0.4);
        case noise2_variable_lacunarity: return (vl_noise(q[0], q[1], q[2], c.distortion, c) + 1) * 0.5;
        case noise2_variable_lacunarity_fbm: return fold(vl_fbm(q[0], q[1], q[2], c));
        case noise2_fractalsum: return fold(fractal_sum(q[0], q[1], q[2], c));
        case noise2_turbulence: return fold(turbulence(q[0], q[1], q[2], c));
        case noise2_shaped: {
            double h = fractal_sum(q[0], q[1], q[2], c);
            return (std::sin(c.distortion * h * pi) + 1) * 0.5;
        }
        default:
            // A damaged type has no tables prepared: no effect anywhere (0 is below
            // every sensible threshold, and equal to the default minimum).
            return 0.0;
    }
}

bool noise2_threshold_weight(const Noise2Instance& inst, double g, double& m) {
    const double lo = inst.min_threshold;
    const double hi = inst.max_threshold;
    if (g < lo) {
        if (!inst.invert_min) return false;
        m = 1;
    } else if (g > hi) {
        if (inst.invert_max) return false;
        m = 1;
    } else {
        if (!(hi - lo > 0.0001)) return false;
        m = (g - lo) / (hi - lo);
    }
    return m > 0;
}

void noise2_evaluate(void* instance, ShadeSample* sample) {
    const auto& inst = *static_cast<const Noise2Instance*>(instance);
    double q[3];
    for (int k = 0; k < 3; ++k) {
        // A zero size divides to an infinity or NaN; the clamp below turns NaN into 0.
        q[k] = (sample->object_position[k] - inst.texture_center[k] - inst.velocity_offset[k]) / inst.noise_size[k];
    }
    double g = noise2_pattern(inst, q);
    if (g > 1) {
        g = 1;
    } else if (!(g >= 0)) {
        g = 0;
    }

    double m;
    if (!noise2_threshold_weight(inst, g, m)) return;

    if (inst.surface.adjust_bump) axis_bump(inst.surface, *sample, m);
    surface_adjust_blend(inst.surface, *sample, m);
}

}  // namespace jx
