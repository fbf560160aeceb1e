// Our lattice noises and octave sums beside two libraries a user might take
// instead, on the same million random points in one run: each of ours on every
// path it has, then as ratios to its plain form and to the peers (medians of
// repetitions interleaved at random). Pin it to one core (taskset -c N) on a
// busy machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <libnoise/noise.h>
#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include "noise/fractal.h"
#include "noise/lattice_paths.h"
#include "noise/noise.h"
#include "noise/noise_context.h"
#include "noise/simd_path.h"

namespace {

using jx::NoiseContext;
using jx::SimdPath;

constexpr int point_count = 1 << 20;

struct Fixture {
    NoiseContext c{};
    std::vector<double> x, y, z;
    std::vector<float> xf, yf, zf;
    noise::module::Perlin perlin;

    Fixture() : x(point_count), y(point_count), z(point_count), xf(point_count), yf(point_count), zf(point_count) {
        c.seed = 4444;
        c.fractal_dimension = 0.1;
        c.lacunarity = 2.0;
        c.octaves = 6.0;  // the peers' six octaves
        c.distortion = 3.0;
        jx::noise_tables_init(0.3, c);
        jx::fbm_init(c);
        perlin.SetOctaveCount(6);
        std::mt19937_64 gen(1);
        std::uniform_real_distribution<double> d(-20, 20);
        for (int i = 0; i < point_count; ++i) {
            x[i] = d(gen);
            y[i] = d(gen);
            z[i] = d(gen);
            xf[i] = static_cast<float>(x[i]);
            yf[i] = static_cast<float>(y[i]);
            zf[i] = static_cast<float>(z[i]);
        }
    }
};

const Fixture& fixture() {
    static const Fixture f;
    return f;
}

template <class F>
void sweep(benchmark::State& state, F f) {
    const Fixture& fx = fixture();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f(fx, i));
        i = (i + 1) & (point_count - 1);
    }
}

void register_all() {
    auto add = [](const std::string& name, auto f) {
        benchmark::RegisterBenchmark(name.c_str(), [f](benchmark::State& s) { sweep(s, f); });
    };
    add("value_noise/plain", [](const Fixture& f, int i) { return jx::value_noise_plain(f.x[i], f.y[i], f.z[i], f.c); });
    add("value_noise/baseline", [](const Fixture& f, int i) { return jx::value_noise_sse2(f.x[i], f.y[i], f.z[i], f.c); });
    if (jx::avx2_usable()) {
        add("value_noise/avx2", [](const Fixture& f, int i) { return jx::value_noise_avx2(f.x[i], f.y[i], f.z[i], f.c); });
    }
    add("gradient_noise/plain",
        [](const Fixture& f, int i) { return jx::gradient_noise_plain(f.x[i], f.y[i], f.z[i], f.c); });
    add("gradient_noise/baseline",
        [](const Fixture& f, int i) { return jx::gradient_noise_sse2(f.x[i], f.y[i], f.z[i], f.c); });
    if (jx::avx2_usable()) {
        add("gradient_noise/avx2",
            [](const Fixture& f, int i) { return jx::gradient_noise_avx2(f.x[i], f.y[i], f.z[i], f.c); });
    }
    add("fbm6/plain", [](const Fixture& f, int i) { return jx::fbm_plain(f.x[i], f.y[i], f.z[i], f.c); });
    add("fbm6/baseline",
        [](const Fixture& f, int i) { return jx::fbm_on(SimdPath::baseline, f.x[i], f.y[i], f.z[i], f.c); });
    if (jx::avx2_usable()) {
        add("fbm6/avx2", [](const Fixture& f, int i) { return jx::fbm_on(SimdPath::avx2, f.x[i], f.y[i], f.z[i], f.c); });
    }
    add("vl_fbm6/plain", [](const Fixture& f, int i) { return jx::vl_fbm_plain(f.x[i], f.y[i], f.z[i], f.c); });
    add("vl_fbm6/baseline",
        [](const Fixture& f, int i) { return jx::vl_fbm_on(SimdPath::baseline, f.x[i], f.y[i], f.z[i], f.c); });
    if (jx::avx2_usable()) {
        add("vl_fbm6/avx2",
            [](const Fixture& f, int i) { return jx::vl_fbm_on(SimdPath::avx2, f.x[i], f.y[i], f.z[i], f.c); });
    }
    add("peer/stb_perlin_fbm_noise3_6",
        [](const Fixture& f, int i) { return stb_perlin_fbm_noise3(f.xf[i], f.yf[i], f.zf[i], 2.0f, 0.5f, 6); });
    add("peer/libnoise_perlin_6", [](const Fixture& f, int i) { return f.perlin.GetValue(f.x[i], f.y[i], f.z[i]); });
}

// Keeps each benchmark's processor time per iteration (the median when
// repeated) for the ratios: on a shared machine the wall time mostly measures
// the other processes.
class Collector : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const bool repeated = r.repetitions > 1;
            if (repeated && !(r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")) continue;
            ns[r.run_name.function_name] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_ratios(const std::map<std::string, double>& ns) {
    auto at = [&](const std::string& k) {
        auto it = ns.find(k);
        return it == ns.end() ? 0.0 : it->second;
    };
    const double stb = at("peer/stb_perlin_fbm_noise3_6"), lib = at("peer/libnoise_perlin_6");
    std::printf("\n%-22s %10s %10s %10s %10s\n", "ours", "ns", "/ plain", "/ stb", "/ libnoise");
    for (const auto& [name, t] : ns) {
        if (name.rfind("peer/", 0) == 0) continue;
        const double plain = at(name.substr(0, name.find('/')) + "/plain");
        std::printf("%-22s %10.1f %10.3f %10.3f %10.3f\n", name.c_str(), t, plain > 0 ? t / plain : 0.0,
                    stb > 0 ? t / stb : 0.0, lib > 0 ? t / lib : 0.0);
    }
    std::printf("(loaded path: %s; the peers: stb %.1f ns, libnoise %.1f ns)\n", jx::simd_path_name(jx::simd_path()),
                stb, lib);
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    // One pass of each case gives ratios that swing with whatever else the machine
    // runs meanwhile: by default each case runs five times, the cases interleaved
    // at random, and the ratios take the medians. Flags given here override these.
    std::vector<char*> args = {argv[0]};
    char repetitions[] = "--benchmark_repetitions=5";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.end(), {repetitions, interleaving, aggregates});
    args.insert(args.end(), argv + 1, argv + argc);
    argc = static_cast<int>(args.size());
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    print_ratios(reporter.ns);
    return 0;
}
