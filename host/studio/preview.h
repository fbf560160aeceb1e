// The studio's preview: one worker renders the latest request, a quarter size first and
// then in full; a request made stale by a newer one is abandoned, mid-render when it is
// a render. Each render works on copies of the instance it is handed.
//
//     jxhost::studio::Preview p;
//     p.request(session.preview_copy(), view);     // returns at once
//     nlohmann::json r = p.wait(0, 5s);            // {"seq", "stage", ...} of the newest result
//     std::string png = p.png();
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/bake.h"
#include "host/shader_instance.h"

namespace jxhost::studio {

// What the preview shows. `scene`: a shape of the render scenes, "flat" (the plane seen
// straight on), or a map file of the bake ("color.png", ...); empty: the shader's own scene.
struct View {
    std::string scene;
    int size = 256;
    int samples = 1;
    double time = 0;
};

inline constexpr int max_preview_size = 2048;
inline constexpr int max_preview_samples = 64;

// Throws HostError naming the field at fault.
View parse_view(const nlohmann::json& j);
nlohmann::json view_json(const View& v);

// The picture of `view` for the prepared instance: the scene render or the bake map.
// Throws HostError for a map the shader does not write.
Picture preview_picture(const ShaderInstance& prepared, const View& view, int size,
                        const std::atomic<bool>* abandon);

// Whether the instance's channels change with time at a few points (an animated shader).
bool responds_to_time(const ShaderInstance& instance);

// The bake map that view.scene names ("normal.png": the normal map), `size` texels on a side.
BakedMap baked_map(const ShaderInstance& prepared, const View& view, int size);

// init and new_time(0, view.time) on the copy, as `jx render --time` prepares it.
void prepare(ShaderInstance& instance, const View& view);

class Preview {
public:
    Preview();
    ~Preview();
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    // Stops the worker and answers every wait at once; later requests are dropped.
    void stop();
    // Replaces whatever was asked before; an older render still running is abandoned.
    void request(std::unique_ptr<ShaderInstance> instance, const View& view);
    // How many requests were made so far: a result's "request" is one of these.
    std::uint64_t requested() const;
    // Waits up to `timeout` for a result newer than `after`: {"seq", "request", "stage"
    // ("coarse" | "full"), "width", "height", "milliseconds", "message"}.
    nlohmann::json wait(std::uint64_t after, std::chrono::milliseconds timeout);
    // The newest picture as PNG (empty before the first).
    std::string png() const;

private:
    void work();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<bool> abandon_{false};
    std::unique_ptr<ShaderInstance> pending_;
    View pending_view_;
    std::uint64_t requested_ = 0, taken_ = 0;
    std::uint64_t seq_ = 0;
    nlohmann::json result_ = {{"seq", 0}};
    std::string png_;
    // Last: the worker starts in the constructor and reads every member above.
    std::thread thread_;
};

}  // namespace jxhost::studio
