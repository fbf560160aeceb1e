// `jx render`, `jx gallery` and `jx bake`: the preview, the contact sheet and texture bakes.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/bake.h"
#include "host/commands.h"
#include "host/gallery.h"
#include "host/module_loader.h"
#include "host/output_file.h"
#include "host/parallel.h"
#include "host/renderer.h"
#include "host/settings_store.h"
#include "host/shader_instance.h"
#include "host/work_estimate.h"

namespace jxhost {

namespace {

namespace fs = std::filesystem;

struct FrameRange {
    int first = 0;
    int last = 0;
};

// Bounds a sequence so that a typing error can not start a render without end.
constexpr long max_frames = 100000;

FrameRange parse_frames(const std::string& text) {
    const std::size_t dots = text.find("..");
    auto bad = [&] { return UsageError("--frames: '" + text + "' is not a range A..B of whole numbers with A <= B"); };
    if (dots == std::string::npos) throw bad();
    auto number = [&](const std::string& s) {
        std::size_t used = 0;
        long v = 0;
        try {
            v = std::stol(s, &used);
        } catch (const std::exception&) {
            throw bad();
        }
        if (used != s.size() || v < -1000000000L || v > 1000000000L) throw bad();
        return static_cast<int>(v);
    };
    FrameRange r{number(text.substr(0, dots)), number(text.substr(dots + 2))};
    if (r.first > r.last) throw bad();
    if (static_cast<long>(r.last) - r.first + 1 > max_frames) {
        throw UsageError("--frames: '" + text + "' holds more than " + std::to_string(max_frames) + " frames");
    }
    return r;
}

// Where the frames go: a printf pattern with one %d (such as out/rain_%04d.png), or a
// directory (ending in '/' or existing), which then holds frame_0001.png and so on.
struct FramePattern {
    std::string prefix, suffix;
    int width = 0;  // zero-padded digits
};

FramePattern parse_frame_pattern(const std::string& out) {
    FramePattern p;
    const std::size_t percent = out.find('%');
    std::error_code ec;
    if (percent == std::string::npos) {
        const bool dir = !out.empty() && (out.back() == '/' || fs::is_directory(out, ec));
        if (!dir) {
            throw HostError("with --frames, --out must be a directory (ending in '/') or a pattern with %d, not '" +
                            out + "'");
        }
        prepare_output_directory(out);
        p.prefix = (fs::path(out) / "frame_").string();
        p.suffix = ".png";
        p.width = 4;
        return p;
    }
    std::size_t i = percent + 1;
    if (i < out.size() && out[i] == '0') ++i;
    std::size_t digits = i;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
    if (i >= out.size() || out[i] != 'd' || i - digits > 1 || out.find('%', i) != std::string::npos) {
        throw HostError("the frame pattern '" + out + "' must hold exactly one %d or %0Nd (N a single digit)");
    }
    p.prefix = out.substr(0, percent);
    p.suffix = out.substr(i + 1);
    p.width = i > digits ? out[digits] - '0' : 0;
    return p;
}

std::string frame_path(const FramePattern& p, int frame) {
    std::string digits = std::to_string(frame < 0 ? -static_cast<long>(frame) : frame);
    if (static_cast<int>(digits.size()) < p.width) digits.insert(0, static_cast<std::size_t>(p.width) - digits.size(), '0');
    return p.prefix + (frame < 0 ? "-" : "") + digits + p.suffix;
}

// Checks "A..B" while the command line is parsed, so a bad range exits 2 with the rest.
CLI::Validator frame_range() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            try {
                parse_frames(text);
            } catch (const UsageError& e) {
                const std::string what = e.what();
                return what.substr(what.find(' ') + 1);  // without the option's name, which the parser adds
            }
            return {};
        },
        "A..B");
}

CLI::Validator scene_name() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (parse_shape(text)) return {};
            return "'" + text + "' is not a scene; give one of " + std::string(shape_names());
        },
        "SCENE");
}

ShaderInstance prepared_shader(const Module& module, const std::string& name,
                               const std::optional<std::string>& settings, const CommonOptions& common,
                               const std::string& command) {
    ShaderInstance shader(module, name);
    print_step(common, command, "shader " + shader.server_name() + " from the module '" + module.path() + "'");
    if (settings) {
        print_warnings(command, load_settings_file(shader, *settings));
        print_step(common, command, "settings from '" + *settings + "'");
    }
    shader.init();
    return shader;
}

// The seconds one thread takes per sample of `o`, timed on a small picture.
double render_seconds_per_sample(const ShaderInstance& shader, RenderOptions o) {
    o.size = 32;
    o.samples = 1;
    o.threads = 1;
    o.progress = false;
    const auto start = std::chrono::steady_clock::now();
    (void)render(shader, o);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (32.0 * 32.0);
}

struct RenderArgs {
    std::string shader;
    std::optional<std::string> settings;
    std::string scene;  // empty: the gallery's scene for the shader
    std::vector<double> rotation;
    int size = 512;
    double time = 0;
    int samples = 9;
    int threads = 0;
    std::string frames;
    double fps = 24;
    bool yes = false;
    std::string out;
};

void run_render(const CommonOptions& common, const RenderArgs& a) {
    RenderOptions o;
    if (!a.scene.empty()) o.shape = *parse_shape(a.scene);
    if (!a.rotation.empty()) o.rotation = Rotation{a.rotation[0], a.rotation[1], a.rotation[2]};
    o.size = a.size;
    o.samples = a.samples;
    o.threads = a.threads;
    o.progress = common.progress();

    std::optional<FrameRange> frames;
    if (!a.frames.empty()) {
        frames = parse_frames(a.frames);
        if (!std::isfinite(frames->first / a.fps) || !std::isfinite(frames->last / a.fps)) {
            throw UsageError("--fps must give every frame a finite time");
        }
    } else {
        check_output_file(a.out);
    }

    Module module = Module::open(common.module_path);
    ShaderInstance shader = prepared_shader(module, a.shader, a.settings, common, "render");
    const std::string name = shader.server_name();
    if (a.scene.empty()) o.shape = gallery_scene(name).shape;
    const double pictures = frames ? static_cast<double>(frames->last) - frames->first + 1 : 1;
    confirm_large_work("render", pictures * o.size * o.size * o.samples, worker_count(o.threads, o.size),
                       [&] { return render_seconds_per_sample(shader, o); }, a.yes);
    if (!frames) {
        shader.new_time(0, a.time);
        o.label = name;
        write_png(a.out, render(shader, o));
        print_step(common, "render", "wrote '" + a.out + "'");
        return;
    }
    const FramePattern pattern = parse_frame_pattern(a.out);
    check_output_file(frame_path(pattern, frames->first));
    for (long f = frames->first; f <= frames->last; ++f) {
        const int frame = static_cast<int>(f);
        shader.new_time(frame, frame / a.fps);
        o.label = name + " frame " + std::to_string(frame);
        write_png(frame_path(pattern, frame), render(shader, o));
        print_step(common, "render", "wrote '" + frame_path(pattern, frame) + "'");
    }
}

struct BakeArgs {
    std::string shader;
    std::optional<std::string> settings;
    BakeOptions options;
    double time = 0;
    bool yes = false;
    std::string out_dir;
};

// The seconds one thread takes per texel sample of `o`, timed on a small bake.
double bake_seconds_per_sample(const ShaderInstance& shader, BakeOptions o) {
    o.size = 32;
    o.samples = 1;
    o.threads = 1;
    o.progress = false;
    const auto start = std::chrono::steady_clock::now();
    (void)bake(shader, o);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / (32.0 * 32.0);
}

void run_bake(const CommonOptions& common, const BakeArgs& a) {
    Module module = Module::open(common.module_path);
    ShaderInstance shader = prepared_shader(module, a.shader, a.settings, common, "bake");
    shader.new_time(0, a.time);
    const BakeOptions& options = a.options;
    confirm_large_work("bake", static_cast<double>(options.size) * options.size * options.samples,
                       worker_count(options.threads, options.size),
                       [&] { return bake_seconds_per_sample(shader, options); }, a.yes);
    // Made (and checked) before the work, and taken away again if the bake fails.
    const bool created = prepare_output_directory(a.out_dir);
    try {
        BakeOptions o = a.options;
        o.progress = common.progress();
        write_maps(a.out_dir, bake(shader, o));
        print_step(common, "bake", "wrote the maps into '" + a.out_dir + "'");
    } catch (...) {
        std::error_code ec;
        if (created) fs::remove(a.out_dir, ec);
        throw;
    }
}

}  // namespace

void add_render_commands(CLI::App& app, CommonOptions& common, int& status) {
    (void)status;  // these commands either succeed or throw

    auto r = std::make_shared<RenderArgs>();
    CLI::App* render_cmd = app.add_subcommand("render", "Render a preview picture of one shader");
    render_cmd->add_option("--shader", r->shader, "Shader: server name (JX_Noise2Shader) or short name (noise)")
        ->required()
        ->type_name("NAME");
    render_cmd->add_option("--settings", r->settings, "Settings file (text form)")->type_name("FILE");
    render_cmd->add_option("--scene", r->scene,
                           std::string("Object: ") + shape_names() + " (default: the shader's scene in the gallery)")
        ->check(scene_name())
        ->type_name("SCENE");
    render_cmd->add_option("--rotate", r->rotation, "Object rotation H,P,B in degrees (default: the scene's slight turn)")
        ->delimiter(',')
        ->expected(3)
        ->check(finite_number())
        ->type_name("H,P,B");
    render_cmd->add_option("--size", r->size, "Width and height in pixels")
        ->check(whole_number_in(1, max_picture_size))
        ->type_name("N")
        ->capture_default_str();
    CLI::Option* time = render_cmd->add_option("--time", r->time, "Time handed to new_time")
                            ->check(finite_number())
                            ->type_name("T")
                            ->capture_default_str();
    render_cmd->add_option("--samples", r->samples, "Samples per pixel (anti-aliasing)")
        ->check(whole_number_in(1, max_samples))
        ->type_name("K")
        ->capture_default_str();
    render_cmd->add_option("--threads", r->threads, "Worker threads (0: every core)")
        ->check(whole_number_in(0, 1024))
        ->type_name("N")
        ->capture_default_str();
    CLI::Option* frames = render_cmd->add_option(
        "--frames", r->frames, "Frame range A..B: one picture per frame, new_time(frame, frame / fps)");
    frames->check(frame_range())->type_name("A..B")->excludes(time);
    render_cmd->add_option("--fps", r->fps, "Frames per second for --frames")
        ->check(positive_number_up_to(1e6))
        ->type_name("F")
        ->capture_default_str()
        ->needs(frames);
    render_cmd->add_flag("--yes", r->yes, "Go ahead with a render estimated to take more than a minute");
    render_cmd->add_option("-o,--out", r->out, "Output PNG; with --frames a directory or a pattern such as out/f_%04d.png")
        ->required()
        ->type_name("FILE");
    add_common_options(render_cmd, common);
    render_cmd->callback([&common, r] { run_render(common, *r); });

    auto g = std::make_shared<GalleryOptions>();
    auto gallery_out = std::make_shared<std::string>();
    CLI::App* gallery_cmd = app.add_subcommand("gallery", "Render every shader of the module into one labelled sheet");
    gallery_cmd->add_option("-o,--out", *gallery_out, "Output PNG")->required()->type_name("FILE");
    gallery_cmd->add_option("--size", g->tile, "Pixels on a side of each tile")
        ->check(whole_number_in(min_gallery_tile, max_gallery_tile))
        ->type_name("N")
        ->capture_default_str();
    gallery_cmd->add_option("--samples", g->samples, "Samples per pixel")
        ->check(whole_number_in(1, max_samples))
        ->type_name("K")
        ->capture_default_str();
    gallery_cmd->add_option("--threads", g->threads, "Worker threads (0: every core)")
        ->check(whole_number_in(0, 1024))
        ->type_name("N")
        ->capture_default_str();
    add_common_options(gallery_cmd, common);
    gallery_cmd->callback([&common, g, gallery_out] {
        check_output_file(*gallery_out);
        Module module = Module::open(common.module_path);
        GalleryOptions o = *g;
        o.progress = common.progress();
        write_png(*gallery_out, render_gallery(module, o));
        print_step(common, "gallery", "wrote '" + *gallery_out + "'");
    });

    auto b = std::make_shared<BakeArgs>();
    CLI::App* bake_cmd = app.add_subcommand("bake", "Bake one shader over a square into texture maps");
    bake_cmd->add_option("--shader", b->shader, "Shader: server name (JX_Brick2Shader) or short name (brick)")
        ->required()
        ->type_name("NAME");
    bake_cmd->add_option("--settings", b->settings, "Settings file (text form)")->type_name("FILE");
    bake_cmd->add_option("--size", b->options.size, "Width and height of the maps in texels")
        ->check(whole_number_in(1, max_picture_size))
        ->type_name("N")
        ->required();
    bake_cmd->add_option("--extent", b->options.extent, "Side of the baked square, centred on the origin")
        ->check(positive_number_up_to(max_bake_extent))
        ->type_name("E")
        ->capture_default_str();
    bake_cmd->add_option("--samples", b->options.samples, "Samples per texel, averaged")
        ->check(whole_number_in(1, max_samples))
        ->type_name("K")
        ->capture_default_str();
    bake_cmd->add_option("--time", b->time, "Time handed to new_time")
        ->check(finite_number())
        ->type_name("T")
        ->capture_default_str();
    bake_cmd->add_option("--threads", b->options.threads, "Worker threads (0: every core)")
        ->check(whole_number_in(0, 1024))
        ->type_name("N")
        ->capture_default_str();
    bake_cmd->add_flag("--yes", b->yes, "Go ahead with a bake estimated to take more than a minute");
    // --out and -o as well, as in the other commands, whose --out may name a directory too.
    bake_cmd->add_option("--out-dir,--out,-o", b->out_dir, "Directory for the maps (made when missing, taken away on failure)")
        ->required()
        ->type_name("DIR");
    add_common_options(bake_cmd, common);
    bake_cmd->callback([&common, b] { run_bake(common, *b); });
}

}  // namespace jxhost
