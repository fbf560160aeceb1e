// Samples per second of the preview's render loop (trace, evaluate, light) for
// every shader the built module offers, on the scene the gallery gives it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "host/gallery.h"
#include "host/module_loader.h"
#include "host/renderer.h"
#include "host/shader_instance.h"

namespace {

constexpr int bench_size = 64;
constexpr int bench_samples = 4;

void render_loop(benchmark::State& state, const jxhost::Module* module, std::string name, int threads) {
    const jxhost::GalleryScene scene = jxhost::gallery_scene(name);
    jxhost::ShaderInstance shader(*module, name);
    shader.init();
    shader.new_time(0, scene.time);
    jxhost::RenderOptions o;
    o.shape = scene.shape;
    o.size = bench_size;
    o.samples = bench_samples;
    o.threads = threads;
    for (auto _ : state) {
        jxhost::Picture p = jxhost::render(shader, o);
        benchmark::DoNotOptimize(p.samples.data());
    }
    // Items are pixel samples, backdrop included: the counter reads as samples per
    // second. "evaluations" counts only the samples that hit the object.
    state.SetItemsProcessed(state.iterations() * bench_size * bench_size * bench_samples);
    const jxhost::View view = jxhost::make_view(o.shape, std::nullopt, bench_size, bench_size);
    double hits = 0;
    for (int y = 0; y < bench_size; ++y) {
        for (int x = 0; x < bench_size; ++x) {
            for (int i = 0; i < bench_samples; ++i) {
                double dx, dy;
                jxhost::sample_offset(i, bench_samples, dx, dy);
                hits += jxhost::trace_primary(view, x + dx, y + dy).hit ? 1 : 0;
            }
        }
    }
    state.counters["evaluations"] =
        benchmark::Counter(hits * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

const bool registered = [] {
    try {
        static const jxhost::Module module = jxhost::Module::open(JX_MODULE_PATH);
        for (const std::string& name : module.servers(jx::class_shader_handler)) {
            benchmark::RegisterBenchmark(("render/" + name + "/threads:1").c_str(), render_loop, &module, name, 1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("render/" + name + "/threads:all").c_str(), render_loop, &module, name, 0)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "render_bench: %s\n", e.what());
    }
    return true;
}();

}  // namespace
