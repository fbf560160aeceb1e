// What `jx render` does without the process around it: the render loop (trace, evaluate,
// light) and the PNG encoding that runs beside it, for every shader the built module
// offers on the scene the gallery gives it, at 1024 by 1024 pixels and 4 samples, on one
// thread and on every core. The scaling over cores is the one-thread time over the cores
// ("workers") times the all-core time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "host/gallery.h"
#include "host/module_loader.h"
#include "host/parallel.h"
#include "host/renderer.h"
#include "host/shader_instance.h"

namespace {

constexpr int bench_size = 1024;
constexpr int bench_samples = 4;

// The shader with its defaults, prepared on the gallery's scene for it, and the
// options of a picture of `size` on `threads`.
struct Prepared {
    jxhost::GalleryScene scene;
    jxhost::ShaderInstance shader;
    jxhost::RenderOptions o;

    Prepared(const jxhost::Module& module, const std::string& name, int size, int threads)
        : scene(jxhost::gallery_scene(name)), shader(module, name) {
        shader.init();
        shader.new_time(0, scene.time);
        o.shape = scene.shape;
        o.size = size;
        o.samples = bench_samples;
        o.threads = threads;
    }
};

void render_loop(benchmark::State& state, const jxhost::Module* module, std::string name, int threads) {
    const Prepared p(*module, name, bench_size, threads);
    const jxhost::ShaderInstance& shader = p.shader;
    const jxhost::RenderOptions& o = p.o;
    const std::vector<std::pair<std::string, std::string>> text = {{"Software", "render_bench"}};
    for (auto _ : state) {
        std::string png = jxhost::render_png(shader, o, text);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["workers"] = jxhost::worker_count(threads, bench_size);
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
