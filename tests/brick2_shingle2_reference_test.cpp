// The brick and shingle shaders against a plain evaluation written straight from
// their formulas, on random settings and on runs of nearby samples with jumps and
// hostile positions between them: every channel and working value must agree to
// the bit. The plain evaluation calls the one-point noises for every number (value
// noise at lattice points included), takes each chipping step on its own and keeps
// nothing between samples, where the shaders read lattice values straight from the
// table, share the steps' lattice work and remember the numbers of the last cells.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "host/shade_sample.h"
#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shading/cell_numbers.h"
#include "shaders/brick2/brick2.h"
#include "shaders/shingle2/shingle2.h"
#include "tests/test_support.h"

namespace {

using Rng = std::mt19937_64;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

double uniform(Rng& r, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }
int pick(Rng& r, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); }

using jxtest::same_bits;

// Keeps the low 32 bits, as wrapping integer arithmetic would. Callers form their sums in 64 bits,
// where they cannot overflow, and pass through the unsigned type here: 2147483648 becomes
// -2147483648.
std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// ---- The projection frame, plainly --------------------------------------------------

void apply(const double m[9], const double v[3], double out[3]) {
    // A row vector times the matrix, without translation. out must not be the same array as v,
    // because out[0] is written before v[0] is read for the other two.
    out[0] = v[0] * m[0] + v[1] * m[3] + v[2] * m[6];
    out[1] = v[0] * m[1] + v[1] * m[4] + v[2] * m[7];
    out[2] = v[0] * m[2] + v[1] * m[5] + v[2] * m[8];
}

// The sample as the pattern sees it: n is the normal in object space, a the index of the
// projection axis, p and q the two other axes, and u and v the pattern coordinates.
struct Frame {
    double n[3];
    int mapping, a, p, q;
    double u, v;
};

Frame plain_frame(const jx::ShadeSample& s, int mapping, int axis, const double centre[3]) {
    Frame f;
    apply(s.world_transform, s.world_normal, f.n);
    // Numbers outside the known range fall back to planar mapping, and on the next line to the z
    // axis. The random settings draw such numbers on purpose.
    f.mapping = mapping >= 0 && mapping <= 3 ? mapping : 0;
    f.a = axis >= 0 && axis <= 2 ? axis : 2;
    if (f.mapping == 3) {
        const double x = jx::fabs(f.n[0]), y = jx::fabs(f.n[1]), z = jx::fabs(f.n[2]);
        // Cubic mapping ignores the axis setting and projects along the largest normal component.
        // Ties go to the later axis: x must beat both others and y must beat z, so (1, 1, 0) gives
        // y and (1, 1, 1) gives z. Components that are not numbers end at z as well.
        if (x > y && x > z) f.a = 0;
        else if (x <= y && y > z) f.a = 1;
        else f.a = 2;
    }
    // For axes x, y and z the pair (p, q) is (z, y), (x, z) and (x, y), so with axis y a planar u
    // runs along x and v along z.
    const int ps[3] = {2, 0, 0}, qs[3] = {1, 2, 1};
    f.p = ps[f.a];
    f.q = qs[f.a];
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = s.object_position[k] - centre[k];
    if (f.mapping == 1) {
        // The cylinder takes the angle around the axis in radians as u and the position along the
        // axis as v. The sphere below uses the same angle, with the elevation above the p-q plane
        // as v.
        f.u = std::atan2(P[f.q], P[f.p]);
        f.v = P[f.a];
    } else if (f.mapping == 2) {
        f.u = std::atan2(P[f.q], P[f.p]);
        f.v = std::atan2(P[f.a], std::sqrt(P[f.p] * P[f.p] + P[f.q] * P[f.q]));
    } else {
        f.u = P[f.p];
        f.v = P[f.q];
    }
    return f;
}

// Bends the object-space normal in place by two slopes and leaves it unnormalised; write_normal
// scales it afterwards. What e1 and e2 act along depends on the mapping, so callers order and sign
// their slopes for each one.
void tilt(Frame& f, double e1, double e2) {
    double* n = f.n;
    const int p = f.p, q = f.q, a = f.a;
    if (f.mapping == 1) {
        // Both tangent parts are taken before n changes, since n[p] is overwritten before n[q] is
        // computed.
        const double tp = -n[q], tq = n[p];
        n[p] += e1 * tp;
        n[q] += e1 * tq;
        n[a] += e2;
    } else if (f.mapping == 2) {
        double t[3];
        t[a] = 0;
        t[p] = -n[q];
        t[q] = n[p];
        const double l2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
        // A normal along the axis has no direction around it, and dividing by its zero length
        // would spoil all components. The negated test also stops values that are not numbers.
        if (!(l2 > 0)) return;
        const double len = std::sqrt(l2);
        for (double& c : t) c = c / len;
        double b[3];
        // The cross product of t and n with components taken in the order p, q, a. For axes x and
        // y that order is mirrored, so the sign is opposite to the ordinary xyz product.
        b[p] = t[q] * n[a] - t[a] * n[q];
        b[q] = t[a] * n[p] - t[p] * n[a];
        b[a] = t[p] * n[q] - t[q] * n[p];
        for (int k = 0; k < 3; ++k) n[k] = n[k] + e1 * t[k] + e2 * b[k];
    } else {
        n[p] += e1;
        n[q] += e2;
    }
}

// Takes the normal back to world space at unit length. If no direction can be formed, the sample
// keeps the normal it came with.
void write_normal(jx::ShadeSample& s, const double n[3]) {
    double w[3];
    apply(s.object_transform, n, w);
    double l2 = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
    if (!(l2 > 0)) return;
    // Finite components can still overflow when squared, as 1e200 does. Dividing by the largest
    // first brings them to at most 1; an infinite component gives no direction and is refused.
    if (std::isinf(l2)) {
        const double m = std::fmax(std::fmax(std::fabs(w[0]), std::fabs(w[1])), std::fabs(w[2]));
        if (!std::isfinite(m)) return;
        for (double& c : w) c /= m;
    }
    const double len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (!(len > 0)) return;
    for (int k = 0; k < 3; ++k) s.world_normal[k] = w[k] / len;
}

double cell_random_plain(const jx::NoiseContext& c, std::int32_t i, std::int32_t j) {
    // Mixes the cell's row and column into one number. The remainder keeps the sign of the wrapped
    // sum, so k runs from -29281 to 29281; cell (0, 0) gives 6173.
    const std::int32_t k = wrap(std::int64_t{i} * 49861 + std::int64_t{j} * 34777 + 6173) % 29282;
    // Gradient noise is zero at lattice points, so the cell is sampled at its middle. The last
    // step maps -1 to 1 onto 0 to 1.
    return (jx::gradient_noise(i + 0.5, j + 0.5, k * 0.173, c) + 1) * 0.5;
}

// ---- Bricks, plainly ------------------------------------------------------------------

double chip_fold_plain(const jx::Brick2Instance& in, double x, double y, double w) {
    // Folds the fBm into a triangle wave: the remainder lies between 0 and 2, and the part above 1
    // is mirrored, so 1.3 becomes 0.7 and there is no jump at the turn.
    double m = jx::pos_mod(0.44 * jx::fbm(x, y, w, in.chip_noise), 2.0);
    if (m > 1) m = 2 - m;
    return m;
}

struct BrickWork {
    double cell_width;
};

// Works in stages: find the cell, return early in mortar, collect the slopes from bevel and
// chipping, choose the colour, then write the normal and colour. The instance is const, so nothing
// remembered by the shader's own evaluation can be changed from here.
BrickWork brick_plain(const jx::Brick2Instance& in, jx::ShadeSample& s) {
    Frame f = plain_frame(s, in.mapping, in.axis, in.texture_center);
    const double W = in.cell_width, H = in.row_height;
    const double P_a = s.object_position[f.a] - in.texture_center[f.a];
    // Planar and cubic patterns also repeat in depth, and the layer lets bricks behind one another
    // differ in type. Curved mappings have a single layer.
    const std::int32_t layer = (f.mapping == 1 || f.mapping == 2) ? 1 : jx::floor_div(P_a, W);
    // The distance by which a cell's left edge moves to the right. The test for zero is needed
    // here too, because the step to the previous column below calls this whatever the
    // randomization is.
    auto shift = [&](std::int32_t row, std::int32_t col) {
        if (in.width_randomization == 0.0) return 0.0;
        return cell_random_plain(in.brick_noise, row, col) * in.width_randomization * W;
    };
    std::int32_t row = jx::floor_div(f.v, H);
    // Each row slides by a further share of the cell width: with an offset of 0.5 and a width of
    // 0.315, row 1 moves by 0.1575 and row 2 by a whole cell.
    const double x = f.u - row * in.row_offset * W;
    std::int32_t col = jx::floor_div(x, W);
    double d_left = 0, d_right = 0;
    if (in.width_randomization > 0) {
        d_left = shift(row, col);
        d_right = shift(row, jx::wrap_add(col, 1));
    }
    const double y_local = jx::pos_mod(f.v, H);
    const double fr = x - col * W;
    double x_local;
    if (fr >= d_left) {
        x_local = fr - d_left;
    } else {
        // A point left of its cell's moved edge belongs to the previous brick. With W = 1, edge
        // shifts of 0.2 and 0.3 and fr = 0.1, the point lies at 1 - 0.2 + 0.1 = 0.9 in a cell 1 -
        // 0.2 + 0.3 = 1.1 wide. The old left shift must be handed over as the right one before it
        // is replaced.
        col = jx::wrap_add(col, -1);
        d_right = d_left;
        d_left = shift(row, col);
        x_local = W - d_left + fr;
    }
    const double cw = W - d_left + d_right;
    const BrickWork o = {cw};
    // Written as a negated "inside" test, so a position that is not a number counts as mortar.
    // Mortar keeps the incoming normal and gets no colour variation.
    if (!(x_local >= 0 && x_local <= cw - in.mortar_width && y_local >= 0 && y_local <= in.brick_height)) {
        for (int i = 0; i < 3; ++i) s.color[i] = in.mortar_color_unit[i];
        return o;
    }
    // The bevel is a tenth of the brick height wide on all four sides, the left and right ones
    // included.
    const double d = 0.1 * in.brick_height, k = 5 * in.bump_depth, bw = cw - in.mortar_width;
    // The slope rises from 0 at the inner end of the bevel to k at the brick's edge: h(0.5) is
    // 0.625 k and h(1) is k.
    auto h = [k](double t) { return t * k * (1 + t - t * t); };
    double du = x_local < d ? -h(1 - x_local / d) : x_local > bw - d ? h(1 - (bw - x_local) / d) : 0.0;
    double dv = y_local < d                         ? -h(1 - y_local / d)
                : y_local > in.brick_height - d ? h(1 - (in.brick_height - y_local) / d)
                                                    : 0.0;
    if (in.use_chipping) {
        // w moves each brick to its own slice of the noise, so chips do not run on from one brick
        // to the next.
        const double sc = 0.1 * in.chip_size, w = col * 245.2 + row * 17.0, thr = in.chip_threshold;
        const double cx = f.u / sc, cy = f.v / sc;
        const double m0 = chip_fold_plain(in, cx, cy, w);
        // The folded value lies between 0 and 1, so a threshold of 0 or less chips everywhere, one
        // above 1 nowhere, and one that is not a number fails the test and leaves the bevel alone.
        if (m0 >= thr) {
            // Taking 1.05 and not 1 leaves 0.05 to divide by when the threshold is exactly 1.
            const double span = 1.05 - thr;
            const double g0 = (m0 - thr) / span;
            // The slope is the change in chip height one spot size along u and along v. A spot
            // size of 0 samples the same point again and gives no slope.
            const double g1 = (chip_fold_plain(in, cx + s.spot_size, cy, w) - thr) / span;
            const double g2 = (chip_fold_plain(in, cx, cy + s.spot_size, w) - thr) / span;
            const double cdu = 80 * in.chip_depth * (g1 - g0), cdv = 80 * in.chip_depth * (g2 - g0);
            // Damaged fBm settings can give slopes that are not finite. Both are then dropped and
            // the bevel stays.
            if (std::isfinite(cdu) && std::isfinite(cdv)) {
                du = du + cdu;
                dv = dv + cdv;
            }
        }
    }
    int type = 1;
    if (in.brick_types > 1) {
        const double r = std::fabs(jx::value_noise(row, col, layer, in.brick_noise));
        // The fractions add up along one random number: with 0.3 and 0.2, values below 0.3 give
        // type 2, below 0.5 type 3, and the rest type 1, which keeps the incoming colour.
        if (r < in.type_fraction[0]) type = 2;
        else if (in.brick_types > 2 && r < in.type_fraction[0] + in.type_fraction[1]) type = 3;
    }
    double color[3] = {s.color[0], s.color[1], s.color[2]};
    if (type > 1) {
        const int t = type - 2;
        if (in.use_noise_coloring[t]) {
            const double z = in.noise_size[t] * 0.045;
            const double g = std::fabs(jx::value_gradient_noise(f.u / z, f.v / z, 0, in.color_noise));
            for (int i = 0; i < 3; ++i) color[i] = (1 - g) * in.alt_color_unit[t][i] + g * in.noise_color_unit[t][i];
        } else {
            for (int i = 0; i < 3; ++i) color[i] = in.alt_color_unit[t][i];
        }
    }
    if (in.color_randomization > 0) {
        const double r2 = std::fabs(jx::value_noise(row, col, 117, in.brick_noise));
        // This can only darken while the randomization is between 0 and 1: r2 = 0.5 with 0.2 gives
        // a factor of 0.9.
        const double factor = 1 - r2 * in.color_randomization;
        if (std::isfinite(factor))
            for (double& c : color) c = c * factor;
    }
    // Curved mappings take the slopes in swapped order. The signs belong to each shader's
    // formulas: for the sphere this one passes -dv where shingle_plain passes dv.
    if (f.mapping == 1) tilt(f, dv, -du);
    else if (f.mapping == 2) tilt(f, -dv, du);
    else tilt(f, du, dv);
    write_normal(s, f.n);
    for (int i = 0; i < 3; ++i) s.color[i] = color[i];
    return o;
}

// ---- Shingles, plainly ----------------------------------------------------------------

struct ShingleWork {
    double u, v, x_local, y_local, cell_width, diffuse_factor;
    std::int32_t row, col;
};

// Shares the cell search with the bricks but has no mortar, so every sample runs to the end. It
// shades through the diffuse channel as well as through the normal and colour.
ShingleWork shingle_plain(const jx::Shingle2Instance& in, jx::ShadeSample& s) {
    Frame f = plain_frame(s, in.mapping, in.axis, in.texture_center);
    const jx::NoiseContext& c = in.shingle_noise;
    const double W = in.shingle_width, H = in.shingle_height, sr = in.size_randomization;
    ShingleWork o{};
    o.u = f.u;
    o.v = f.v;
    o.row = jx::floor_div(f.v, H);
    const double x = f.u - o.row * in.row_offset * W;
    o.col = jx::floor_div(x, W);
    // R is kept apart from the shift because the random edging below uses it again. When the point
    // moves to the previous column, R has to be drawn anew with it.
    double R = cell_random_plain(c, o.row, o.col);
    double d_left = R * sr * W;
    double d_right = cell_random_plain(c, o.row, jx::wrap_add(o.col, 1)) * sr * W;
    o.y_local = jx::pos_mod(f.v, H);
    const double fr = x - o.col * W;
    if (fr >= d_left) {
        o.x_local = fr - d_left;
    } else {
        o.col = jx::wrap_add(o.col, -1);
        d_right = d_left;
        R = cell_random_plain(c, o.row, o.col);
        d_left = R * sr * W;
        o.x_local = W - d_left + fr;
    }
    o.cell_width = W - d_left + d_right;

    const double cw = o.cell_width, xl = o.x_local, yl = o.y_local;
    const double k = 0.001 * in.edge_width * H;
    double du = 0, dv = 0.2, factor = 1;
    if (xl < k) {
        du = -3.5;
        // Shading falls to half at the very edge: xl = 0 gives 0.5, xl = k / 2 gives 0.75, and at
        // k it is back to 1.
        factor = 0.5 + 0.5 * xl / k;
    } else if (xl > cw - k) {
        du = 3.5;
        factor = 0.5 + 0.5 * (cw - xl) / k;
    } else if (in.use_diffuse_gradient != 0) {
        // Runs from diffuse_max at the bottom of the shingle, where yl is 0, to diffuse_min at its
        // top.
        const double D = in.diffuse_min + (in.diffuse_max - in.diffuse_min) * (1 - yl / H);
        // Mirrors the position about the middle, so a quarter and three quarters of the width both
        // give 0.5. The factor below is then 0.8 at the sides and full in the middle; the test two
        // lines down keeps a negative number or a NaN out of the root.
        double m = 2 * xl / cw;
        if (m > 1) m = 2 - m;
        if (!(m >= 0)) m = 0;
        factor = D * (0.8 + (1 - 0.8) * std::sqrt(m));
    }
    double e;
    if (in.use_random_edging != 0) {
        const double d0 = 0.04 * H;
        const double N = jx::value_noise(25 * f.u, 15 * f.v, 0, c);
        // The edge height swings between two limits as N goes from -1 to 1: d0 at the low end and
        // 1.7 * (R + 1) * d0 at the high end, both times edge_width. R makes the upper limit
        // differ from shingle to shingle.
        e = in.edge_width * (d0 + (1.7 * (R + 1) * d0 - d0) * (N + 1) / 2);
    } else {
        e = 0.001 * in.shingle_width * in.edge_width;
    }
    // Comes after the side edges, so in a corner the lower edge sets the shading while the
    // sideways slope du stays.
    if (yl < e) {
        dv = -8;
        factor = 0.5 + 0.5 * yl / e;
    }
    if (!std::isfinite(factor)) factor = 1;
    o.diffuse_factor = factor;
    if (f.mapping == 1) tilt(f, dv, -du);
    else if (f.mapping == 2) tilt(f, dv, du);
    else tilt(f, du, dv);
    write_normal(s, f.n);

    int type = 1;
    if (in.shingle_types > 1) {
        const double r = std::fabs(jx::value_noise(o.row, o.col, 0, c));
        if (r < in.type_fraction[0]) type = 2;
        else if (in.shingle_types > 2 && r < in.type_fraction[0] + in.type_fraction[1]) type = 3;
    }
    if (type > 1) {
        const int i = type - 2;
        if (in.use_noise_coloring[i] != 0) {
            const double z = in.noise_size[i] * 0.02;
            const double g = std::fabs(jx::value_gradient_noise(f.u / z, f.v / z, 0, in.color_noise));
            for (int q = 0; q < 3; ++q) s.color[q] = (1 - g) * in.alt_color_unit[i][q] + g * in.noise_color_unit[i][q];
        } else {
            for (int q = 0; q < 3; ++q) s.color[q] = in.alt_color_unit[i][q];
        }
    }
    // Unlike the bricks, very small settings up to 0.001 count as none. The factor also applies to
    // the incoming colour of type 1 shingles.
    if (in.color_randomization > 0.001) {
        const std::int32_t a = wrap(std::int64_t{o.row} * 967 + 3041) % 14406;
        const std::int32_t b = wrap(std::int64_t{o.col} * 1366 + 1283) % 6075;
        const double R2 = (jx::gradient_noise(a + 0.5, 0.33, b + 0.5, c) + 1) * 0.5;
        for (double& q : s.color) q = q * (1 - R2 * in.color_randomization);
    }
    s.diffuse = s.diffuse * o.diffuse_factor;
    return o;
}

// ---- Settings and samples -------------------------------------------------------------

jx::Brick2Instance random_brick(Rng& r) {
    jx::Brick2Instance in;
    // Defaults cover the settings; clearing first gives everything else, such as the tables and
    // remembered numbers, a known start.
    std::memset(&in, 0, sizeof in);
    jx::shader_defaults(jx::brick2_parts, in);
    // One step past each end of the valid range, to reach the fallbacks.
    in.mapping = pick(r, -1, 4);
    in.axis = pick(r, -1, 3);
    in.brick_width = uniform(r, 0.05, 0.6);
    in.brick_height = uniform(r, 0.02, 0.3);
    in.mortar_width = pick(r, 0, 5) == 0 ? 0.0 : uniform(r, 0, 0.05);
    in.row_offset = uniform(r, -1, 1);
    in.color_randomization = pick(r, 0, 3) == 0 ? 0.0 : uniform(r, 0, 1);
    in.width_randomization = pick(r, 0, 2) == 0 ? 0.0 : uniform(r, 0, 1);
    in.bump_depth = uniform(r, -2, 2);
    in.use_chipping = pick(r, 0, 3) != 0;
    in.chip_size = uniform(r, 0.2, 3);
    // The fixed values chip everything, nearly nothing or nothing. Both random entries are drawn
    // whichever is picked, so the generator's sequence does not depend on the choice.
    const double thresholds[] = {uniform(r, 0.1, 0.9), uniform(r, 0.1, 0.9), -0.5, 0.0, 1.0, 1.5, 2.5, nan};
    in.chip_threshold = thresholds[pick(r, 0, 7)];
    in.chip_depth = uniform(r, -2, 2);
    in.chip_noise.octaves = uniform(r, 1, 8);
    in.chip_noise.lacunarity = uniform(r, 1.5, 3);
    in.chip_noise.fractal_dimension = uniform(r, -0.5, 1.5);
    // Damaged fBm settings: weights that are negative or not numbers.
    if (pick(r, 0, 5) == 0) in.chip_noise.lacunarity = uniform(r, -3, 0.5);
    in.brick_types = pick(r, 0, 4);
    for (int t = 0; t < 2; ++t) {
        in.use_noise_coloring[t] = pick(r, 0, 1);
        in.noise_size[t] = uniform(r, 0.2, 3);
        in.type_fraction[t] = uniform(r, 0, 0.6);
    }
    for (double& c : in.texture_center) c = uniform(r, -1, 1);
    // One setting in four takes a seed from the whole integer range, so that the derived seeds
    // wrap as well.
    in.brick_noise.seed = pick(r, 0, 3) == 0 ? pick(r, int_min, int_max) : pick(r, 0, 32767);
    jx::brick2_init(&in);
    // An octave count changed after init, as the fBm reads it: whole, none, past the cap, damaged.
    const double counts[] = {3.0, 0.0, 0.4, 12.5, 40.0, -2.5, inf, -inf, nan};
    // Set after init, which would have limited it to 12, so the evaluation itself meets these
    // counts.
    if (pick(r, 0, 4) == 0) in.chip_noise.octaves = counts[pick(r, 0, 8)];
    return in;
}

jx::Shingle2Instance random_shingle(Rng& r) {
    jx::Shingle2Instance in;
    std::memset(&in, 0, sizeof in);
    jx::shader_defaults(jx::shingle2_parts, in);
    in.mapping = pick(r, -1, 4);
    in.axis = pick(r, -1, 3);
    in.shingle_width = uniform(r, 0.05, 0.6);
    in.shingle_height = uniform(r, 0.02, 0.3);
    in.row_offset = uniform(r, -1, 1);
    in.edge_width = uniform(r, 0, 3);
    in.shingle_types = pick(r, 0, 4);
    in.color_randomization = pick(r, 0, 3) == 0 ? 0.0 : uniform(r, 0, 1);
    in.size_randomization = pick(r, 0, 3) == 0 ? 0.0 : uniform(r, 0, 1);
    in.use_random_edging = pick(r, 0, 1);
    in.use_diffuse_gradient = pick(r, 0, 1);
    in.diffuse_min = uniform(r, 0, 1);
    // May come out below diffuse_min, which turns the gradient upside down.
    in.diffuse_max = uniform(r, 0, 1.5);
    for (int t = 0; t < 2; ++t) {
        in.use_noise_coloring[t] = pick(r, 0, 1);
        in.noise_size[t] = uniform(r, 0.2, 3);
        in.type_fraction[t] = uniform(r, 0, 0.6);
    }
    for (double& c : in.texture_center) c = uniform(r, -1, 1);
    in.shingle_noise.seed = pick(r, 0, 3) == 0 ? pick(r, int_min, int_max) : pick(r, 0, 32767);
    // Init comes last because it derives its values from the settings above.
    jx::shingle2_init(&in);
    return in;
}

// A walk through object space: mostly small steps, so that samples share cells
// and the memos are read, now and then a jump, a far or hostile position.
struct Walk {
    double pos[3] = {0, 0, 0};
    double step[3] = {0.01, 0.005, 0.002};

    void next(Rng& r) {
        // On average one step in forty is a jump and one in forty a far position; the rest are
        // small.
        const int kind = pick(r, 0, 39);
        if (kind == 0) {
            for (int k = 0; k < 3; ++k) pos[k] = uniform(r, -3, 3);
            for (double& s : step) s = uniform(r, -0.05, 0.05);
        } else if (kind == 1) {
            // Divided by the cell sizes, the large values here lie beyond the 32-bit range of rows
            // and columns. Infinity and NaN absorb the small steps, so such a coordinate stays
            // hostile until it is overwritten.
            const double far[] = {1e6, 3e9, 2147483648.0 * 0.3, 1e300, inf, -inf, nan, 0.0, -0.0, 1.0};
            pos[pick(r, 0, 2)] = far[pick(r, 0, 9)] * (pick(r, 0, 1) ? 1 : -1);
        } else {
            for (int k = 0; k < 3; ++k) pos[k] += step[k];
        }
    }
};

jx::ShadeSample walk_sample(Rng& r, const Walk& w) {
    jx::ShadeSample s = jxhost::default_sample();
    for (int k = 0; k < 3; ++k) s.object_position[k] = w.pos[k];
    s.spot_size = pick(r, 0, 9) == 0 ? 0.0 : uniform(r, 0, 0.01);
    // Half the samples get arbitrary matrices, which need be neither rotations nor inverses of
    // each other. The normals below are not of unit length either.
    if (pick(r, 0, 1)) {
        for (double& m : s.object_transform) m = uniform(r, -1, 1);
        for (double& m : s.world_transform) m = uniform(r, -1, 1);
    }
    for (double& n : s.world_normal) n = uniform(r, -1, 1);
    for (double& c : s.color) c = uniform(r, 0, 1);
    s.diffuse = uniform(r, 0, 1);
    return s;
}

// Compares bytes, so equal NaN patterns agree, 0.0 and -0.0 differ, and a channel that should have
// been left alone is checked too.
bool same_sample(const jx::ShadeSample& a, const jx::ShadeSample& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(Brick2ShingleReference, LatticeValueIsValueNoiseAtTheLatticePoint) {
    Rng r(515);
    // 255, 256 and -256 lie around the table's period of 256, and the integer limits show whether
    // stepping to a neighbouring lattice point wraps properly.
    const std::int32_t edges[] = {0, 1, -1, 117, 255, 256, -256, int_max, int_min, int_max - 1, int_min + 1};
    for (int seed = 0; seed < 12; ++seed) {
        jx::NoiseContext c{};
        c.seed = seed < 4 ? seed : pick(r, int_min, int_max);
        jx::value_table_init(c);
        for (std::int32_t i : edges)
            for (std::int32_t j : edges)
                for (std::int32_t k : edges)
                    ASSERT_EQ(jx::value_noise_at_lattice(i, j, k, c), jx::value_noise(i, j, k, c)) << i << " " << j << " " << k;
        for (int m = 0; m < 2000; ++m) {
            const std::int32_t i = pick(r, int_min, int_max), j = pick(r, -300, 300), k = pick(r, int_min, int_max);
            ASSERT_EQ(jx::value_noise_at_lattice(i, j, k, c), jx::value_noise(i, j, k, c)) << i << " " << j << " " << k;
        }
    }
}

TEST(Brick2ShingleReference, BricksAgreeWithAPlainEvaluationToTheBit) {
    Rng r(20261222);
    int bricks = 0;
    for (int setting = 0; setting < 150; ++setting) {
        const jx::Brick2Instance in = random_brick(r);
        // The shader works on this copy and carries its remembered numbers through all 120
        // samples, while the plain evaluation reads the untouched original. A number kept too long
        // shows up as a difference.
        jx::Brick2Instance work = in;
        Walk w;
        for (int i = 0; i < 120; ++i) {
            w.next(r);
            jx::ShadeSample mine = walk_sample(r, w);
            jx::ShadeSample plain = mine;
            jx::brick2_evaluate(&work, &mine);
            const BrickWork o = brick_plain(in, plain);
            SCOPED_TRACE(::testing::Message() << "setting " << setting << " sample " << i);
            ASSERT_TRUE(same_bits(work.current_cell_width, o.cell_width));
            ASSERT_TRUE(same_sample(mine, plain));
            if (!same_bits(mine.color[0], in.mortar_color_unit[0])) ++bricks;
        }
    }
    // Guards against a run that mostly hits mortar, where little is compared: of 150 * 120 = 18000
    // samples, more than 8000 must be brick.
    EXPECT_GT(bricks, 8000);
}

TEST(Brick2ShingleReference, ShinglesAgreeWithAPlainEvaluationToTheBit) {
    Rng r(19970302);
    for (int setting = 0; setting < 150; ++setting) {
        const jx::Shingle2Instance in = random_shingle(r);
        jx::Shingle2Instance work = in;
        Walk w;
        for (int i = 0; i < 120; ++i) {
            w.next(r);
            jx::ShadeSample mine = walk_sample(r, w);
            jx::ShadeSample plain = mine;
            jx::shingle2_evaluate(&work, &mine);
            const ShingleWork o = shingle_plain(in, plain);
            SCOPED_TRACE(::testing::Message() << "setting " << setting << " sample " << i);
            // Working values are checked before the sample and in roughly the order they arise, so
            // the first failure points to the earliest stage that differs.
            ASSERT_TRUE(same_bits(work.tex_u, o.u));
            ASSERT_TRUE(same_bits(work.tex_v, o.v));
            ASSERT_EQ(work.row, o.row);
            ASSERT_EQ(work.col, o.col);
            ASSERT_TRUE(same_bits(work.x_local, o.x_local));
            ASSERT_TRUE(same_bits(work.y_local, o.y_local));
            ASSERT_TRUE(same_bits(work.current_cell_width, o.cell_width));
            ASSERT_TRUE(same_bits(work.diffuse_factor, o.diffuse_factor));
            ASSERT_TRUE(same_sample(mine, plain));
        }
    }
}

// A memo holds numbers of the tables init built: an instance that is given another
// seed and initialised again must not answer from the numbers of the old one.
TEST(Brick2ShingleReference, InitForgetsTheNumbersOfTheOldTables) {
    jx::ShadeSample s = jxhost::default_sample();
    s.object_position[0] = 0.37;
    s.object_position[1] = 0.21;
    s.object_position[2] = 0.21;

    jx::Shingle2Instance shingle;
    std::memset(&shingle, 0, sizeof shingle);
    jx::shader_defaults(jx::shingle2_parts, shingle);
    jx::shingle2_init(&shingle);
    jx::ShadeSample first = s;
    jx::shingle2_evaluate(&shingle, &first);
    shingle.shingle_noise.seed = 4242;
    jx::shingle2_init(&shingle);
    // The position is the same as before, so the same cell is looked up and a remembered number
    // would match it.
    jx::ShadeSample again = s, plain = s;
    jx::shingle2_evaluate(&shingle, &again);
    shingle_plain(shingle, plain);
    EXPECT_TRUE(same_sample(again, plain));
    // The new seed must really change the picture, or the check above would pass on old numbers
    // too.
    EXPECT_FALSE(same_sample(again, first));

    jx::Brick2Instance brick;
    std::memset(&brick, 0, sizeof brick);
    jx::shader_defaults(jx::brick2_parts, brick);
    // With the default of 0 the edges do not move and the cell numbers are not used at all.
    brick.width_randomization = 0.8;
    jx::brick2_init(&brick);
    first = s;
    jx::brick2_evaluate(&brick, &first);
    brick.brick_noise.seed = 4242;
    jx::brick2_init(&brick);
    again = s;
    plain = s;
    jx::brick2_evaluate(&brick, &again);
    // brick_plain also fills in plain, so this line has to come before the comparison of the
    // samples.
    EXPECT_TRUE(same_bits(brick.current_cell_width, brick_plain(brick, plain).cell_width));
    EXPECT_TRUE(same_sample(again, plain));
    EXPECT_FALSE(same_sample(again, first));
}

}  // namespace
