// `jx render`, `jx gallery` and `jx bake`: the preview, the contact sheet and texture bakes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

#include "host/bake.h"
#include "host/commands.h"
#include "host/gallery.h"
#include "host/image_metadata.h"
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

// Both ends belong to the range, so it holds last - first + 1 frames: 1..10 is ten.
struct FrameRange {
    int first = 0;
    int last = 0;
};

// Bounds a sequence so that a typing error can not start a render without end.
constexpr long max_frames = 100000;

// Splits at the first "..": "-5..10" gives -5 and 10. Throws UsageError for anything else, a
// reversed range or too many frames, so a returned range always has first <= last.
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
            // stol throws one type for text without a number and another for a value too large;
            // both end in the same message.
            throw bad();
        }
        // `used` must reach the end, or "10x" would pass as 10. The bound of a thousand million
        // either way keeps the value within an int, and the frame count, at most 2000000001,
        // within a 32-bit long.
        if (used != s.size() || v < -1000000000L || v > 1000000000L) throw bad();
        return static_cast<int>(v);
    };
    FrameRange r{number(text.substr(0, dots)), number(text.substr(dots + 2))};
    if (r.first > r.last) throw bad();
    // 0..99999 is the longest range from 0 that passes; 0..100000 holds one frame too many.
    if (static_cast<long>(r.last) - r.first + 1 > max_frames) {
        throw UsageError("--frames: '" + text + "' holds more than " + std::to_string(max_frames) + " frames");
    }
    return r;
}

// Where the frames go: a printf pattern with one %d (such as out/rain_%04d.png), or a
// directory (ending in '/' or existing), which then holds frame_0001.png and so on.
struct FramePattern {
    // A frame's file is prefix, number, suffix, put together by frame_path. `directory` stays
    // empty in the pattern form, and run_render tests that to decide whether to make a directory.
    std::string prefix, suffix;
    int width = 0;          // zero-padded digits
    std::string directory;  // the directory form: made when missing
};

FramePattern parse_frame_pattern(const std::string& out) {
    FramePattern p;
    const std::size_t percent = out.find('%');
    std::error_code ec;
    if (percent == std::string::npos) {
        // The error code keeps is_directory from throwing; a path it can not look up counts as no
        // directory and gets the message below.
        const bool dir = !out.empty() && (out.back() == '/' || fs::is_directory(out, ec));
        if (!dir) {
            throw HostError("with --frames, --out must be a directory (ending in '/') or a pattern with %d, not '" +
                            out + "'");
        }
        p.directory = out;
        // Joining as a path adds the separator only where it is missing, so "out" and "out/" both
        // give "out/frame_".
        p.prefix = (fs::path(out) / "frame_").string();
        p.suffix = ".png";
        p.width = 4;
        return p;
    }
    std::size_t i = percent + 1;
    // For "out/f_%04d.png" this skips the 0, then `digits` marks the 4 and `i` stops at the d, so
    // the width is 4. The 0 may be left out: %4d gives the same width. "%d" leaves no digits and a
    // width of 0, meaning no padding.
    if (i < out.size() && out[i] == '0') ++i;
    std::size_t digits = i;
    while (i < out.size() && out[i] >= '0' && out[i] <= '9') ++i;
    // One digit at most, so "%010d" is refused and power_of_ten never goes past 10^9. The last
    // test refuses a second '%' anywhere after the first, "%%" included.
    if (i >= out.size() || out[i] != 'd' || i - digits > 1 || out.find('%', i) != std::string::npos) {
        throw HostError("the frame pattern '" + out + "' must hold exactly one %d or %0Nd (N a single digit)");
    }
    p.prefix = out.substr(0, percent);
    p.suffix = out.substr(i + 1);
    p.width = i > digits ? out[digits] - '0' : 0;
    check_extension(out, ".png", "PNG pictures");
    return p;
}

// The width comes from a single digit, so the largest result is 10^9, which fits a 32-bit long.
long power_of_ten(int digits) {
    long v = 1;
    for (int i = 0; i < digits; ++i) v *= 10;
    return v;
}

// With a zero-padded width W, a frame below zero is written as '-' and 10^W + frame
// (frame -1 as -9999 for W = 4), so that names sort as the frames do: '-' sorts before
// the digits, and -2 (-9998) before -1 (-9999). Without a width the plain number is
// written, as printf would.
std::string frame_path(const FramePattern& p, int frame) {
    long shown = frame;
    // Frame -5 with W = 4 shows as 9995 and gets its '-' below. check_frames_fit must have passed
    // first: from -10000 down the sum would be zero or negative and the names would no longer
    // sort.
    if (frame < 0 && p.width > 0) shown = power_of_ten(p.width) + frame;
    std::string digits = std::to_string(shown < 0 ? -shown : shown);
    // Pads on the left and never cuts: with W = 4 frame 7 is "0007" and frame 12345 stays "12345".
    if (static_cast<int>(digits.size()) < p.width) digits.insert(0, static_cast<std::size_t>(p.width) - digits.size(), '0');
    // The sign is taken from `frame`, since `shown` is already positive for a negative frame with
    // a width.
    return p.prefix + (frame < 0 ? "-" : "") + digits + p.suffix;
}

// The lowest frame a pattern can name in sorting order.
void check_frames_fit(const FramePattern& p, const FrameRange& r) {
    // Testing the first frame is enough, being the lowest. With W = 4 frame -9999 still fits, as
    // -0001, and -10000 does not. The suggested width stops at 9, the widest parse_frame_pattern
    // takes.
    if (r.first < 0 && p.width > 0 && -static_cast<long>(r.first) >= power_of_ten(p.width)) {
        throw HostError("--frames starts at " + std::to_string(r.first) + ", below what " + std::to_string(p.width) +
                        " digits can name in sorting order; give a wider pattern such as %0" +
                        std::to_string(p.width + 1 > 9 ? 9 : p.width + 1) + "d");
    }
}

// One of N parts of a range, either a block of neighbouring frames or every N-th frame.
struct Chunk {
    // The defaults are part 1 of 1, which is the whole range, so a run without --chunk takes the
    // same path.
    int index = 1;  // 1 to count
    int count = 1;
    bool interleaved = false;
};

// Takes "K/N" with 1 <= K <= N, and nullopt stands for every kind of bad text. `interleaved` is
// left false here; frames_to_render sets it from its own flag.
std::optional<Chunk> parse_chunk(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    auto number = [](const std::string& s, long& v) {
        // from_chars takes neither leading blanks nor a '+', and the pointer must reach the end,
        // so "1/2/3" fails on its second half "2/3".
        const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    long k = 0, n = 0;
    if (!number(text.substr(0, slash), k) || !number(text.substr(slash + 1), n)) return std::nullopt;
    if (n < 1 || n > max_frames || k < 1 || k > n) return std::nullopt;
    return Chunk{static_cast<int>(k), static_cast<int>(n), false};
}

// The frames of the chunk, in order: parts put together give the whole range once.
std::vector<int> chunk_frames(const FrameRange& r, const Chunk& c) {
    // Counted in long, then walked by offset from the first frame, so ranges that start below zero
    // need no special case.
    const long total = static_cast<long>(r.last) - r.first + 1;
    std::vector<int> frames;
    if (c.interleaved) {
        // Part 2 of 3 over 1..10 starts at offset 1 and steps by 3: frames 2, 5, 8.
        for (long i = c.index - 1; i < total; i += c.count) frames.push_back(static_cast<int>(r.first + i));
    } else {
        // One part's end is computed as the next part's start, so blocks neither overlap nor leave
        // a gap, and the last ends at `total`. Ten frames 1..10 in three parts have bounds 0, 3,
        // 6, 10: frames 1-3, 4-6 and 7-10. With more parts than frames some blocks are empty.
        const long from = total * (c.index - 1) / c.count, to = total * c.index / c.count;
        for (long i = from; i < to; ++i) frames.push_back(static_cast<int>(r.first + i));
    }
    return frames;
}

// Checks "A..B" while the command line is parsed, so a bad range exits 2 with the rest.
CLI::Validator frame_range() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            try {
                // Run only for its exceptions; the text stays as typed and run_render parses it
                // again. An empty string returned from a validator means the value is accepted.
                parse_frames(text);
            } catch (const UsageError& e) {
                const std::string what = e.what();
                return what.substr(what.find(' ') + 1);  // without the option's name, which the parser adds
            }
            return {};
        },
        "A..B");
}

// Accepts exactly what parse_shape accepts, which is why run_render may dereference its result
// unchecked.
CLI::Validator scene_name() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            if (parse_shape(text)) return {};
            return "'" + text + "' is not a scene; give one of " + std::string(shape_names());
        },
        "SCENE");
}

// Opens the shader, lays the settings over it and calls init, in that order, so init sees the
// settings. new_time is left to the callers, as the time differs: run_bake hands over one moment,
// run_render one for each frame.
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

// The timed sliver of a large render or bake: 32 by 32 samples on one thread.
template <class Options>
Options sliver_of(Options o) {
    // Works on its own copy, so the caller's options stay whole. Shape, rotation, surface and the
    // like are kept, because the cost of a sample depends on them.
    o.size = 32;
    o.samples = 1;
    o.threads = 1;
    o.progress = false;
    return o;
}
// Must equal size * size * samples as set in sliver_of; if one changes without the other, every
// estimate is off by that factor.
constexpr double sliver_samples = 32.0 * 32.0;

// The gallery's seconds per sample: the mean over a sliver of each shader on its scene.
double gallery_seconds_per_sample(const Module& module) {
    const std::vector<std::string> servers = module.servers(jx::class_shader_handler);
    double total = 0;
    for (const std::string& name : servers) {
        ShaderInstance shader(module, name);
        shader.init();
        const GalleryScene scene = gallery_scene(name);
        shader.new_time(0, scene.time);
        RenderOptions o;
        o.shape = scene.shape;
        total += seconds_per_sample([&] { (void)render(shader, sliver_of(o)); }, sliver_samples);
    }
    // A module without shaders gives 0 and avoids a division by zero.
    return servers.empty() ? 0 : total / static_cast<double>(servers.size());
}

// The render options as typed. run_render turns the strings into values after the validators in
// add_render_commands have passed them; an empty `frames` means a single picture.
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
    bool skip_existing = false;
    std::string chunk;  // K/N
    bool interleave = false;
    bool yes = false;
    bool force = false;
    std::string out;
};

// The frames this run renders: its chunk of the range, less those already written
// when resuming.
std::vector<int> frames_to_render(const FramePattern& pattern, const FrameRange& range, const RenderArgs& a) {
    Chunk chunk;
    if (!a.chunk.empty()) chunk = *parse_chunk(a.chunk);  // checked when parsed
    chunk.interleaved = a.interleave;
    std::vector<int> frames;
    for (int f : chunk_frames(range, chunk)) {
        std::error_code ec;
        // If the lookup fails, exists gives false and the frame is rendered again instead of being
        // skipped.
        if (a.skip_existing && fs::exists(frame_path(pattern, f), ec)) continue;
        frames.push_back(f);
    }
    return frames;
}

// Settles the arguments and the output place first, then loads the module, asks about large work
// and only then renders, so that a mistake shows before any time is spent. With a range it writes
// one file per frame, otherwise a single picture.
void run_render(const CommonOptions& common, const RenderArgs& a) {
    install_interrupt_cleanup();
    RenderOptions o;
    if (!a.scene.empty()) o.shape = *parse_shape(a.scene);
    // The option expects exactly three values, so a rotation that is not empty has all three.
    if (!a.rotation.empty()) o.rotation = Rotation{a.rotation[0], a.rotation[1], a.rotation[2]};
    o.size = a.size;
    o.samples = a.samples;
    o.threads = a.threads;
    o.progress = common.progress();
    const WriteOptions write{a.force};

    std::optional<FrameRange> range;
    std::optional<FramePattern> pattern;
    if (!a.frames.empty()) {
        range = parse_frames(a.frames);
        // A tiny --fps can overflow the division: 1000000000 / 1e-300 is infinite. The ends are
        // enough to test, as no frame between them is further from zero than both.
        if (!std::isfinite(range->first / a.fps) || !std::isfinite(range->last / a.fps)) {
            throw UsageError("--fps must give every frame a finite time");
        }
        if (a.out == "-") throw HostError("a sequence of frames can not go to standard output; give a directory or a pattern");
        pattern = parse_frame_pattern(a.out);
        check_frames_fit(*pattern, *range);
    } else {
        check_output_file(a.out, write);
        check_extension(a.out, ".png", "a PNG picture");
    }

    Module module = Module::open(common.module_path);
    ShaderInstance shader = prepared_shader(module, a.shader, a.settings, common, "render");
    const std::string name = shader.server_name();
    // The scene is looked up by the server name, known only once the shader is open, since
    // --shader may have given the short name.
    if (a.scene.empty()) o.shape = gallery_scene(name).shape;
    const std::vector<int> frames = range ? frames_to_render(*pattern, *range, a) : std::vector<int>{};
    const double pictures = range ? static_cast<double>(frames.size()) : 1;
    // `pictures` is a double and comes first, so the whole product is computed in double and can
    // not overflow an int. It is 0 when a resumed sequence has nothing left to do.
    confirm_large_work("render", pictures * o.size * o.size * o.samples, worker_count(o.threads, o.size),
                       [&] { return seconds_per_sample([&] { (void)render(shader, sliver_of(o)); }, sliver_samples); }, a.yes);
    // Each picture says which shader and settings made it, as a bake's maps do.
    const ImageMetadata made_by{name, shader.save_text(), tool_version()};
    const auto text = metadata_entries(made_by);
    // Holds `o` by reference, so the label and span set below take effect at each call. Capturing
    // by value would freeze them as they are here.
    auto picture = [&] { return render_png(shader, o, text); };
    if (!range) {
        shader.new_time(0, a.time);
        o.label = name;
        // The picture is an argument, so it is rendered and encoded in full before the writing
        // starts; a failed render leaves an existing file alone.
        write_file_atomically(a.out, picture(), write);
        print_step(common, "render", "wrote '" + a.out + "'");
        return;
    }
    // Only the directory form names a directory to make. It has to exist before the first frame's
    // path is checked below.
    if (!pattern->directory.empty()) prepare_output_directory(pattern->directory);
    // Also reached when the chunk itself is empty, as with more parts than frames. frames.front()
    // below needs at least one.
    if (frames.empty()) {
        print_step(common, "render", "every frame of the part is there already");
        return;
    }
    check_output_file(frame_path(*pattern, frames.front()), write);
    // The span counts the frames this run renders, not the whole range: a resumed run with 3
    // frames left has parts 0 to 2 of 3.
    o.span.parts = static_cast<int>(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int frame = frames[i];
        // The time comes from the frame number, not from its place in the run: frame 48 at 24 fps
        // is 2 seconds in whichever chunk it falls. new_time must come before picture(), which
        // renders the shader as it then stands.
        shader.new_time(frame, frame / a.fps);
        o.span.part = static_cast<int>(i);
        o.label = name + " frame " + std::to_string(i + 1) + "/" + std::to_string(frames.size()) + " (" +
                  std::to_string(frame) + ")";
        // Each frame is written before the next is rendered, so a run that stops keeps its
        // finished frames and --skip-existing can go on from there.
        write_file_atomically(frame_path(*pattern, frame), picture(), write);
        print_step(common, "render", "wrote '" + frame_path(*pattern, frame) + "'");
    }
}

// The parser writes size, extent, samples, threads and spot size straight into `options`; run_bake
// adds the rest from the strings. `time` is optional so that 0 can be told from not given.
struct BakeArgs {
    std::string shader;
    std::optional<std::string> settings;
    BakeOptions options;
    std::optional<double> time;
    std::string plane;
    std::string format = "png";
    std::string maps;  // comma-separated; empty: every map
    std::string normal_convention = "opengl";
    bool yes = false;
    bool force = false;
    std::string out_dir;
};

std::vector<std::string> split_list(const std::string& text) {
    std::vector<std::string> items;
    std::string item;
    // The added comma closes the last item, which would otherwise be lost. Empty items are
    // dropped, so "color,,normal," gives two; blanks are kept as part of a name.
    for (char c : text + ",") {
        if (c != ',') {
            item += c;
        } else if (!item.empty()) {
            items.push_back(item);
            item.clear();
        }
    }
    return items;
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& s : items) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// The maps --maps asks for, in the bake's order; throws naming an unknown one.
std::vector<std::string> chosen_maps(const ShaderInstance& shader, const std::string& list) {
    const std::vector<std::string> offered = map_names(shader.flags());
    if (list.empty()) return offered;
    const std::vector<std::string> asked = split_list(list);
    // Reached by a list of nothing but commas, which is not empty as text yet names nothing.
    if (asked.empty()) throw HostError("--maps names no map (" + shader.server_name() + " gives " + joined(offered) + ")");
    for (const std::string& name : asked) {
        if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            throw HostError("--maps: " + shader.server_name() + " gives no map '" + name + "' (it gives " +
                            joined(offered) + ")");
        }
    }
    // Walking the offered maps instead of the asked ones gives the bake's order and drops
    // duplicates: "normal,color,normal" yields each of the two once.
    std::vector<std::string> chosen;
    for (const std::string& name : offered) {
        if (std::find(asked.begin(), asked.end(), name) != asked.end()) chosen.push_back(name);
    }
    return chosen;
}

// Everything that can be refused, map names included, is checked before the directory is made and
// the full bake begins. From then on any exception takes a newly made directory away again.
void run_bake(const CommonOptions& common, const BakeArgs& a) {
    install_interrupt_cleanup();
    if (a.out_dir == "-") throw HostError("a bake writes several maps and can not go to standard output; give a directory");
    BakeOptions o = a.options;
    o.progress = common.progress();
    // Without --plane the surface stays unset, and the bake covers the shader's own projection.
    if (!a.plane.empty()) o.surface = parse_plane(a.plane);  // checked when parsed
    // The option's check lets only the two names through, so anything but "directx" is "opengl"
    // here.
    o.normal_convention = a.normal_convention == "directx" ? NormalConvention::directx : NormalConvention::opengl;
    MapWriting how;
    how.format = *parse_map_format(a.format);  // checked when parsed
    how.write.force = a.force;

    Module module = Module::open(common.module_path);
    ShaderInstance shader = prepared_shader(module, a.shader, a.settings, common, "bake");
    const std::string name = shader.server_name();
    // An animated shader bakes the moment the gallery shows unless told otherwise.
    shader.new_time(0, a.time ? *a.time : gallery_scene(name).time);
    // Names are checked ahead of the timing and the bake, so a misspelt map costs no work.
    const std::vector<std::string> wanted = chosen_maps(shader, a.maps);
    how.metadata = {name, shader.save_text(), tool_version()};
    confirm_large_work("bake", static_cast<double>(o.size) * o.size * o.samples, worker_count(o.threads, o.size),
                       [&] { return seconds_per_sample([&] { (void)bake(shader, sliver_of(o)); }, sliver_samples); }, a.yes);
    print_step(common, "bake", "covering " + describe(bake_surface(shader, o)));

    // Made (and checked) before the work, and taken away again if the bake fails.
    prepare_output_directory(a.out_dir);
    try {
        std::vector<BakedMap> maps;
        // Every map is baked and the unwanted ones are dropped here, so --maps saves files, not
        // baking time. The loop keeps the returned list alive, which lets its maps be changed and
        // moved from.
        for (BakedMap& m : bake(shader, o)) {
            if (std::find(wanted.begin(), wanted.end(), m.name) == wanted.end()) continue;
            // Left out when --maps was given, since those maps were asked for by name. The first
            // `channels` values are one texel, and in a constant map it stands for all.
            if (!common.quiet && a.maps.empty() && m.constant()) {  // a note, not a warning
                std::ostringstream value;
                value.precision(6);
                for (int c = 0; c < m.channels; ++c) value << (c ? ", " : "") << m.values[static_cast<std::size_t>(c)];
                std::cerr << "jx bake: note: the " << m.name << " map is one value everywhere (" << value.str()
                          << "); it is written all the same\n";
            }
            // Moved to spare copying the samples; `m` must not be read after this.
            maps.push_back(std::move(m));
        }
        write_maps(a.out_dir, maps, how);
        print_step(common, "bake", "wrote the maps into '" + a.out_dir + "'");
    } catch (...) {
        // Covers a failed write as well as a failed bake. The exception goes on, so the command
        // still reports it.
        remove_created_directories(a.out_dir);
        throw;
    }
}

}  // namespace

// Each command keeps its arguments behind a shared_ptr that its callback holds too, because
// parsing happens after this function has returned. `common` is captured by reference and must
// live until then.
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
    // The delimiter lets "10,20,30" count as the three values expected, and the check is applied
    // to each of them.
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
    // A sequence takes its times from the frame numbers, so --time alongside it is refused instead
    // of being ignored.
    frames->check(frame_range())->type_name("A..B")->excludes(time);
    render_cmd->add_option("--fps", r->fps, "Frames per second for --frames")
        ->check(positive_number_up_to(1e6))
        ->type_name("F")
        ->capture_default_str()
        ->needs(frames);
    render_cmd->add_flag("--skip-existing", r->skip_existing, "With --frames: leave frames whose file exists (resume)")
        ->needs(frames);
    CLI::Option* chunk = render_cmd->add_option("--chunk", r->chunk, "With --frames: render only part K of N (K from 1)")
        ->type_name("K/N")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                return parse_chunk(text) ? std::string() : "'" + text + "' is not K/N with 1 <= K <= N";
            },
            "K/N"))
        ->needs(frames);
    // Needs --chunk, which in turn needs --frames, so it can not be given for a single picture.
    render_cmd->add_flag("--interleave", r->interleave, "With --chunk: every N-th frame instead of a block of neighbours")
        ->needs(chunk);
    render_cmd->add_flag("--yes", r->yes, "Go ahead with a render estimated to take more than a minute");
    render_cmd->add_option("-o,--out", r->out,
                           "Output PNG ('-': standard output); with --frames a directory or a pattern such as out/f_%04d.png")
        ->required()
        ->type_name("FILE");
    render_cmd->add_flag("--force", r->force, "Replace read-only output files");
    add_common_options(render_cmd, common);
    render_cmd->callback([&common, r] { run_render(common, *r); });

    auto g = std::make_shared<GalleryOptions>();
    auto gallery_out = std::make_shared<std::string>();
    auto gallery_force = std::make_shared<bool>(false);
    auto gallery_bakes = std::make_shared<bool>(false);
    CLI::App* gallery_cmd = app.add_subcommand("gallery", "Render every shader of the module into one labelled sheet");
    gallery_cmd->add_option("-o,--out", *gallery_out, "Output PNG ('-': standard output)")->required()->type_name("FILE");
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
    gallery_cmd->add_flag("--bakes", *gallery_bakes,
                          "Every shader's default bake instead: one row of maps per shader, each map a tile");
    gallery_cmd->add_flag("--force", *gallery_force, "Replace a read-only output file");
    add_common_options(gallery_cmd, common);
    auto gallery_yes = std::make_shared<bool>(false);
    gallery_cmd->add_flag("--yes", *gallery_yes, "Go ahead with a sheet estimated to take more than a minute");
    gallery_cmd->callback([&common, g, gallery_out, gallery_force, gallery_bakes, gallery_yes] {
        // Same order as run_render: the output is checked before the module is loaded, and the
        // work confirmed before it starts.
        install_interrupt_cleanup();
        const WriteOptions write{*gallery_force};
        check_output_file(*gallery_out, write);
        check_extension(*gallery_out, ".png", "a PNG picture");
        Module module = Module::open(common.module_path);
        GalleryOptions o = *g;
        o.progress = common.progress();
        const double tiles = static_cast<double>(module.servers(jx::class_shader_handler).size());
        confirm_large_work("gallery", tiles * o.tile * o.tile * o.samples, worker_count(o.threads, o.tile),
                           [&] { return gallery_seconds_per_sample(module); }, *gallery_yes);
        // The sheet is finished in memory before write_png is entered, so a shader that fails
        // leaves no partial picture.
        write_png(*gallery_out, *gallery_bakes ? render_bake_sheet(module, o) : render_gallery(module, o), write);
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
    bake_cmd->add_option("--extent", b->options.extent,
                         "Side of the baked square (planar), height of the cylinder (cylindrical)")
        ->check(positive_number_up_to(max_bake_extent))
        ->type_name("E")
        ->capture_default_str();
    bake_cmd->add_option("--plane", b->plane,
                         "Bake this plane instead of the shader's projection: xy, yz or zx (right, then up)")
        ->check(one_of({"xy", "yz", "zx"}))
        ->type_name("PLANE");
    // With the default, spot size follows the resolution: an extent of 1 at 512 texels gives
    // 1/512, at 1024 half of that. A fixed value keeps a shader's filtering the same at both.
    bake_cmd->add_option("--spot-size", b->options.spot_size,
                         "Spot size handed to every texel, so a map looks the same at any size (default: extent / size)")
        ->check(positive_number_up_to(max_spot_size))
        ->type_name("S");
    bake_cmd->add_option("--samples", b->options.samples, "Samples per texel, averaged")
        ->check(whole_number_in(1, max_samples))
        ->type_name("K")
        ->capture_default_str();
    bake_cmd->add_option("--time", b->time, "Time handed to new_time (default: the gallery's moment)")
        ->check(finite_number())
        ->type_name("T");
    // These names must all be known to parse_map_format, whose result run_bake dereferences
    // without a check.
    bake_cmd->add_option("--format", b->format,
                         "png (color 8-bit, the rest 16-bit), png8, png16, exr or exr-half (float maps as OpenEXR)")
        ->check(one_of({"png", "png8", "png16", "exr", "exr-half"}))
        ->capture_default_str();
    bake_cmd->add_option("--maps", b->maps, "Only these maps, e.g. color,normal,diffuse (default: every map)")
        ->type_name("LIST");
    bake_cmd->add_option("--normal-convention", b->normal_convention, "opengl (green up) or directx (green down)")
        ->check(one_of({"opengl", "directx"}))
        ->capture_default_str();
    bake_cmd->add_option("--threads", b->options.threads, "Worker threads (0: every core)")
        ->check(whole_number_in(0, 1024))
        ->type_name("N")
        ->capture_default_str();
    bake_cmd->add_flag("--yes", b->yes, "Go ahead with a bake estimated to take more than a minute");
    bake_cmd->add_flag("--force", b->force, "Replace read-only maps");
    // --out and -o as well, as in the other commands, whose --out may name a directory too.
    bake_cmd->add_option("--out-dir,--out,-o", b->out_dir, "Directory for the maps (made when missing, taken away on failure)")
        ->required()
        ->type_name("DIR");
    add_common_options(bake_cmd, common);
    bake_cmd->callback([&common, b] { run_bake(common, *b); });
}

}  // namespace jxhost
