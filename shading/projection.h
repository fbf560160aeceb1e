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

#include "frame/shader_handler.h"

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

}  // namespace jx
