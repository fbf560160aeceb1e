// Octave sums over the lattice noises: fBm, variable-lacunarity fBm, turbulence, fractal sum.
#include "noise/fractal.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "noise/lattice_paths.h"
#include "noise/math_helpers.h"
#include "noise/simd_path.h"
#include "noise/noise.h"

namespace jx {

namespace {

// fbm_init keeps octaves in [1, 12], but a context may be evaluated with
// octaves changed (or damaged) after it. The sums read it as set, except that
// above 12 it counts as 12, keeping the weight index at 12 or below (13 terms
// at most, inside the 14 weights), and NaN or -inf count as 0, giving 0
// rather than NaN.
constexpr double max_octaves = fbm_max_octaves;
// Full octaves up to the cap, and one fractional octave after them.
constexpr int max_octave_terms = static_cast<int>(fbm_max_octaves) + 1;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

double octave_count(const NoiseContext& c) {
    const double octaves = c.octaves;
    if (octaves > max_octaves) return max_octaves;
    if (!(octaves >= std::numeric_limits<double>::lowest())) return 0;
    return octaves;
}

template <class Term>
double octave_sum(double x, double y, double z, const NoiseContext& c, Term term) {
    const double octaves = octave_count(c);
    const double lacunarity = c.lacunarity;
    double sum = 0;
    int i = 0;
    while (i < octaves) {
        sum = sum + term(x, y, z) * c.fbm_exponents[i];
        i = i + 1;
        x = x * lacunarity;
        y = y * lacunarity;
        z = z * lacunarity;
    }
    const double r = octaves - std::trunc(octaves);
    if (r != 0) sum = sum + term(x, y, z) * c.fbm_exponents[i] * r;
    return sum;
}

// The points octave_sum takes its terms at: full terms at points[0..full), and
// the fractional term, of weight share r, at points[full] when r is not 0.
struct OctavePoints {
    double x[max_octave_terms], y[max_octave_terms], z[max_octave_terms];
    int full;
    double r;
    int count() const { return full + (r != 0 ? 1 : 0); }
};

OctavePoints octave_points(double x, double y, double z, const NoiseContext& c) {
    const double octaves = octave_count(c);
    const double lacunarity = c.lacunarity;
    OctavePoints p;
    int i = 0;
    while (i < octaves) {
        p.x[i] = x;
        p.y[i] = y;
        p.z[i] = z;
        i = i + 1;
        x = x * lacunarity;
        y = y * lacunarity;
        z = z * lacunarity;
    }
    p.full = i;
    p.r = octaves - std::trunc(octaves);
    p.x[i] = x;
    p.y[i] = y;
    p.z[i] = z;
    return p;
}

// octave_sum's terms when the noises are known in advance, added in its order:
// full terms, then the fractional one of weight share r when r is not 0.
template <class Term>
double octave_sum_of(int full, double r, const double v[], const NoiseContext& c, Term term) {
    double sum = 0;
    int i = 0;
    for (; i < full; ++i) sum = sum + term(v[i]) * c.fbm_exponents[i];
    if (r != 0) sum = sum + term(v[i]) * c.fbm_exponents[i] * r;
    return sum;
}

template <class Term>
double octave_sum_of(const OctavePoints& p, const double v[], const NoiseContext& c, Term term) {
    return octave_sum_of(p.full, p.r, v, c, term);
}

// Whether the n points lie in one lattice cell.
bool same_cell(int n, const double x[], const double y[], const double z[]) {
    for (int m = 1; m < n; ++m) {
        if (lattice_floor(x[m]) != lattice_floor(x[0]) || lattice_floor(y[m]) != lattice_floor(y[0]) ||
            lattice_floor(z[m]) != lattice_floor(z[0]))
            return false;
    }
    return true;
}

// The octaves' value noises at once, their work interleaved.
void octave_value_noise(SimdPath path, const OctavePoints& p, double v[], const NoiseContext& c) {
    value_noise_apart(path, p.count(), p.x, p.y, p.z, v, c);
}

double fbm_term(double v) { return (v + 1) * 0.5; }
double turbulence_term(double v) { return fabs(v); }

}  // namespace

void fbm_init(NoiseContext& c) {
    if (!(c.octaves >= fbm_min_octaves)) {
        c.octaves = fbm_min_octaves;
    } else if (c.octaves > fbm_max_octaves) {
        c.octaves = fbm_max_octaves;
    }
    const int count = trunc_to_int(c.octaves) + 2;
    value_table_init(c);
    const double h = c.fractal_dimension;
    double f = 1;
    for (int i = 0; i < count; ++i) {
        c.fbm_exponents[i] = std::pow(f, -h);
        f = f * c.lacunarity;
    }
}

double fbm_plain(double x, double y, double z, const NoiseContext& c) {
    return octave_sum(x, y, z, c, [&c](double px, double py, double pz) {
        return fbm_term(value_noise_plain(px, py, pz, c));
    });
}

double fbm_on(SimdPath path, double x, double y, double z, const NoiseContext& c) {
    const OctavePoints p = octave_points(x, y, z, c);
    double v[max_octave_terms];
    octave_value_noise(path, p, v, c);
    return octave_sum_of(p, v, c, fbm_term);
}

double fbm(double x, double y, double z, const NoiseContext& c) { return fbm_on(simd_path(), x, y, z, c); }

namespace {

// fbm at a point q and at the point p that one step of the lacunarity takes q
// onto, to the bit: p's octave points are q's after its first, so the terms + 1
// points of q's chain carry both sums' noises, taken in one call.
void fbm_chain(double qx, double qy, double qz, double& at_q, double& at_p, const NoiseContext& c) {
    const double octaves = octave_count(c);
    const double lacunarity = c.lacunarity;
    int full = 0;
    while (full < octaves) full = full + 1;
    const double r = octaves - std::trunc(octaves);
    const int links = full + (r != 0 ? 1 : 0) + 1;
    double cx[max_octave_terms + 1], cy[max_octave_terms + 1], cz[max_octave_terms + 1], v[max_octave_terms + 1];
    for (int i = 0; i < links; ++i) {
        cx[i] = qx;
        cy[i] = qy;
        cz[i] = qz;
        qx = qx * lacunarity;
        qy = qy * lacunarity;
        qz = qz * lacunarity;
    }
    value_noise_apart(simd_path(), links, cx, cy, cz, v, c);
    at_q = octave_sum_of(full, r, v, c, fbm_term);
    at_p = octave_sum_of(full, r, v + 1, c, fbm_term);
}

bool steps_onto(double lacunarity, double qx, double qy, double qz, double px, double py, double pz) {
    return same_bits(qx * lacunarity, px) && same_bits(qy * lacunarity, py) && same_bits(qz * lacunarity, pz);
}

}  // namespace

void fbm_n(int n, const double x[], const double y[], const double z[], double out[], const NoiseContext& c) {
    // Two points an octave apart (fbm(p / 2) beside fbm(p)) make one chain.
    if (n == 2 && steps_onto(c.lacunarity, x[1], y[1], z[1], x[0], y[0], z[0])) {
        fbm_chain(x[1], y[1], z[1], out[1], out[0], c);
        return;
    }
    if (n == 2 && steps_onto(c.lacunarity, x[0], y[0], z[0], x[1], y[1], z[1])) {
        fbm_chain(x[0], y[0], z[0], out[0], out[1], c);
        return;
    }
    // Points are taken three at a time, so the buffers below stay small.
    for (; n > 3; n -= 3, x += 3, y += 3, z += 3, out += 3) fbm_n(3, x, y, z, out, c);
    if (n < 1) return;
    // fbm at each point from the noises of all its octaves, found first.
    const double lacunarity = c.lacunarity;
    // A point that one step of the lacunarity takes exactly (to the bit) onto
    // another point meets, at each octave after its first, the point the other
    // met one octave before, as both are then scaled alike: it reuses that
    // noise value. fbm(p / 2) beside fbm(p) at lacunarity 2 is such a pair.
    int below[3] = {-1, -1, -1};
    for (int m = 0; m < n; ++m) {
        for (int k = 0; k < n && below[m] < 0; ++k) {
            if (k != m && same_bits(x[m] * lacunarity, x[k]) && same_bits(y[m] * lacunarity, y[k]) &&
                same_bits(z[m] * lacunarity, z[k]))
                below[m] = k;
        }
    }
    OctavePoints p[3];
    for (int m = 0; m < n; ++m) p[m] = octave_points(x[m], y[m], z[m], c);
    const int terms = p[0].count();  // the same for every point: it depends on the octaves alone
    // An octave whose points share one lattice cell takes them in one call that
    // shares their reads (the samples of a finite difference, at the low
    // octaves); the points of the other octaves go together into one call that
    // interleaves their work.
    double v[3][max_octave_terms];
    constexpr int most = 3 * max_octave_terms;
    double ax[most], ay[most], az[most], av[most];
    int at_point[most], at_term[most];
    int apart = 0;
    for (int i = 0; i < terms; ++i) {
        double ox[3], oy[3], oz[3];
        int own[3], k = 0;
        for (int m = 0; m < n; ++m) {
            if (i > 0 && below[m] >= 0) continue;
            ox[k] = p[m].x[i];
            oy[k] = p[m].y[i];
            oz[k] = p[m].z[i];
            own[k++] = m;
        }
        if (k > 1 && same_cell(k, ox, oy, oz)) {
            double ov[3];
            value_noise_n(k, ox, oy, oz, ov, c);
            for (int j = 0; j < k; ++j) v[own[j]][i] = ov[j];
            continue;
        }
        for (int j = 0; j < k; ++j, ++apart) {
            ax[apart] = ox[j];
            ay[apart] = oy[j];
            az[apart] = oz[j];
            at_point[apart] = own[j];
            at_term[apart] = i;
        }
    }
    value_noise_apart(simd_path(), apart, ax, ay, az, av, c);
    for (int j = 0; j < apart; ++j) v[at_point[j]][at_term[j]] = av[j];
    // The reused values, octave by octave, so that a chain of such points finds its values set.
    for (int i = 1; i < terms; ++i) {
        for (int m = 0; m < n; ++m) {
            if (below[m] >= 0) v[m][i] = v[below[m]][i - 1];
        }
    }
    for (int m = 0; m < n; ++m) out[m] = octave_sum_of(p[m], v[m], c, fbm_term);
}

double vl_fbm_plain(double x, double y, double z, const NoiseContext& c) {
    const double distortion = c.distortion;
    return octave_sum(x, y, z, c, [&c, distortion](double px, double py, double pz) {
        return vl_noise_plain(px, py, pz, distortion, c);
    });
}

double vl_fbm_on(SimdPath path, double x, double y, double z, const NoiseContext& c) {
    // vl_noise at every octave's point: the three samples that distort each
    // point are independent of one another and of the other octaves', so all of
    // them go at once, then all the distorted points.
    const OctavePoints p = octave_points(x, y, z, c);
    const int terms = p.count();
    if (terms == 0) return 0;  // as octave_sum gives it
    constexpr int most = 3 * max_octave_terms;
    struct {
        double x[most], y[most], z[most];
    } s{};  // zeroed: the compiler cannot see that only the first 3 * terms are read
    double v[most], g[most];
    for (int i = 0; i < terms; ++i) {
        const double a = p.x[i] + 0.5, b = p.y[i] + 0.5, d = p.z[i] + 0.5;
        const double b_off = b + 3.33333, d_off = d + 5.66666;
        const double ys[3] = {b, b_off, b_off}, zs[3] = {d, d, d_off};
        for (int k = 0; k < 3; ++k) {
            s.x[3 * i + k] = a;
            s.y[3 * i + k] = ys[k];
            s.z[3 * i + k] = zs[k];
        }
    }
    value_noise_apart(path, 3 * terms, s.x, s.y, s.z, v, c);
    gradient_noise_on(path, 3 * terms, s.x, s.y, s.z, g, c);
    const double distortion = c.distortion;
    double dx[max_octave_terms], dy[max_octave_terms], dz[max_octave_terms];
    for (int i = 0; i < terms; ++i) {
        dx[i] = p.x[i] + distortion * value_gradient_mix(g[3 * i], v[3 * i], c);
        dy[i] = p.y[i] + distortion * value_gradient_mix(g[3 * i + 1], v[3 * i + 1], c);
        dz[i] = p.z[i] + distortion * value_gradient_mix(g[3 * i + 2], v[3 * i + 2], c);
    }
    value_noise_apart(path, terms, dx, dy, dz, v, c);
    gradient_noise_on(path, terms, dx, dy, dz, g, c);
    double n[max_octave_terms];
    for (int i = 0; i < terms; ++i) n[i] = value_gradient_mix(g[i], v[i], c);
    return octave_sum_of(p, n, c, [](double t) { return t; });
}

double vl_fbm(double x, double y, double z, const NoiseContext& c) { return vl_fbm_on(simd_path(), x, y, z, c); }

double turbulence_plain(double x, double y, double z, const NoiseContext& c) {
    const double sum = octave_sum(x, y, z, c, [&c](double px, double py, double pz) {
        return turbulence_term(value_noise_plain(px, py, pz, c));
    });
    return sum * 2;
}

double turbulence_on(SimdPath path, double x, double y, double z, const NoiseContext& c) {
    const OctavePoints p = octave_points(x, y, z, c);
    double v[max_octave_terms];
    octave_value_noise(path, p, v, c);
    return octave_sum_of(p, v, c, turbulence_term) * 2;
}

double turbulence(double x, double y, double z, const NoiseContext& c) {
    return turbulence_on(simd_path(), x, y, z, c);
}

double fractal_sum_plain(double x, double y, double z, const NoiseContext& c) {
    double px = 2 * x, py = 2 * y, pz = 2 * z;
    double f = 2;
    double sum = 0;
    do {
        sum = sum + value_noise_plain(px, py, pz, c) / f;
        f = 2 * f;
        px = 2 * px;
        py = 2 * py;
        pz = 2 * pz;
    } while (!(f > 32));
    return 2 * sum;
}

double fractal_sum(double x, double y, double z, const NoiseContext& c) {
    return fractal_sum_on(simd_path(), x, y, z, c);
}

double fractal_sum_on(SimdPath path, double x, double y, double z, const NoiseContext& c) {
    // fractal_sum_plain's five points and divisors, the noises taken at once.
    constexpr int terms = 5;
    double px[terms], py[terms], pz[terms], v[terms];
    px[0] = 2 * x;
    py[0] = 2 * y;
    pz[0] = 2 * z;
    for (int i = 1; i < terms; ++i) {
        px[i] = 2 * px[i - 1];
        py[i] = 2 * py[i - 1];
        pz[i] = 2 * pz[i - 1];
    }
    value_noise_apart(path, terms, px, py, pz, v, c);
    double f = 2;
    double sum = 0;
    for (int i = 0; i < terms; ++i) {
        sum = sum + v[i] / f;
        f = 2 * f;
    }
    return 2 * sum;
}

}  // namespace jx
