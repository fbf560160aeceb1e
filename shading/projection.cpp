// Texture projection: texture-frame normal, axis choice, (u, v) and the tilt of the normal.
#include "shading/projection.h"

#include <cmath>

#include "noise/math_helpers.h"

namespace jx {

void normal_to_texture(const ShadeSample& sample, double n[3]) {
    mat3_apply(sample.world_transform, sample.world_normal, n);
}

void normal_from_texture(ShadeSample& sample, const double n[3]) {
    double w[3];
    mat3_apply(sample.object_transform, n, w);
    double len2 = dot(w, w);
    // A zero or NaN length has no direction to keep: the host's normal stays.
    if (!(len2 > 0.0)) return;
    if (std::isinf(len2)) {
        // Finite components whose squares overflow: scale down first so the direction survives.
        double m = std::fmax(std::fmax(std::fabs(w[0]), std::fabs(w[1])), std::fabs(w[2]));
        if (!std::isfinite(m)) return;
        for (double& c : w) c /= m;
        vec_normalize(w);
    } else {
        // vec_normalize with the squared length already at hand: the same square
        // root and divisions, without forming the sum again.
        const double len = std::sqrt(len2);
        for (double& c : w) c = c / len;
    }
    sample.world_normal[0] = w[0];
    sample.world_normal[1] = w[1];
    sample.world_normal[2] = w[2];
}

}  // namespace jx
