// Texture projection: texture-frame normal, axis choice, (u, v) and the tilt of the normal.
#include "shading/projection.h"

#include <cmath>

#include "noise/math_helpers.h"

namespace jx {

void normal_to_texture(const ShadeSample& sample, double n[3]) {
    mat3_apply(sample.world_transform, sample.world_normal, n);
}

namespace detail {

void normal_from_texture_scaled(ShadeSample& sample, double w[3]) {
    // Finite components whose squares overflow: scale down first so the direction survives.
    double m = std::fmax(std::fmax(std::fabs(w[0]), std::fabs(w[1])), std::fabs(w[2]));
    if (!std::isfinite(m)) return;
    for (int k = 0; k < 3; ++k) w[k] /= m;
    vec_normalize(w);
    sample.world_normal[0] = w[0];
    sample.world_normal[1] = w[1];
    sample.world_normal[2] = w[2];
}

}  // namespace detail

}  // namespace jx
