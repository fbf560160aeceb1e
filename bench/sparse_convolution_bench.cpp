// Sparse convolution noise on each path beside its plain form, on random points
// in space and on the plane z = 0 (where the scale shader reads it).
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "noise/noise_context.h"
#include "noise/simd_path.h"
#include "noise/sparse_convolution_paths.h"

namespace {

// Inputs shared by the benchmarks below: one impulse table and two sets of 1024 points, a power of
// two so that a counter masked with 1023 wraps around them.
struct Points {
    jx::NoiseContext impulse{};
    std::array<std::array<double, 3>, 1024> space{}, plane{};

    Points() {
        impulse.seed = 4444;
        jx::impulse_table_init(impulse);
        // The fixed seed repeats the same points from run to run. Both sets draw from this one
        // generator, so swapping the loops would change both.
        std::mt19937_64 gen(1);
        std::uniform_real_distribution<double> d(-20, 20);
        for (auto& p : space) p = {d(gen), d(gen), d(gen)};
        for (auto& p : plane) p = {d(gen), d(gen), 0.0};
    }
};

const Points& points() {
    // Built on the first call, which the benchmarks make before their timing loop, so the setup is
    // not measured.
    static const Points p;
    return p;
}

using Form = double (*)(double, double, double, const jx::NoiseContext&);

void BM_SparseConvolution(benchmark::State& state, Form f, bool plane) {
    // AVX2 instructions fault on a processor without them, so this form is skipped there while the
    // others still run.
    if (f == jx::sparse_convolution_avx2 && !jx::avx2_usable()) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    const Points& p = points();
    const auto& at = plane ? p.plane : p.space;
    std::size_t n = 0;
    for (auto _ : state) {
        const auto& q = at[n++ & 1023];
        benchmark::DoNotOptimize(f(q[0], q[1], q[2], p.impulse));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_SparseConvolution, plain, jx::sparse_convolution_plain, false);
BENCHMARK_CAPTURE(BM_SparseConvolution, sse2, jx::sparse_convolution_sse2, false);
BENCHMARK_CAPTURE(BM_SparseConvolution, avx2, jx::sparse_convolution_avx2, false);
BENCHMARK_CAPTURE(BM_SparseConvolution, plain_z0, jx::sparse_convolution_plain, true);
BENCHMARK_CAPTURE(BM_SparseConvolution, sse2_z0, jx::sparse_convolution_sse2, true);
BENCHMARK_CAPTURE(BM_SparseConvolution, avx2_z0, jx::sparse_convolution_avx2, true);

namespace {
void BM_SparseVisitedCells(benchmark::State& state) {
    if (!jx::avx2_usable()) {
        state.SkipWithError("no AVX2 here");
        return;
    }
    const Points& p = points();
    std::size_t n = 0;
    for (auto _ : state) {
        const auto& q = p.space[n++ & 1023];
        jx::sparse::Cells cells;
        jx::sparse::visited_cells(q[0], q[1], q[2], cells);
        // DoNotOptimize covers the count alone; the clobber makes the compiler complete pending
        // writes to memory that it must assume others can see.
        benchmark::DoNotOptimize(cells.count);
        benchmark::ClobberMemory();
    }
}
}  // namespace
BENCHMARK(BM_SparseVisitedCells);
