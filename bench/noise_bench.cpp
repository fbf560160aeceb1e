// Cost per call of each lattice noise and octave sum on the seed-4444 context.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "noise/fractal.h"
#include "noise/noise.h"
#include "noise/noise_context.h"

namespace {

using jx::NoiseContext;

// Holds the inputs every benchmark here shares, read through a const reference so that no case can
// change what the next one measures. The impulse table has a context of its own, used by the
// sparse convolution case alone.
struct Fixture {
    NoiseContext mixed{};    // gradient + value tables, fbm weights
    NoiseContext impulse{};  // impulse table
    std::array<std::array<double, 3>, 1024> points{};

    Fixture() {
        // The settings go in before the two init calls, which work on the context as it stands
        // when they run.
        mixed.seed = 4444;
        mixed.fractal_dimension = 0.1;
        mixed.lacunarity = 2.0;
        // Not a whole number, unlike the 6.0 in the peers' benchmark, so the octave sums' times in
        // the two programs are for different settings.
        mixed.octaves = 6.44;
        mixed.distortion = 3.0;
        jx::noise_tables_init(0.3, mixed);
        jx::fbm_init(mixed);
        impulse.seed = 4444;
        jx::impulse_table_init(impulse);
        // The fixed generator seed gives each run of the same build the same points, so times can
        // be compared between runs.
        std::mt19937_64 gen(1);
        std::uniform_real_distribution<double> d(-20, 20);
        for (auto& p : points) p = {d(gen), d(gen), d(gen)};
    }
};

const Fixture& fixture() {
    // Built on the first call and kept until exit. run() asks for it ahead of its loop, so filling
    // the tables is never timed.
    static const Fixture f;
    return f;
}

// Taking the callable as a template parameter lets the compiler inline the lambda, where a
// std::function would add an indirect call to each timing.
template <class F>
void run(benchmark::State& state, F f) {
    const Fixture& fx = fixture();
    std::size_t n = 0;
    for (auto _ : state) {
        // The mask wraps the index only because the point count is a power of two: n = 1024 gives
        // 0 again. Change both together.
        const auto& p = fx.points[n++ & 1023];
        benchmark::DoNotOptimize(f(fx, p[0], p[1], p[2]));
    }
}

void BM_value_noise(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::value_noise(x, y, z, f.mixed); });
}
void BM_gradient_noise(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::gradient_noise(x, y, z, f.mixed); });
}
void BM_value_gradient_noise(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::value_gradient_noise(x, y, z, f.mixed); });
}
void BM_vl_noise(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::vl_noise(x, y, z, 3.0, f.mixed); });
}
// Three points 0.001 apart, as the samples of a finite difference: one call
// for all three against three calls.
void BM_value_noise_n_nearby(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) {
        const double xs[3] = {x, x + 0.001, x}, ys[3] = {y, y, y + 0.001}, zs[3] = {z, z, z};
        double out[3];
        jx::value_noise_n(3, xs, ys, zs, out, f.mixed);
        // Summing uses all three results, and the separate-calls case below does the same
        // additions, so the two differ only in how the noise is called.
        return out[0] + out[1] + out[2];
    });
}
// One iteration is three noise calls, so set its time against the case above, not against
// BM_value_noise.
void BM_value_noise_nearby_apart(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) {
        return jx::value_noise(x, y, z, f.mixed) + jx::value_noise(x + 0.001, y, z, f.mixed) +
               jx::value_noise(x, y + 0.001, z, f.mixed);
    });
}
void BM_sparse_convolution_noise(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) {
        return jx::sparse_convolution_noise(x, y, z, f.impulse);
    });
}
void BM_fbm(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::fbm(x, y, z, f.mixed); });
}
void BM_vl_fbm(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::vl_fbm(x, y, z, f.mixed); });
}
void BM_turbulence(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::turbulence(x, y, z, f.mixed); });
}
void BM_fractal_sum(benchmark::State& s) {
    run(s, [](const Fixture& f, double x, double y, double z) { return jx::fractal_sum(x, y, z, f.mixed); });
}

BENCHMARK(BM_value_noise);
BENCHMARK(BM_gradient_noise);
BENCHMARK(BM_value_gradient_noise);
BENCHMARK(BM_vl_noise);
BENCHMARK(BM_value_noise_n_nearby);
BENCHMARK(BM_value_noise_nearby_apart);
BENCHMARK(BM_sparse_convolution_noise);
BENCHMARK(BM_fbm);
BENCHMARK(BM_vl_fbm);
BENCHMARK(BM_turbulence);
BENCHMARK(BM_fractal_sum);

}  // namespace
