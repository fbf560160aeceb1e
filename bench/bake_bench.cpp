// What a bake costs besides the shader: the bake of the shingle shader's maps (the
// reference) beside the encoding of the same maps in each file format, one thread each.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "host/bake.h"
#include "host/module_loader.h"
#include "host/shader_instance.h"

namespace {

constexpr int bench_size = 128;
const char* const bench_shader = "JX_Shingle2Shader";

jxhost::BakeOptions options() {
    jxhost::BakeOptions o;
    o.size = bench_size;
    o.threads = 1;
    return o;
}

void bake_maps(benchmark::State& state, const jxhost::Module* module) {
    jxhost::ShaderInstance shader(*module, bench_shader);
    shader.init();
    shader.new_time(0, 0);
    for (auto _ : state) {
        std::vector<jxhost::BakedMap> maps = jxhost::bake(shader, options());
        benchmark::DoNotOptimize(maps.data());
    }
    state.SetItemsProcessed(state.iterations() * bench_size * bench_size);
}

void encode_maps(benchmark::State& state, const jxhost::Module* module, jxhost::MapFormat format) {
    jxhost::ShaderInstance shader(*module, bench_shader);
    shader.init();
    shader.new_time(0, 0);
    const std::vector<jxhost::BakedMap> maps = jxhost::bake(shader, options());
    const jxhost::ImageMetadata metadata{bench_shader, shader.save_text(), jxhost::tool_version()};
    for (auto _ : state) {
        for (const jxhost::BakedMap& m : maps) {
            jxhost::MapFile f = jxhost::encode_map(m, format, metadata);
            benchmark::DoNotOptimize(f.bytes.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * bench_size * bench_size);
}

const bool registered = [] {
    try {
        static const jxhost::Module module = jxhost::Module::open(JX_MODULE_PATH);
        benchmark::RegisterBenchmark("bake/evaluate", bake_maps, &module)->Unit(benchmark::kMillisecond);
        const struct {
            const char* name;
            jxhost::MapFormat format;
        } formats[] = {{"png", jxhost::MapFormat::png},
                       {"png8", jxhost::MapFormat::png8},
                       {"png16", jxhost::MapFormat::png16},
                       {"exr", jxhost::MapFormat::exr},
                       {"exr-half", jxhost::MapFormat::exr_half}};
        for (const auto& f : formats) {
            benchmark::RegisterBenchmark((std::string("bake/encode/") + f.name).c_str(), encode_maps, &module, f.format)
                ->Unit(benchmark::kMillisecond);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bake_bench: %s\n", e.what());
    }
    return true;
}();

}  // namespace
