// The bumpy and cells shaders against a plain, unoptimised evaluation written
// straight from their formulas, on random settings and samples: every channel
// and working value must agree to the bit. The plain evaluation hashes every
// lattice point on its own, reads the mask afresh at every corner, runs the
// spline through spline4 and keeps no state between the three samples of a slope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "host/shade_sample.h"
#include "noise/fractal.h"
#include "noise/math_helpers.h"
#include "noise/noise.h"
#include "shaders/bumpy/bumpy.h"
#include "shaders/cells/cells.h"

namespace {

using Rng = std::mt19937_64;

double uniform(Rng& r, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(r); }
// Both ends can come up, so pick(r, 0, 3) == 0 holds about one time in four.
int pick(Rng& r, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(r); }
// A magnitude in [lo, hi] of either sign.
double signed_size(Rng& r, double lo, double hi) { return (pick(r, 0, 1) ? -1 : 1) * uniform(r, lo, hi); }

// ---- The projection frame, plainly --------------------------------------------------

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;

// Folds an angle to its distance from zero round the circle. An angle of 4.0 is above pi and
// becomes 6.283 - 4.0 = 2.283, so u runs up to pi and back down instead of jumping where the
// circle closes.
double fold(double theta) {
    double r = jx::pos_mod(theta, two_pi);
    if (r > pi) r = two_pi - r;
    return r;
}

// Row vector times a 3 by 3 matrix stored row by row: out[0] takes m[0], m[3] and m[6]. out must
// not be the same array as v, because out[0] is written before v[0] is read for the other two
// sums.
void apply(const double m[9], const double v[3], double out[3]) {
    out[0] = v[0] * m[0] + v[1] * m[3] + v[2] * m[6];
    out[1] = v[0] * m[1] + v[1] * m[4] + v[2] * m[7];
    out[2] = v[0] * m[2] + v[1] * m[5] + v[2] * m[8];
}

// Divides each component by the length rather than multiplying by a reciprocal, which would round
// differently. A zero vector becomes 0/0, not a number, in all three places; the tests look for
// that with channels_finite before they compare channels.
void normalize(double v[3]) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] = v[0] / len;
    v[1] = v[1] / len;
    v[2] = v[2] / len;
}

// The normal being bent, with the mapping and the three axis numbers: a is the projection axis, p
// and q the two across it.
struct Frame {
    double n[3];
    int mapping, a, p, q;
};

// Brings the sample's normal through world_transform and settles the axes. Mapping 3 ignores the
// given axis and takes the one where the normal is largest in magnitude. Ties go to the later
// axis: x equal to y with both above z gives 1, and any tie with z for the largest gives 2.
Frame begin_frame(const jx::ShadeSample& s, int mapping, int axis) {
    Frame f;
    apply(s.world_transform, s.world_normal, f.n);
    f.mapping = mapping;
    f.a = axis;
    if (mapping == 3) {
        const double x = std::fabs(f.n[0]), y = std::fabs(f.n[1]), z = std::fabs(f.n[2]);
        if (x > y && x > z) f.a = 0;
        else if (x <= y && y > z) f.a = 1;
        else f.a = 2;
    }
    // Axis 0 gives p, q = 2, 1, axis 1 gives 0, 2 and axis 2 gives 0, 1, so a, p and q are three
    // different indices in each case.
    const int ps[3] = {2, 0, 0}, qs[3] = {1, 2, 1};
    f.p = ps[f.a];
    f.q = qs[f.a];
    return f;
}

// e1, e2 already chosen by the shader's row.
void tilt(Frame& f, double e1, double e2) {
    // Changes f.n in place, without normalising; write_normal does that afterwards.
    double* n = f.n;
    const int p = f.p, q = f.q, a = f.a;
    if (f.mapping == 1) {
        // The direction round the axis is the normal's p, q part turned a quarter turn. Both parts
        // are saved first, since the next line changes n[p] and tq needs the old value.
        const double tp = -n[q], tq = n[p];
        n[p] += e1 * tp;
        n[q] += e1 * tq;
        n[a] += e2;
    } else if (f.mapping == 2) {
        // t is the unit direction round the axis and b is t cross n, taken in the order p, q, a. A
        // normal lying exactly along the axis has n[p] and n[q] zero, so t, and with it the whole
        // normal, stops being a number.
        double t[3];
        t[a] = 0;
        t[p] = -n[q];
        t[q] = n[p];
        normalize(t);
        double b[3];
        b[p] = t[q] * n[a] - t[a] * n[q];
        b[q] = t[a] * n[p] - t[p] * n[a];
        b[a] = t[p] * n[q] - t[q] * n[p];
        // n changes only here, after b is complete, because every component of b reads the old n.
        for (int k = 0; k < 3; ++k) n[k] = n[k] + e1 * t[k] + e2 * b[k];
    } else {
        // Flat mappings, 0 and 3, push the two across-axis components directly and leave n[a]
        // alone.
        n[p] += e1;
        n[q] += e2;
    }
}

// Takes the bent normal through object_transform and stores it at unit length. The product goes to
// a separate array because apply cannot work in place.
void write_normal(jx::ShadeSample& s, const double n[3]) {
    double w[3];
    apply(s.object_transform, n, w);
    normalize(w);
    for (int k = 0; k < 3; ++k) s.world_normal[k] = w[k];
}

// A sample with an arbitrary (not orthogonal) pair of transforms and random channels.
jx::ShadeSample random_sample(Rng& r, double reach, double max_spot) {
    jx::ShadeSample s = jxhost::default_sample();
    for (double& x : s.object_position) x = uniform(r, -reach, reach);
    // One sample in ten has no spot size. Its shifted evaluations fall on the sample point itself,
    // so both slopes come out as zero.
    s.spot_size = pick(r, 0, 9) == 0 ? 0.0 : uniform(r, 0, max_spot);
    for (double& m : s.object_transform) m = uniform(r, -1, 1);
    // Drawn independently of object_transform, so the two are not inverses: a normal taken through
    // both comes back changed even when no bump is added. Swapped matrices or indices therefore
    // show up in the results.
    for (double& m : s.world_transform) m = uniform(r, -1, 1);
    for (double& n : s.world_normal) n = uniform(r, -1, 1);
    for (double& c : s.color) c = uniform(r, 0, 1);
    for (double* c : {&s.luminous, &s.diffuse, &s.specular, &s.mirror, &s.transparency, &s.refraction_index,
                      &s.roughness})
        *c = uniform(r, 0, 2);
    return s;
}

// Equal values, or both not numbers.
bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Walks 13 doubles in a row from world_normal: three for the normal, three for the colour and
// seven single channels. It depends on ShadeSample keeping these side by side in that order.
bool channels_finite(const jx::ShadeSample& s) {
    const double* c = s.world_normal;
    for (int k = 0; k < 3 + 3 + 7; ++k)
        if (!std::isfinite(c[k])) return false;
    return true;
}

// ---- Bumpy, plainly -------------------------------------------------------------------

// Floor and fraction of a coordinate, as the lattice noises take them.
int lattice_cell(double u) {
    // The cast cuts toward zero, so negative values that are not whole need one more step down:
    // -1.25 becomes -1, then -2, leaving a fraction of 0.75. A whole value such as -2.0 stays at
    // -2.
    int t = static_cast<int>(u);
    if (u < 0 && t != u) t = t - 1;
    return t;
}

// Gradient noise in which each of the cell's eight corners is switched on or off by a second,
// coarser or finer noise. A corner that is off contributes a flat -1 in place of its gradient.
double masked_plain(const jx::BumpyInstance& in, double x, double y, double z) {
    const int i = lattice_cell(x), j = lattice_cell(y), k = lattice_cell(z);
    const double tx = x - i, ty = y - j, tz = z - k;
    // Smooth weights with zero slope at both ends of the cell: a fraction of 0.25 gives 0.0625 *
    // 2.5 = 0.15625.
    const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty), sz = tz * tz * (3 - 2 * tz);
    const double* g = jx::gradient_table(in.noise);
    double c[2][2][2];
    for (int dk = 0; dk < 2; ++dk)
        for (int dj = 0; dj < 2; ++dj)
            for (int di = 0; di < 2; ++di) {
                // The mask is read at the lattice corner, not at the sample point, so cells that
                // share a corner agree on whether it is on.
                const double m = jx::value_noise(static_cast<double>(i + di) / in.mask_size[0],
                                                 static_cast<double>(j + dj) / in.mask_size[1],
                                                 static_cast<double>(k + dk) / in.mask_size[2], in.noise);
                // Written as a negated test so that a mask value that is not a number also
                // switches the corner off. Equality is off too: m = 0 gives 0.5, which does not
                // pass a threshold of 0.5.
                if (!((m + 1) * 0.5 > in.mask_threshold)) {
                    c[di][dj][dk] = -1;
                } else {
                    // Three table entries per gradient. The value is the dot product of that
                    // gradient with the offset from the corner to the point.
                    const double* G = g + 3 * jx::lattice_hash(i + di, j + dj, k + dk);
                    c[di][dj][dk] = (tx - di) * G[0] + (ty - dj) * G[1] + (tz - dk) * G[2];
                }
            }
    // Blends along x, then y, then z. The order and the form a + (b - a) * s must stay, because
    // another arrangement can round to different bits.
    const double a = c[0][0][0] + (c[1][0][0] - c[0][0][0]) * sx;
    const double b = c[0][1][0] + (c[1][1][0] - c[0][1][0]) * sx;
    const double lower = a + (b - a) * sy;
    const double d = c[0][0][1] + (c[1][0][1] - c[0][0][1]) * sx;
    const double e = c[0][1][1] + (c[1][1][1] - c[0][1][1]) * sx;
    const double upper = d + (e - d) * sy;
    const double v = lower + (upper - lower) * sz;
    // The result can leave the range 0 to 1: with all eight corners off, v is -1 and this gives
    // -0.25. bumpy_shaped_plain clamps it.
    return (v * 1.5 + 1) * 0.5;
}

// Reads a 4 by 4 by 4 block of table values round the point and reduces it with 16 splines along
// x, 4 along y and 1 along z.
double sparse_plain(const jx::BumpyInstance& in, double x, double y, double z) {
    const int ix = lattice_cell(x), iy = lattice_cell(y), iz = lattice_cell(z);
    double along_z[4];
    for (int k = -1; k <= 2; ++k) {
        double along_y[4];
        for (int j = -1; j <= 2; ++j) {
            double knots[4];
            // Offsets -1 to 2 land in knots 0 to 3, so the point's own cell lies between knots 1
            // and 2.
            for (int i = -1; i <= 2; ++i) knots[i + 1] = in.sparse_table[jx::lattice_hash(ix + i, iy + j, iz + k)];
            along_y[j + 1] = jx::spline4(x - ix, 4, knots);
        }
        along_z[k + 1] = jx::spline4(y - iy, 4, along_y);
    }
    const double r = jx::spline4(z - iz, 4, along_z) * 0.833333333;
    // Reflects once at each end: -0.2 gives 0.2 and 1.3 gives 0.7. Values further out are not
    // folded again, so 2.5 gives -0.5, which is left to the caller's clamp.
    if (r < 0) return -r;
    if (r > 1) return 2 - r;
    return r;
}

double bumpy_f_plain(const jx::BumpyInstance& in, double x, double y, double z) {
    switch (in.noise_type) {
        case 0: return (jx::value_gradient_noise(x, y, z, in.noise) + 1) * 0.5;
        case 1: return masked_plain(in, x, y, z);
        case 2: return sparse_plain(in, x, y, z);
        case 3: {
            // Folds the sum into a triangle wave of period 2, so 1.3 becomes 0.7 and the value
            // turns back at 1 instead of jumping.
            double r = jx::pos_mod(jx::fbm(x, y, z, in.noise), 2.0);
            if (r > 1) r = 2 - r;
            return r;
        }
        case 4: return (jx::vl_noise(x, y, z, in.noise.distortion, in.noise) + 1) * 0.5;
        // Any type outside 0 to 4 ends here. Taking the magnitude puts a crease wherever the noise
        // crosses zero.
        default: return std::fabs(jx::value_gradient_noise(x, y, z, in.noise));
    }
}

double bumpy_shaped_plain(const jx::BumpyInstance& in, double x, double y, double z) {
    double f = bumpy_f_plain(in, x, y, z);
    // The negated test sends a value that is not a number to 0 as well, so gain receives only
    // values from 0 to 1.
    if (!(f >= 0)) f = 0;
    else if (f > 1) f = 1;
    return jx::gain(in.contrast, f);
}

// Counterparts of the tex_u, tex_v, tex_w, bump_value, bump_du and bump_dv fields that the module
// leaves in its instance.
struct BumpyWork {
    double u, v, w, value, du, dv;
};

// Evaluates one sample, changing its channels in place and returning the working values for
// comparison. The instance is const, so nothing carries over from one sample to the next.
BumpyWork bumpy_plain(const jx::BumpyInstance& in, jx::ShadeSample& s) {
    Frame f = begin_frame(s, in.mapping, in.axis);
    double P[3];
    // Two separate subtractions in this order; adding the centre and the offset together first
    // could round differently.
    for (int k = 0; k < 3; ++k) P[k] = s.object_position[k] - in.texture_center[k] - in.velocity_offset[k];
    BumpyWork o{};
    if (in.mapping == 1 || in.mapping == 2) {
        o.u = fold(std::atan2(P[f.q], P[f.p]));
        // Mapping 1 uses the height along the axis, mapping 2 the angle of elevation above the p,
        // q plane. Unlike u, neither is folded.
        o.v = in.mapping == 1 ? P[f.a] : std::atan2(P[f.a], std::sqrt(P[f.p] * P[f.p] + P[f.q] * P[f.q]));
        o.w = P[f.q];
    } else {
        o.u = P[f.p];
        o.v = P[f.q];
        o.w = P[f.a];
    }
    o.u = o.u / in.noise_size[0];
    o.v = o.v / in.noise_size[1];
    o.w = o.w / in.noise_size[2];
    // Type 3 keeps the divided coordinates, type 4 multiplies them by 4 and the others by 10. A
    // position of 0.5 with size 2 becomes 0.25, then 2.5 for type 0. The division comes first, as
    // a step of its own, to keep the rounding.
    if (in.noise_type != 3) {
        const double scale = in.noise_type == 4 ? 4 : 10;
        o.u = o.u * scale;
        o.v = o.v * scale;
        o.w = o.w * scale;
    }
    o.value = bumpy_shaped_plain(in, o.u, o.v, o.w);
    const bool bump = in.surface.adjust_bump != 0;
    if (bump) {
        const double sp = s.spot_size, d = in.surface.bump_depth;
        // The spot size is added after scaling, so the shift is in lattice units. The difference
        // is not divided by it: a rise of 0.02 at depth 1 gives a slope of -1 whatever the spot
        // size.
        const double f1 = bumpy_shaped_plain(in, o.u + sp, o.v, o.w);
        const double f2 = bumpy_shaped_plain(in, o.u, o.v + sp, o.w);
        o.du = (f1 - o.value) * d * (-50);
        o.dv = (f2 - o.value) * d * (-50);
    }
    // Below the threshold the sample keeps its normal and channels, yet the working values are
    // already filled in and still compared. A value equal to the threshold carries on.
    if (o.value < in.threshold) return o;
    if (bump) {
        // The pairing and signs depend on the mapping. Mapping 2 takes dv and du here, while the
        // cells shader passes -dv and du, so the two rows cannot be shared.
        if (in.mapping == 1) tilt(f, o.dv, -o.du);
        else if (in.mapping == 2) tilt(f, o.dv, o.du);
        else tilt(f, o.du, o.dv);
    }
    // Runs even with bump off, so the normal still makes the trip through both transforms and is
    // renormalised.
    write_normal(s, f.n);
    // A second gate, separate from the threshold. With a threshold of -0.1 and a value of 0 the
    // normal is rewritten but the channels below stay as they were.
    if (o.value >= 0.001) {
        const jx::SurfaceAdjust& a = in.surface;
        if (a.adjust_specularity) s.specular = a.specularity_target;
        if (a.adjust_diffusion) s.diffuse = a.diffusion_target;
        if (a.adjust_luminosity) s.luminous = a.luminosity_target;
        if (a.adjust_reflectivity) s.mirror = a.reflectivity_target;
        if (a.adjust_transparency) s.transparency = a.transparency_target;
        if (a.adjust_refraction) s.refraction_index = a.refraction_target;
        if (a.adjust_roughness) s.roughness = a.roughness_target;
        if (a.adjust_color)
            for (int k = 0; k < 3; ++k) s.color[k] = a.color_rgb[k] * 0.00392156862745098;
    }
    return o;
}

// Builds an instance in a fixed order: zero it, apply the defaults, overwrite with random
// settings, then run init and new_time so that both see the final settings. The order of the draws
// matters as well, since moving one changes every later case for the same seed.
jx::BumpyInstance random_bumpy(Rng& r, int noise_type) {
    jx::BumpyInstance in;
    std::memset(&in, 0, sizeof in);
    jx::shader_defaults(jx::bumpy_parts, in);
    in.noise_type = noise_type;
    in.mapping = pick(r, 0, 3);
    in.axis = pick(r, 0, 2);
    for (int k = 0; k < 3; ++k) {
        // Now and then the size a new instance has, which the evaluation need not divide by.
        in.noise_size[k] = pick(r, 0, 3) == 0 ? 1.0 : signed_size(r, 0.2, 4);
        in.texture_center[k] = uniform(r, -2, 2);
        in.texture_velocity[k] = uniform(r, -1, 1);
        // Coarse masks and masks finer than the lattice, so corners switch within a few cells.
        in.mask_size[k] = signed_size(r, 0.3, 15);
    }
    in.threshold = uniform(r, -0.1, 0.9);
    in.contrast = uniform(r, 0.05, 0.95);
    in.noise.seed = pick(r, 0, 32767);
    in.noise.fractal_dimension = uniform(r, 0, 1);
    in.noise.lacunarity = uniform(r, 1.5, 4);
    in.noise.octaves = uniform(r, 0.5, 13);
    in.noise.distortion = uniform(r, 0, 8);
    in.mask_threshold = uniform(r, 0.2, 0.8);
    in.sparse_threshold = uniform(r, 0, 1);
    jx::SurfaceAdjust& a = in.surface;
    // Flags are drawn from -2 to 5, not just 0 and 1, because any nonzero value has to count as
    // on.
    for (std::int32_t* flag : {&a.adjust_color, &a.adjust_bump, &a.adjust_specularity, &a.adjust_diffusion,
                               &a.adjust_luminosity, &a.adjust_reflectivity, &a.adjust_transparency,
                               &a.adjust_refraction, &a.adjust_roughness})
        *flag = pick(r, 0, 3) == 0 ? 0 : pick(r, -2, 5);
    for (std::int32_t& c : a.color_rgb) c = pick(r, 0, 255);
    a.bump_depth = uniform(r, -3, 3);
    for (double* t : {&a.specularity_target, &a.diffusion_target, &a.luminosity_target, &a.reflectivity_target,
                      &a.transparency_target, &a.refraction_target, &a.roughness_target})
        *t = uniform(r, -1, 2);
    jx::bumpy_init(&in);
    jx::bumpy_new_time(&in, 3, uniform(r, -2, 2));
    return in;
}

TEST(BumpyReference, AgreesWithAPlainEvaluationToTheBit) {
    Rng r(20240611);
    for (int type = 0; type < jx::bumpy_noise_type_count; ++type) {
        int compared = 0;
        for (int setting = 0; setting < 40; ++setting) {
            jx::BumpyInstance in = random_bumpy(r, type);
            for (int i = 0; i < 25; ++i) {
                // Steps of up to 0.03 lattice units: now and then one crosses a cell edge.
                jx::ShadeSample mine = random_sample(r, 3, 0.03);
                jx::ShadeSample plain = mine;
                // The module writes its working values into the instance it is given. A fresh copy
                // per sample keeps them out of the settings used for the plain evaluation and the
                // next sample.
                jx::BumpyInstance work = in;
                jx::bumpy_evaluate(&work, &mine);
                const BumpyWork o = bumpy_plain(in, plain);
                SCOPED_TRACE(::testing::Message() << "type " << type << " setting " << setting << " sample " << i);
                ASSERT_TRUE(same(work.tex_u, o.u));
                ASSERT_TRUE(same(work.tex_v, o.v));
                ASSERT_TRUE(same(work.tex_w, o.w));
                ASSERT_TRUE(same(work.bump_value, o.value));
                // With bump off only the plain slopes are known to be zero, so the module's fields
                // are not compared.
                if (in.surface.adjust_bump) {
                    ASSERT_TRUE(same(work.bump_du, o.du));
                    ASSERT_TRUE(same(work.bump_dv, o.dv));
                }
                // Where the plain evaluation divides by a zero length the module keeps the host's
                // normal instead; such samples do not occur here, but are not compared if they do.
                if (!channels_finite(plain)) continue;
                // Compares bytes from the normal to the end of the sample. This is stricter than
                // same(), which treats 0 and -0 as equal, and it also catches a write to a channel
                // whose flag is off.
                ASSERT_EQ(std::memcmp(mine.world_normal, plain.world_normal,
                                      sizeof mine - offsetof(jx::ShadeSample, world_normal)),
                          0);
                ++compared;
            }
        }
        // Each type runs 40 * 25 = 1000 samples. Requiring more than 900 keeps the skip above from
        // emptying the test unnoticed.
        EXPECT_GT(compared, 900) << type;
    }
}

// Mask sizes the panel would never give (zero, signed zeros, tiny, huge, not a number)
// put the mask's corner points at infinities, NaN and huge coordinates.
TEST(BumpyReference, MaskedNoiseAgreesOnDamagedMaskSizes) {
    Rng r(77);
    jx::BumpyInstance in = random_bumpy(r, jx::bumpy_masked);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double sizes[] = {0.0, -0.0, 1e-300, -1e-300, 1e300, nan, 0.5, 1.0, 12.0};
    for (double sx : sizes)
        for (double sy : {sizes[0], sizes[2], sizes[5], sizes[8]}) {
            in.mask_size[0] = sx;
            in.mask_size[1] = sy;
            // The third size is the first with its sign flipped, so 0.0 is paired with -0.0. Only
            // a first size that is not a number fails sx == sx, and it gets 3.0 here.
            in.mask_size[2] = sx == sx ? -sx : 3.0;
            for (int i = 0; i < 20; ++i) {
                // Every fourth point has z exactly 0, on a lattice plane. Its lower corners have
                // index 0, so a zero mask size there gives 0/0, while other indices give
                // infinities.
                const double x = uniform(r, -1e6, 1e6), y = uniform(r, -40, 40), z = i % 4 == 0 ? 0.0 : uniform(r, -2, 2);
                const double mine =
                    jx::masked_gradient_noise(x, y, z, in.noise, in.mask_size, in.mask_threshold);
                ASSERT_TRUE(same(mine, masked_plain(in, x, y, z))) << sx << " " << sy << " " << x << " " << y;
            }
        }
}

// ---- Cells, plainly -------------------------------------------------------------------

constexpr double sqrt3 = 1.73205080757;

// Steps down for every negative a, whole quotients included: -0.5 by 1 gives -1 and -2 by 1 gives
// -3, where lattice_cell would keep -2. b must be positive, as in both calls below.
int floor_div_plain(double a, double b) {
    int q = static_cast<int>(a / b);
    if (a < 0) q = q - 1;
    return q;
}

// Height of a dome on discs of radius 1 in a hexagonal packing. Each tile, 1 wide and sqrt3 high,
// has disc centres at two opposite corners, and the diagonal used alternates from tile to tile so
// that neighbours share centres.
double dome_plain(double x, double y) {
    const int i0 = floor_div_plain(x, 1), j0 = floor_div_plain(y, sqrt3);
    const double fx = jx::pos_mod(x, 1), fy = jx::pos_mod(y, sqrt3);
    // The sum is widened so that two large indices cannot overflow an int. Comparing with 0 rather
    // than 1 also handles negative odd sums, whose remainder is -1.
    const bool odd = (static_cast<long long>(i0) + j0) % 2 != 0;
    const double first[2] = {odd ? 0.0 : 1.0, 0.0};
    const double second[2] = {odd ? 1.0 : 0.0, sqrt3};
    double l = (fx - first[0]) * (fx - first[0]) + (fy - first[1]) * (fy - first[1]);
    // The two centres are 2 apart, so the discs only touch and the second matters only when the
    // first misses. Outside both the height is 0. l is already a squared distance and is squared
    // again: at x = 0.5, y = 0 it is 0.25, giving sqrt(1 - 0.0625), about 0.968.
    if (l >= 1) l = (fx - second[0]) * (fx - second[0]) + (fy - second[1]) * (fy - second[1]);
    return l < 1 ? std::sqrt(1 - l * l) : 0;
}

// Pushes the point about with repeated noise steps, then reads the dome where it ends up.
// lacunarity serves as the step size and octaves as the number of passes. fractal_dimension is the
// decay in modes 1 and 2 and the noise frequency in mode 3.
double cells_v_plain(const jx::CellsInstance& in, double x, double y) {
    const jx::NoiseContext& c = in.noise;
    double A = in.noise.lacunarity;
    const double D = in.noise.fractal_dimension, N = in.noise.octaves;
    double z = 7.82247;
    const int mode = in.enturbulation;
    // Other modes, and counts that are zero, negative or not a number, leave the point where it
    // is.
    if (mode >= 1 && mode <= 3 && N > 0) {
        int done = 0;
        do {
            if (mode == 1 || mode == 2) {
                // Mode 1 carries z from pass to pass and moves all three coordinates. Mode 2 keeps
                // the noise on one fixed plane and moves only x.
                const double zz = mode == 1 ? z : 7.82247;
                double d[3] = {jx::value_noise(x, y, zz, c), jx::value_noise(x, y + 3.333333, zz, c),
                               jx::value_noise(x, y, zz + 5.666666, c)};
                normalize(d);
                x += A * d[0];
                if (mode == 1) {
                    y += A * d[1];
                    z += A * d[2];
                }
                // The decay applies after the step, so the first pass uses the full amplitude: 0.5
                // with a decay of 0.5 steps by 0.5, 0.25, 0.125.
                A = A * D;
            } else {
                // All three noises are read before any coordinate moves, so they see the same
                // point.
                const double m = jx::value_noise(D * x, D * y, D * z, c);
                const double t = jx::value_noise(D * x, y + 3.333333 * D, D * z, c);
                const double w = jx::value_noise(D * x, D * y, z + 5.666666 * D, c);
                // Noise from -1 to 1 becomes a step from 0 to A, so the drift is one way: A = 0.4
                // and m = 0 move x by 0.2. A does not decay in this mode.
                x += A * (m + 1) / 2;
                y += A * (t + 1) / 2;
                z += A * (w + 1) / 2;
            }
            // The count is tested after the pass, so a fraction rounds up: 0.2 runs one pass, 2.5
            // runs three and 3.0 also runs three.
            ++done;
        } while (done < N);
    }
    return jx::gain(in.contrast, jx::bias(in.bias, dome_plain(x, y)));
}

struct CellsWork {
    double u, v, value, du, dv;
};

// Same course as bumpy_plain, but on a flat pattern with no third coordinate, no threshold and no
// bump flag: the slopes and the normal are worked out for every sample.
CellsWork cells_plain(const jx::CellsInstance& in, jx::ShadeSample& s) {
    Frame f = begin_frame(s, in.mapping, in.axis);
    double P[3];
    for (int k = 0; k < 3; ++k) P[k] = s.object_position[k] - in.texture_center[k] - in.velocity_offset[k];
    CellsWork o{};
    if (in.mapping == 1 || in.mapping == 2) {
        o.u = fold(std::atan2(P[f.q], P[f.p]));
        o.v = in.mapping == 1 ? P[f.a] : std::atan2(P[f.a], std::sqrt(P[f.p] * P[f.p] + P[f.q] * P[f.q]));
    } else {
        o.u = P[f.p];
        o.v = P[f.q];
    }
    // The divisor 0.1 * size is formed first. With size 1 a position of 0.5 becomes 5 pattern
    // units.
    o.u = o.u / (0.1 * in.pattern_size[0]);
    o.v = o.v / (0.1 * in.pattern_size[1]);
    o.value = cells_v_plain(in, o.u, o.v);
    const double sp = s.spot_size;
    // Here -50 * depth is multiplied first, whereas bumpy_plain starts from the difference. Each
    // grouping has to stay as it is for the last bits to match.
    o.du = -50 * in.bump_depth * (cells_v_plain(in, o.u + sp, o.v) - o.value);
    o.dv = -50 * in.bump_depth * (cells_v_plain(in, o.u, o.v + sp) - o.value);
    if (in.mapping == 1) tilt(f, o.dv, -o.du);
    else if (in.mapping == 2) tilt(f, -o.dv, o.du);
    else tilt(f, o.du, o.dv);
    write_normal(s, f.n);
    const double v = o.value;
    // Blends between two settings and ignores the incoming value: 0.2 between cells and 1.0 on
    // them gives 0.6 at v = 0.5. The colour below starts from the sample's own colour instead, so
    // where v is 0 it is unchanged.
    if (in.change_diffuse)
        s.diffuse = in.between_cell_diffusion + v * (in.cell_diffusion - in.between_cell_diffusion);
    if (in.change_color)
        for (int k = 0; k < 3; ++k) s.color[k] = s.color[k] + v * (in.cell_color[k] * 0.00392156862745098 - s.color[k]);
    return o;
}

jx::CellsInstance random_cells(Rng& r, int mode) {
    jx::CellsInstance in;
    std::memset(&in, 0, sizeof in);
    jx::shader_defaults(jx::cells_parts, in);
    in.enturbulation = mode;
    in.mapping = pick(r, 0, 3);
    in.axis = pick(r, 0, 2);
    for (int k = 0; k < 3; ++k) {
        in.pattern_size[k] = signed_size(r, 0.1, 3);
        in.texture_center[k] = uniform(r, -2, 2);
        in.texture_velocity[k] = uniform(r, -1, 1);
    }
    in.contrast = uniform(r, 0.05, 0.95);
    in.bias = uniform(r, 0.05, 0.95);
    in.noise.seed = pick(r, 0, 32767);
    in.noise.fractal_dimension = uniform(r, -0.5, 1.3);  // decay, growing now and then
    in.noise.lacunarity = uniform(r, -1, 1);             // first amplitude
    // Pass counts from none to the most the module runs, whole ones included.
    const int kind = pick(r, 0, 3);
    // Four kinds of count: mostly none, whole numbers from 1 to 64, fractions near the top, and
    // small everyday ones. Whole counts check that the loop stops exactly on N.
    in.noise.octaves = kind == 0   ? uniform(r, -2, 1)
                       : kind == 1 ? static_cast<double>(pick(r, 1, 64))
                       : kind == 2 ? uniform(r, 56, 64)
                                   : uniform(r, 0, 8);
    // The product is zero in four cases out of seven, and otherwise a nonzero flag of either sign.
    in.change_color = pick(r, 0, 1) * pick(r, -3, 3);
    in.change_diffuse = pick(r, 0, 1) * pick(r, -3, 3);
    for (std::int32_t& c : in.cell_color) c = pick(r, 0, 255);
    in.bump_depth = uniform(r, -3, 3);
    in.between_cell_diffusion = uniform(r, -1, 2);
    in.cell_diffusion = uniform(r, -1, 2);
    jx::cells_init(&in);
    jx::cells_new_time(&in, 2, uniform(r, -2, 2));
    return in;
}

TEST(CellsReference, AgreesWithAPlainEvaluationToTheBit) {
    Rng r(19970301);
    // Modes 0 and 4 lie outside 1 to 3, so they check that the point is left unmoved on both sides
    // of the valid range.
    for (int mode = 0; mode <= 4; ++mode) {
        int compared = 0;
        for (int setting = 0; setting < 30; ++setting) {
            const jx::CellsInstance in = random_cells(r, mode);
            for (int i = 0; i < 12; ++i) {
                jx::ShadeSample mine = random_sample(r, 1.5, 0.3);
                jx::ShadeSample plain = mine;
                jx::CellsInstance work = in;
                jx::cells_evaluate(&work, &mine);
                const CellsWork o = cells_plain(in, plain);
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " setting " << setting << " sample " << i);
                ASSERT_TRUE(same(work.tex_u, o.u));
                ASSERT_TRUE(same(work.tex_v, o.v));
                ASSERT_TRUE(same(work.cell_value, o.value));
                ASSERT_TRUE(same(work.bump_du, o.du));
                ASSERT_TRUE(same(work.bump_dv, o.dv));
                if (!channels_finite(plain)) continue;
                ASSERT_EQ(std::memcmp(mine.world_normal, plain.world_normal,
                                      sizeof mine - offsetof(jx::ShadeSample, world_normal)),
                          0);
                ++compared;
            }
        }
        // Out of 30 * 12 = 360 samples per mode.
        EXPECT_GT(compared, 300) << mode;
    }
}

// Long runs of passes: with a decay below 1 the steps soon fall below the last bit of
// the coordinates, but not within a few dozen passes when the decay is near 1.
TEST(CellsReference, LongRunsOfPassesAgree) {
    Rng r(7001);
    for (int setting = 0; setting < 24; ++setting) {
        jx::CellsInstance in = random_cells(r, 1 + setting % 3);
        // Modes repeat every three settings and the zero decay every four, so over 24 settings
        // each mode meets it twice. At a decay of 0.92 a first step of 0.5 is still about 0.002
        // after 65 passes; at 0.5 it is near 1e-20.
        in.noise.fractal_dimension = setting % 4 == 0 ? 0.0 : uniform(r, 0.5, 0.92);
        in.noise.lacunarity = signed_size(r, 0.05, 0.5);
        in.noise.octaves = uniform(r, 65, 400);
        for (int i = 0; i < 3; ++i) {
            jx::ShadeSample mine = random_sample(r, 1.5, 0.05);
            jx::ShadeSample plain = mine;
            jx::CellsInstance work = in;
            jx::cells_evaluate(&work, &mine);
            const CellsWork o = cells_plain(in, plain);
            SCOPED_TRACE(::testing::Message() << "setting " << setting << " sample " << i << " passes "
                                              << in.noise.octaves << " decay " << in.noise.fractal_dimension);
            // Only the value and the slopes are compared here; the writes to the sample's channels
            // are checked by the test above.
            ASSERT_TRUE(same(work.cell_value, o.value));
            ASSERT_TRUE(same(work.bump_du, o.du));
            ASSERT_TRUE(same(work.bump_dv, o.dv));
        }
    }
}

}  // namespace
