// Loading the shader module at run time, as the renderer does: open the
// library, read `_mod_descrip`, check its sync word and descriptor version,
// call start-up, and find servers by class and name. The host never links the
// module's code.
//
//     jxhost::Module m = jxhost::Module::open("build/jxshaders.so");
//     const jx::ServerEntry* e = m.find(jx::class_shader_handler, "JX_Noise2Shader");
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "frame/plugin_abi.h"

namespace jxhost {

// Every failure of the host names what went wrong; `jx` prints it and exits non-zero.
struct HostError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Module {
public:
    static Module open(const std::string& path);
    Module(Module&& other) noexcept;
    Module& operator=(Module&& other) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module();

    const jx::ModuleInfo& info() const { return *info_; }
    const std::string& path() const { return path_; }
    // Null when the module offers no such server.
    const jx::ServerEntry* find(const char* class_name, const std::string& server_name) const;
    // Server names of one class, in table order.
    std::vector<std::string> servers(const char* class_name) const;

private:
    Module() = default;
    void close();
    void* handle_ = nullptr;
    const jx::ModuleInfo* info_ = nullptr;
    std::int32_t token_ = 0;
    std::string path_;
};

// The default module path: the library built beside the running tool.
std::string default_module_path(const char* argv0);

}  // namespace jxhost
