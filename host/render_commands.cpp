// `jx render`, `jx gallery` and `jx bake`: the preview, the contact sheet and texture bakes.
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/bake.h"
#include "host/commands.h"
#include "host/gallery.h"
#include "host/module_loader.h"
#include "host/output_file.h"
#include "host/renderer.h"
#include "host/settings_store.h"
#include "host/shader_instance.h"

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
    auto bad = [&] { return HostError("--frames wants A..B with whole numbers A <= B, not '" + text + "'"); };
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
        throw HostError("--frames asks for more than " + std::to_string(max_frames) + " frames");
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

ShaderInstance prepared_shader(const Module& module, const std::string& name,
                               const std::optional<std::string>& settings, const std::string& command) {
    ShaderInstance shader(module, name);
    if (settings) print_warnings(command, load_settings_file(shader, *settings));
    shader.init();
    return shader;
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
    std::string out;
};

void run_render(const CommonOptions& common, const RenderArgs& a) {
    RenderOptions o;
    if (a.scene.empty()) {
        o.shape = gallery_scene(a.shader).shape;
    } else {
        const std::optional<Shape> shape = parse_shape(a.scene);
        if (!shape) throw HostError("unknown scene '" + a.scene + "' (known: " + shape_names() + ")");
        o.shape = *shape;
    }
    if (!a.rotation.empty()) {
        if (a.rotation.size() != 3) throw HostError("--rotate wants three angles H,P,B in degrees");
        for (double d : a.rotation) {
            if (!std::isfinite(d)) throw HostError("--rotate wants finite angles");
        }
        o.rotation = Rotation{a.rotation[0], a.rotation[1], a.rotation[2]};
    }
    o.size = a.size;
    o.samples = a.samples;
    o.threads = a.threads;
    o.progress = true;
    if (!std::isfinite(a.time)) throw HostError("--time must be a finite number");

    std::optional<FrameRange> frames;
    if (!a.frames.empty()) {
        frames = parse_frames(a.frames);
        if (!(a.fps > 0) || !std::isfinite(a.fps) || !std::isfinite(frames->first / a.fps) ||
            !std::isfinite(frames->last / a.fps)) {
            throw HostError("--fps must be a positive number that gives every frame a finite time");
        }
    } else {
        check_output_file(a.out);
    }

    Module module = Module::open(common.module_path);
    ShaderInstance shader = prepared_shader(module, a.shader, a.settings, "render");
    if (!frames) {
        shader.new_time(0, a.time);
        o.label = a.shader;
        write_png(a.out, render(shader, o));
        return;
    }
    const FramePattern pattern = parse_frame_pattern(a.out);
    check_output_file(frame_path(pattern, frames->first));
    for (long f = frames->first; f <= frames->last; ++f) {
        const int frame = static_cast<int>(f);
        shader.new_time(frame, frame / a.fps);
        o.label = a.shader + " frame " + std::to_string(frame);
        write_png(frame_path(pattern, frame), render(shader, o));
    }
}

struct BakeArgs {
    std::string shader;
    std::optional<std::string> settings;
    BakeOptions options;
    double time = 0;
    std::string out_dir;
};

void run_bake(const CommonOptions& common, const BakeArgs& a) {
    if (!std::isfinite(a.time)) throw HostError("--time must be a finite number");
    if (!(a.options.extent > 0 && a.options.extent <= max_bake_extent)) {
        throw HostError("--extent must be a positive number up to " + std::to_string(static_cast<long>(max_bake_extent)));
    }
    Module module = Module::open(common.module_path);
    ShaderInstance shader = prepared_shader(module, a.shader, a.settings, "bake");
    shader.new_time(0, a.time);
    // Made (and checked) before the work, and taken away again if the bake fails.
    const bool created = prepare_output_directory(a.out_dir);
    try {
        BakeOptions o = a.options;
        o.progress = true;
        write_maps(a.out_dir, bake(shader, o));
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
    render_cmd->add_option("--shader", r->shader, "Server name of the shader, e.g. JX_Noise2Shader")
        ->required()
        ->type_name("NAME");
    render_cmd->add_option("--settings", r->settings, "Settings file (text form)")->type_name("FILE");
    render_cmd->add_option("--scene", r->scene,
                           std::string("Object: ") + shape_names() + " (default: the shader's scene in the gallery)")
        ->type_name("SCENE");
    render_cmd->add_option("--rotate", r->rotation, "Object rotation H,P,B in degrees (default: the scene's slight turn)")
        ->delimiter(',')
        ->expected(3);
    render_cmd->add_option("--size", r->size, "Width and height in pixels")
        ->check(whole_number_in(1, max_picture_size))
        ->type_name("N")
        ->capture_default_str();
    CLI::Option* time = render_cmd->add_option("--time", r->time, "Time handed to new_time")->capture_default_str();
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
    frames->type_name("A..B")->excludes(time);
    render_cmd->add_option("--fps", r->fps, "Frames per second for --frames")->capture_default_str()->needs(frames);
    render_cmd->add_option("--out", r->out, "Output PNG; with --frames a directory or a pattern such as out/f_%04d.png")
        ->required()
        ->type_name("FILE");
    render_cmd->add_option("--module", common.module_path, "Path of the shader module")->type_name("FILE");
    render_cmd->callback([&common, r] { run_render(common, *r); });

    auto g = std::make_shared<GalleryOptions>();
    auto gallery_out = std::make_shared<std::string>();
    CLI::App* gallery_cmd = app.add_subcommand("gallery", "Render every shader of the module into one labelled sheet");
    gallery_cmd->add_option("--out", *gallery_out, "Output PNG")->required()->type_name("FILE");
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
    gallery_cmd->add_option("--module", common.module_path, "Path of the shader module")->type_name("FILE");
    gallery_cmd->callback([&common, g, gallery_out] {
        check_output_file(*gallery_out);
        Module module = Module::open(common.module_path);
        GalleryOptions o = *g;
        o.progress = true;
        write_png(*gallery_out, render_gallery(module, o));
    });

    auto b = std::make_shared<BakeArgs>();
    CLI::App* bake_cmd = app.add_subcommand("bake", "Bake one shader over a square into texture maps");
    bake_cmd->add_option("--shader", b->shader, "Server name of the shader, e.g. JX_Brick2Shader")
        ->required()
        ->type_name("NAME");
    bake_cmd->add_option("--settings", b->settings, "Settings file (text form)")->type_name("FILE");
    bake_cmd->add_option("--size", b->options.size, "Width and height of the maps in texels")
        ->check(whole_number_in(1, max_picture_size))
        ->type_name("N")
        ->required();
    bake_cmd->add_option("--extent", b->options.extent, "Side of the baked square, centred on the origin")
        ->type_name("E")
        ->capture_default_str();
    bake_cmd->add_option("--samples", b->options.samples, "Samples per texel, averaged")
        ->check(whole_number_in(1, max_samples))
        ->type_name("K")
        ->capture_default_str();
    bake_cmd->add_option("--time", b->time, "Time handed to new_time")->capture_default_str();
    bake_cmd->add_option("--threads", b->options.threads, "Worker threads (0: every core)")
        ->check(whole_number_in(0, 1024))
        ->type_name("N")
        ->capture_default_str();
    // --out as well, as in the other commands, whose --out may name a directory too.
    bake_cmd->add_option("--out-dir,--out", b->out_dir, "Directory for the maps (made when missing, taken away on failure)")
        ->required()
        ->type_name("DIR");
    bake_cmd->add_option("--module", common.module_path, "Path of the shader module")->type_name("FILE");
    bake_cmd->callback([&common, b] { run_bake(common, *b); });
}

}  // namespace jxhost
