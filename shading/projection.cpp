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
    }
    vec_normalize(w);
    sample.world_normal[0] = w[0];
    sample.world_normal[1] = w[1];
    sample.world_normal[2] = w[2];
}

std::int32_t cubic_axis(const double n[3]) {
    const double x = jx::fabs(n[0]);
    const double y = jx::fabs(n[1]);
    const double z = jx::fabs(n[2]);
    if (x > y && x > z) return axis_x;
    if (x <= y && y > z) return axis_y;
    // Ties and NaN components end here.
    return axis_z;
}

void texture_frame_begin(TextureFrame& f, const ShadeSample& sample, std::int32_t mapping, std::int32_t axis,
                         const InPlaneTable& in_plane) {
    normal_to_texture(sample, f.n);
    // Out-of-range values only come from a damaged settings stream; the panel offers
    // none. Planar along Z is what a fresh instance of most shaders draws.
    f.mapping = (mapping >= mapping_planar && mapping <= mapping_cubic) ? mapping : mapping_planar;
    if (f.mapping == mapping_cubic) {
        f.a = cubic_axis(f.n);
    } else {
        f.a = (axis >= axis_x && axis <= axis_z) ? axis : axis_z;
    }
    f.p = in_plane.p[f.a];
    f.q = in_plane.q[f.a];
    f.u = 0.0;
    f.v = 0.0;
}

void project(TextureFrame& f, const double P[3]) {
    switch (f.mapping) {
        case mapping_cylindrical:
            f.u = std::atan2(P[f.q], P[f.p]);
            f.v = P[f.a];
            break;
        case mapping_spherical:
            f.u = std::atan2(P[f.q], P[f.p]);
            f.v = std::atan2(P[f.a], std::sqrt(P[f.p] * P[f.p] + P[f.q] * P[f.q]));
            break;
        default:  // Planar and Cubic
            f.u = P[f.p];
            f.v = P[f.q];
            break;
    }
}

void bump_normal_amounts(TextureFrame& f, double e1, double e2) {
    double* n = f.n;
    const int p = f.p;
    const int q = f.q;
    const int a = f.a;
    switch (f.mapping) {
        case mapping_cylindrical: {
            const double tp = -n[q];
            const double tq = n[p];
            n[p] += e1 * tp;
            n[q] += e1 * tq;
            n[a] += e2;
            break;
        }
        case mapping_spherical: {
            double t[3];
            t[a] = 0.0;
            t[p] = -n[q];
            t[q] = n[p];
            // A normal along the axis has no tangent around it (and a NaN normal none at
            // all): leave n as it is rather than divide by a zero length.
            if (!(dot(t, t) > 0.0)) return;
            vec_normalize(t);
            double b[3];
            b[p] = t[q] * n[a] - t[a] * n[q];
            b[q] = t[a] * n[p] - t[p] * n[a];
            b[a] = t[p] * n[q] - t[q] * n[p];
            for (int k = 0; k < 3; ++k) n[k] = n[k] + e1 * t[k] + e2 * b[k];
            break;
        }
        default:  // Planar and Cubic
            n[p] += e1;
            n[q] += e2;
            break;
    }
}

void bump_normal(TextureFrame& f, const TiltRow& row, double du, double dv) {
    const TiltPair& pair = f.mapping == mapping_cylindrical ? row.cylindrical
                           : f.mapping == mapping_spherical ? row.spherical
                                                            : row.planar_cubic;
    double e1 = pair.swap ? dv : du;
    double e2 = pair.swap ? du : dv;
    if (pair.negate_e1) e1 = -e1;
    if (pair.negate_e2) e2 = -e2;
    bump_normal_amounts(f, e1, e2);
}

}  // namespace jx
