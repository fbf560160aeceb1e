// One shader instance driven through the module's handler table, as the
// renderer drives it. The host is strict: misuse of the calling order
// (evaluate before init, an init while another runs) is reported, not tolerated.
//
//     jxhost::ShaderInstance s(module, "JX_Noise2Shader");
//     s.load_text(jxhost::read_settings_file("noise.txt"));
//     s.init();
//     s.new_time(0, 0.0);
//     s.evaluate(sample);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"
#include "host/module_loader.h"
#include "host/settings_store.h"

namespace jxhost {

// The short name of a server, as people call the shader: JX_Brick2Shader is "brick".
std::string shader_short_name(const std::string& server);

// The server that `name` means: a server name, in any case, or a short name ("brick",
// "Noise"). Throws HostError naming the servers the module offers when none fits.
std::string resolve_shader_name(const Module& module, const std::string& name);

// Activates the "ShaderHandler" server `name` (as resolve_shader_name takes it) with interface version 2 into `table`;
// throws HostError naming the server when it is missing or the activation fails.
void activate_handler(const Module& module, const std::string& name, jx::ShaderHandlerTable& table,
                      jx::HostGlobal global = nullptr);

// Held while an init runs. The module's table builds share its generator state, so inits
// run one at a time: taking the guard while it is held, from any thread and for any
// instance, throws HostError instead of waiting, and the refused init never reaches the
// module.
class InitInProgress {
public:
    explicit InitInProgress(const std::string& server_name);
    ~InitInProgress();
    InitInProgress(const InitInProgress&) = delete;
    InitInProgress& operator=(const InitInProgress&) = delete;
};

class ShaderInstance {
public:
    ShaderInstance(const Module& module, const std::string& server_name);
    // A byte-identical twin made with the handler's copy (for per-thread instances).
    ShaderInstance(const ShaderInstance& source);
    ShaderInstance& operator=(const ShaderInstance&) = delete;
    ~ShaderInstance();

    const jx::ShaderHandlerTable& table() const { return table_; }
    void* get() const { return instance_; }
    const std::string& server_name() const { return name_; }
    std::int32_t flags() const { return table_.flags(); }

    TextLoadReport load_text(const std::string& text);
    void load_binary(const std::vector<unsigned char>& bytes);
    std::string save_text() const;
    std::vector<unsigned char> save_binary() const;
    void init();
    void new_time(std::int32_t frame, double time);
    // Not const: most shaders keep the current sample's values in the instance, so each
    // thread evaluates a copy of its own.
    void evaluate(jx::ShadeSample& sample) {
        if (!initialized_) throw HostError("evaluate called before init on " + name_);
        table_.evaluate(instance_, &sample);
    }
    bool initialized() const { return initialized_; }

private:
    std::string name_;
    jx::ShaderHandlerTable table_{};
    void* instance_ = nullptr;
    bool initialized_ = false;
};

// A stored value that init repairs (the module limits a few settings it can not take,
// such as the fBm octaves, and writes the repaired value back).
struct InitRepair {
    std::size_t index = 0;  // in the stored values, the format version being 0
    std::string before, after;  // as the text form writes them
};

// What init would change in the stored values of `shader`, found on a copy.
std::vector<InitRepair> init_repairs(const ShaderInstance& shader);

// How many values `shader`'s load reads from a text stream of stored version `version`,
// found on a copy.
std::size_t values_read_at_version(const ShaderInstance& shader, std::int32_t version);

// Loads the settings file `path` (text form) into `shader`; throws HostError when it
// can not be read, and answers the warnings settings_warnings gives for what it held.
std::vector<std::string> load_settings_file(ShaderInstance& shader, const std::string& path);

// Writes the settings of `shader` to the file `path` in text form, and answers a warning
// for each value that will not load back as it is (the text form keeps six decimals and
// the shader reads values of at most jx::stream_text_read_length characters), naming its
// place in the stream and what it becomes.
std::vector<std::string> save_settings_file(const ShaderInstance& shader, const std::string& path);

}  // namespace jxhost
