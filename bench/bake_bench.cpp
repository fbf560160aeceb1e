// What a bake costs besides the shader: the bake of the shingle shader's maps (the
// reference) beside the encoding of the same maps in each file format, one thread each,
// and the encoding of a shader's nine maps on one thread against one map per thread.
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

// All nine maps of the noise shader at 512 texels, one map per thread (the encoding
// write_maps does), against all of them on one thread.
void encode_all(benchmark::State& state, const jxhost::Module* module, int threads) {
    jxhost::ShaderInstance shader(*module, "JX_Noise2Shader");
    shader.init();
    shader.new_time(0, 0);
    jxhost::BakeOptions o;
    o.size = 512;
    const std::vector<jxhost::BakedMap> maps = jxhost::bake(shader, o);
    const jxhost::ImageMetadata metadata{"JX_Noise2Shader", shader.save_text(), jxhost::tool_version()};
    for (auto _ : state) {
        std::vector<jxhost::MapFile> files = jxhost::encode_maps(maps, jxhost::MapFormat::png, metadata, threads);
        benchmark::DoNotOptimize(files.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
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
        benchmark::RegisterBenchmark("bake/encode-all/threads:1", encode_all, &module, 1)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("bake/encode-all/threads:all", encode_all, &module, 0)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bake_bench: %s\n", e.what());
    }
    return true;
}();

}  // namespace
