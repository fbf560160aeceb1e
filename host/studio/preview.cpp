// Preview pictures and the worker that renders the newest request.
#include "host/studio/preview.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "host/gallery.h"
#include "host/image_metadata.h"
#include "host/renderer.h"

namespace jxhost::studio {

using nlohmann::json;

// Checks what a client asks to see, turns it into a picture by rendering or baking, and runs that
// work on one background thread. A request replaces the pending instance and view under the mutex
// and wakes the worker, which takes the newest one, unlocks, and prepares a fresh copy for each
// pass. Finished passes are published under the same mutex with a rising sequence number, which
// waiting callers compare with the last one they saw.
View parse_view(const json& j) {
    if (!j.is_object()) throw HostError("a view is a JSON object");
    View v;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const json& x = it.value();
        auto whole = [&](int lo, int hi) {
            // The range is tested on 64 bits before narrowing to int; 4294967552 would otherwise
            // wrap to 256 and pass. A value written as 256.0 is refused, being a float in JSON.
            if (!x.is_number_integer() || x.get<std::int64_t>() < lo || x.get<std::int64_t>() > hi) {
                throw HostError("the view's " + key + " must be a whole number from " + std::to_string(lo) + " to " +
                                std::to_string(hi));
            }
            return x.get<int>();
        };
        if (key == "scene") {
            if (!x.is_string() || x.get<std::string>().size() > 64) throw HostError("the view's scene must be a name");
            v.scene = x.get<std::string>();
            // Any name ending in .png passes here, but not the bare suffix; whether the shader
            // writes that map is found out only when it is baked.
            const bool map = v.scene.size() > 4 && v.scene.ends_with(".png");
            if (!v.scene.empty() && v.scene != "flat" && !map && !parse_shape(v.scene)) {
                throw HostError("unknown scene '" + v.scene + "' (known: " + shape_names() + ", flat, or a map file)");
            }
        } else if (key == "size") {
            v.size = whole(4, max_preview_size);
        } else if (key == "samples") {
            v.samples = whole(1, max_preview_samples);
        } else if (key == "time") {
            if (!x.is_number() || !std::isfinite(x.get<double>())) throw HostError("the view's time must be a finite number");
            v.time = x.get<double>();
        } else {
            throw HostError("unknown view field '" + key + "'");
        }
    }
    return v;
}

json view_json(const View& v) { return {{"scene", v.scene}, {"size", v.size}, {"samples", v.samples}, {"time", v.time}}; }

void prepare(ShaderInstance& instance, const View& view) {
    // The preview worker and the request threads all prepare copies; the module takes one
    // init at a time, so they take turns here (the instance refuses an overlapping one).
    static std::mutex one_init;
    const std::lock_guard hold(one_init);
    instance.init();
    instance.new_time(0, view.time);
}

bool responds_to_time(const ShaderInstance& instance) {
    // A small picture of the shader's own scene at a few moments, like a glance at it.
    View view;
    view.size = 24;
    std::vector<std::uint16_t> first;
    // The first picture is the reference and one differing sample settles it. Something that
    // repeats every 1.0 is met at phases 0, 0.75 and 0.5, so it still shows; a change confined to
    // other moments is missed.
    for (const double t : {0.0, 0.75, 2.5}) {
        view.time = t;
        ShaderInstance copy(instance);
        prepare(copy, view);
        std::vector<std::uint16_t> samples = preview_picture(copy, view, view.size, nullptr).samples;
        if (first.empty()) {
            first = std::move(samples);
        } else if (samples != first) {
            return true;
        }
    }
    return false;
}

BakedMap baked_map(const ShaderInstance& prepared, const View& view, int size) {
    // Cuts the four characters of ".png", so the scene must carry that suffix.
    const std::string name = view.scene.substr(0, view.scene.size() - 4);
    BakeOptions o;
    o.size = size;
    o.samples = view.samples;
    for (BakedMap& m : bake(prepared, o)) {
        if (m.name == name) return std::move(m);
    }
    throw HostError("'" + prepared.server_name() + "' writes no map " + view.scene);
}

Picture preview_picture(const ShaderInstance& prepared, const View& view, int size, const std::atomic<bool>* abandon) {
    // A bake is not given the abandon flag, so a map runs to its end even when a newer request has
    // come.
    if (view.scene.ends_with(".png")) return map_picture(baked_map(prepared, view, size), 8);
    RenderOptions o;
    o.size = size;
    o.samples = view.samples;
    o.abandon = abandon;
    if (view.scene == "flat") {
        o.shape = Shape::plane;
        o.rotation = Rotation{0, 0, 0};
    } else {
        // The dereference relies on parse_view having accepted the name; a View filled in by hand
        // must hold a known shape or be empty.
        o.shape = view.scene.empty() ? gallery_scene(prepared.server_name()).shape : *parse_shape(view.scene);
    }
    Picture picture = render(prepared, o);
    // Signed as `jx render` signs its pictures, so a downloaded preview says what made it.
    picture.text = metadata_entries({prepared.server_name(), prepared.save_text(), tool_version()});
    return picture;
}

Preview::Preview() : thread_([this] { work(); }) {}

Preview::~Preview() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so the worker cannot test its wake condition, miss the change and
        // then sleep through the notification.
        stopping_ = true;
    }
    abandon_ = true;
    wake_.notify_all();
    thread_.join();
}

void Preview::request(std::unique_ptr<ShaderInstance> instance, const View& view) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(instance);
        pending_view_ = view;
        ++requested_;
    }
    abandon_ = true;
    wake_.notify_all();
}

json Preview::wait(std::uint64_t after, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // On a timeout or a stop the last result is returned although it may not be newer than after;
    // the caller tells by its seq.
    wake_.wait_for(lock, timeout, [&] { return seq_ > after || stopping_; });
    return result_;
}

std::uint64_t Preview::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::string Preview::png() const {
    std::lock_guard lock(mutex_);
    return png_;
}

void Preview::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || requested_ > taken_; });
        if (stopping_) return;
        std::unique_ptr<ShaderInstance> instance = std::move(pending_);
        const View view = pending_view_;
        // Requests made during a render collapse into the last: if 4, 5 and 6 arrive while 3 is
        // drawn, 6 is taken next and no result carries 4 or 5.
        const std::uint64_t request = taken_ = requested_;
        abandon_ = false;
        // Rendering runs unlocked, so request, wait and png are not held up by it.
        lock.unlock();

        // A coarse picture first, so a change shows at once; then the full one.
        const int coarse = std::max(1, view.size / 4);
        for (const int size : {coarse, view.size}) {
            if (abandon_) break;
            json result = {{"request", request}, {"stage", size == view.size ? "full" : "coarse"}};
            std::string png;
            const auto start = std::chrono::steady_clock::now();
            try {
                // Each pass gets its own copy, since evaluating writes to the instance; an init
                // that throws is caught here and becomes the result's message.
                ShaderInstance prepared(*instance);
                prepare(prepared, view);
                const Picture picture = preview_picture(prepared, view, size, &abandon_);
                png = encode_png(picture);
                result["width"] = picture.width;
                result["height"] = picture.height;
                result["message"] = "";
            } catch (const RenderAbandoned&) {
                // An abandoned pass publishes nothing, so the earlier result and picture stay in
                // place.
                break;
            } catch (const std::exception& e) {
                result["message"] = e.what();
            }
            result["milliseconds"] =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            lock.lock();
            // Counts published passes, not requests: one request normally yields two numbers,
            // coarse and full.
            result["seq"] = ++seq_;
            result_ = result;
            // A failed pass keeps the previous picture, so png() can be older than the newest
            // result.
            if (!png.empty()) png_ = std::move(png);
            wake_.notify_all();
            const bool failed = !result["message"].get<std::string>().empty();
            lock.unlock();
            // A coarse pass that failed is not repeated in full. At size 1 both passes would be
            // the same, and one is enough.
            if (failed || size == view.size) break;
        }
        lock.lock();
    }
}

}  // namespace jxhost::studio
