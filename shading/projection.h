// Texture projection shared by the shaders that draw a two-dimensional
// pattern: the texture-frame normal, the projection axis (Cubic picks it from
// the normal), the in-plane indices, the four projections to (u, v), and the
// tilt of the normal by two slopes. Each shader passes its own row of tilt
// pairs and in-plane table; the rows are data, the code is one.
//
//     TextureFrame f;
//     texture_frame_begin(f, sample, inst.mapping, inst.axis, in_plane_common);
//     double P[3] = {pos[0] - c[0], pos[1] - c[1], pos[2] - c[2]};
//     project(f, P);                        // fills f.u, f.v
//     ... pattern at (f.u, f.v), slopes du, dv ...
//     bump_normal(f, brick_tilt, du, dv);   // tilts f.n
//     normal_from_texture(sample, f.n);
#pragma once

#include <cstdint>

#include <cmath>

#include <emmintrin.h>

#include "frame/shader_handler.h"
#include "noise/math_helpers.h"

namespace jx {

enum Mapping : std::int32_t {
    mapping_planar = 0,
    mapping_cylindrical = 1,
    mapping_spherical = 2,
    mapping_cubic = 3,
};

enum Axis : std::int32_t { axis_x = 0, axis_y = 1, axis_z = 2 };

// The two in-plane indices (p, q) for each projection axis a.
struct InPlaneTable {
    std::int8_t p[3];
    std::int8_t q[3];
};
inline constexpr InPlaneTable in_plane_common = {{2, 0, 0}, {1, 2, 1}};  // X: (Z, Y)
inline constexpr InPlaneTable in_plane_scale = {{1, 0, 0}, {2, 2, 1}};   // X: (Y, Z)

// How a shader turns its slopes (du, dv) into the tilt amounts (e1, e2) for one mapping:
// e1 = (swap ? dv : du), e2 = (swap ? du : dv), each negated when asked.
struct TiltPair {
    bool swap;
    bool negate_e1;
    bool negate_e2;
};
inline constexpr TiltPair tilt_du_dv = {false, false, false};       // (du, dv)
inline constexpr TiltPair tilt_dv_minus_du = {true, false, true};   // (dv, -du)
inline constexpr TiltPair tilt_minus_dv_du = {true, true, false};   // (-dv, du)
inline constexpr TiltPair tilt_dv_du = {true, false, false};        // (dv, du)

// One shader's tilt pairs by mapping: Planar and Cubic share the first.
struct TiltRow {
    TiltPair planar_cubic;
    TiltPair cylindrical;
    TiltPair spherical;
};

// Per-sample projection state.
struct TextureFrame {
    double n[3];          // texture-frame normal
    std::int32_t mapping; // as used: a damaged value falls back to Planar
    std::int32_t a;       // projection axis (a damaged axis falls back to Z)
    std::int32_t p, q;    // in-plane indices
    double u, v;          // texture coordinates, set by project
};

// Texture-frame normal: the world normal through world_transform (world -> object).
void normal_to_texture(const ShadeSample& sample, double n[3]);
// n through object_transform (object -> world) into the sample's normal, then to unit
// length. A zero-length result leaves the host's normal as it was.
void normal_from_texture(ShadeSample& sample, const double n[3]);

// Projection axis for Cubic mapping: largest absolute component, ties to the later axis.
std::int32_t cubic_axis(const double n[3]);

// Normal into the texture frame, axis, in-plane indices. A mapping outside 0..3 is
// taken as Planar and an axis outside 0..2 as Z (only a damaged stream holds them).
// u and v are zero until project.
void texture_frame_begin(TextureFrame& f, const ShadeSample& sample, std::int32_t mapping, std::int32_t axis,
                         const InPlaneTable& in_plane);

// (u, v) from the centred position P by the frame's mapping; angles in radians,
// u in [-pi, pi] for the angular mappings.
void project(TextureFrame& f, const double P[3]);

// Tilts f.n by the slopes, turned into (e1, e2) by the shader's row for the frame's
// mapping (no normalisation here; normal_from_texture does it).
void bump_normal(TextureFrame& f, const TiltRow& row, double du, double dv);

// The tilt itself, with the amounts already chosen. Under Spherical mapping a normal
// along the axis (or a NaN one) has no tangent: n is then left unchanged.
void bump_normal_amounts(TextureFrame& f, double e1, double e2);

// ---- inline definitions: every shader calls these once a sample ----

namespace detail {

// mat3_apply(m, v, out) with out[0] and out[1] as one lane pair, each lane the
// same operations in the same order as alone, so every bit is mat3_apply's
// (a NaN's payload aside, which no caller here lets reach a result).
inline __m128d mat3_apply_01(const double m[9], const double v[3]) {
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(v[0]), _mm_loadu_pd(m)),
                                 _mm_mul_pd(_mm_set1_pd(v[1]), _mm_loadu_pd(m + 3))),
                      _mm_mul_pd(_mm_set1_pd(v[2]), _mm_loadu_pd(m + 6)));
}
inline double mat3_apply_2(const double m[9], const double v[3]) { return v[0] * m[2] + v[1] * m[5] + v[2] * m[8]; }

// normal_from_texture for a w whose squared length overflowed.
void normal_from_texture_scaled(ShadeSample& sample, double w[3]);

}  // namespace detail

inline void normal_from_texture(ShadeSample& sample, const double n[3]) {
    const __m128d w01 = detail::mat3_apply_01(sample.object_transform, n);
    const double w2 = detail::mat3_apply_2(sample.object_transform, n);
    const __m128d squares = _mm_mul_pd(w01, w01);
    // dot(w, w), in its order.
    const double len2 = (_mm_cvtsd_f64(squares) + _mm_cvtsd_f64(_mm_unpackhi_pd(squares, squares))) + w2 * w2;
    // A zero or NaN length has no direction to keep: the host's normal stays.
    if (!(len2 > 0.0)) return;
    if (len2 > 1.7976931348623157e308) {
        double w[3];
        _mm_storeu_pd(w, w01);
        w[2] = w2;
        detail::normal_from_texture_scaled(sample, w);
        return;
    }
    // vec_normalize with the squared length already at hand: the same square
    // root and divisions, two of them as one lane pair.
    const __m128d len = _mm_sqrt_pd(_mm_set1_pd(len2));
    _mm_storeu_pd(sample.world_normal, _mm_div_pd(w01, len));
    sample.world_normal[2] = w2 / _mm_cvtsd_f64(len);
}

inline std::int32_t cubic_axis(const double n[3]) {
    const double x = jx::fabs(n[0]);
    const double y = jx::fabs(n[1]);
    const double z = jx::fabs(n[2]);
    if (x > y && x > z) return axis_x;
    if (x <= y && y > z) return axis_y;
    // Ties and NaN components end here.
    return axis_z;
}

inline void texture_frame_begin(TextureFrame& f, const ShadeSample& sample, std::int32_t mapping, std::int32_t axis,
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

inline void project(TextureFrame& f, const double P[3]) {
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

inline void bump_normal_amounts(TextureFrame& f, double e1, double e2) {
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

inline void bump_normal(TextureFrame& f, const TiltRow& row, double du, double dv) {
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
