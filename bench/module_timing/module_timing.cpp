// Times `evaluate` of every shader at its defaults, through the module loaded as
// the renderer loads it (`_mod_descrip`, the "ShaderHandler" servers), for one or
// more builds of the module in the same run: the repetitions of all modules are
// interleaved, so a busy machine slows each alike, and the later modules are
// given as ratios to the first (the median of the repetitions' ratios). Builds
// natively and as a Windows program, which times the DLL under Wine.
//
//     jx_module_timing [--samples N] [--repetitions R] [--shader NAME]... MODULE [MODULE ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "host/module_loader.h"
#include "host/shade_sample.h"
#include "host/shader_instance.h"

namespace {

struct Options {
    long samples = 200000;
    int repetitions = 7;
    std::vector<std::string> modules;
    std::vector<std::string> shaders;  // all when empty
};

[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "jx_module_timing: %s\nusage: jx_module_timing [--samples N] [--repetitions R] [--shader NAME]... MODULE...\n",
                 what.c_str());
    std::exit(2);
}

long whole_number(const char* option, const char* text, long lo, long hi) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < lo || v > hi) {
        usage_error(std::string(option) + " wants a whole number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not '" + text + "'");
    }
    return v;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--samples" || a == "--repetitions" || a == "--shader") {
            if (i + 1 >= argc) usage_error(a + " needs a value");
            if (a == "--samples") o.samples = whole_number("--samples", argv[++i], 1000, 100000000);
            else if (a == "--repetitions") o.repetitions = static_cast<int>(whole_number("--repetitions", argv[++i], 1, 1000));
            else o.shaders.push_back(argv[++i]);
        } else if (a.rfind("--", 0) == 0) {
            usage_error("unknown option " + a);
        } else {
            o.modules.push_back(a);
        }
    }
    if (o.modules.empty()) usage_error("name at least one module");
    return o;
}

// Nanoseconds per evaluate along a line through object space, so each call sees
// a new sample and the pattern's cases occur in their natural shares.
double time_evaluate(jxhost::ShaderInstance& shader, long samples) {
    const jx::ShadeSample base = jxhost::default_sample();
    const double direction[3] = {0.0137, 0.0071, 0.0029};
    double sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < samples; ++i) {
        jx::ShadeSample s = base;
        const double t = static_cast<double>(i % 100000);
        for (int k = 0; k < 3; ++k) s.object_position[k] = base.object_position[k] + direction[k] * t;
        shader.evaluate(s);
        sink += s.color[0];
    }
    const auto end = std::chrono::steady_clock::now();
    // Keeps the results alive without printing them.
    if (sink == 12345.678) std::fputc(' ', stderr);
    return std::chrono::duration<double, std::nano>(end - start).count() / static_cast<double>(samples);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

int run(const Options& o) {
    std::vector<jxhost::Module> modules;
    for (const std::string& path : o.modules) modules.push_back(jxhost::Module::open(path));
    std::vector<std::string> names = modules[0].servers(jx::class_shader_handler);
    for (const std::string& s : o.shaders) {
        if (std::find(names.begin(), names.end(), s) == names.end()) throw jxhost::HostError("no shader " + s + " in " + o.modules[0]);
    }
    if (!o.shaders.empty()) names = o.shaders;
    const char* path = std::getenv("JX_SIMD");
    std::printf("evaluate at defaults, ns per call (median of %d x %ld samples; JX_SIMD=%s)\n", o.repetitions,
                o.samples, path ? path : "");
    std::printf("%-20s", "shader");
    for (std::size_t m = 0; m < modules.size(); ++m) std::printf(" %12s", ("module " + std::to_string(m + 1)).c_str());
    for (std::size_t m = 1; m < modules.size(); ++m) std::printf(" %10s", (std::to_string(m + 1) + " / 1").c_str());
    std::printf("\n");
    for (const std::string& name : names) {
        std::vector<std::unique_ptr<jxhost::ShaderInstance>> shaders;
        for (const jxhost::Module& m : modules) {
            shaders.push_back(std::make_unique<jxhost::ShaderInstance>(m, name));
            shaders.back()->init();
            shaders.back()->new_time(0, 0.0);
        }
        std::vector<std::vector<double>> ns(modules.size());
        for (auto& s : shaders) time_evaluate(*s, o.samples / 10);  // warm the caches
        for (int r = 0; r < o.repetitions; ++r) {
            for (std::size_t m = 0; m < shaders.size(); ++m) ns[m].push_back(time_evaluate(*shaders[m], o.samples));
        }
        std::printf("%-20s", name.c_str());
        std::vector<double> med;
        for (auto& v : ns) med.push_back(median(v));
        for (double t : med) std::printf(" %12.1f", t);
        // Each ratio is the median of those of the repetitions, whose modules ran
        // back to back: a burst of load elsewhere then moves one repetition's pair
        // together instead of one module's median.
        for (std::size_t m = 1; m < ns.size(); ++m) {
            std::vector<double> ratios;
            for (int r = 0; r < o.repetitions; ++r) ratios.push_back(ns[m][r] / ns[0][r]);
            std::printf(" %10.3f", median(ratios));
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jx_module_timing: %s\n", e.what());
        return 1;
    }
}
