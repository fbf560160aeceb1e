// Run-time loading of the module through the platform's dynamic loader.
#include "host/module_loader.h"

#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace jxhost {

namespace {

#if defined(_WIN32)
// Turns a path into a running module. The path must name a regular file; the platform wrappers
// then open it as a library, and its exported descriptor is checked before start-up is called. The
// resulting Module owns the library handle and the start-up token, and lookups walk the server
// table the descriptor points to. Closing, which destruction and move assignment also do, runs
// shutdown first and unloads last, so an entry pointer must not outlive the Module it came from.
constexpr const char* module_file_name = "jxshaders.dll";
void* platform_open(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryA(path.c_str());
    if (!h) error = "error code " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(h);
}
void* platform_symbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void platform_close(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
constexpr const char* module_file_name = "jxshaders.so";
void* platform_open(const std::string& path, std::string& error) {
    // A bare file name would be searched on the library path; the user means this file.
    std::string p = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, with a message, rather than at some later
    // call; RTLD_LOCAL keeps the module's symbols from serving libraries loaded afterwards.
    void* h = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) error = dlerror();
    return h;
}
void* platform_symbol(void* handle, const char* name) { return dlsym(handle, name); }
void platform_close(void* handle) { dlclose(handle); }
#endif

}  // namespace

Module Module::open(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!std::filesystem::is_regular_file(st)) {
        namespace fs = std::filesystem;
        std::string why = "no such file";
        if (fs::is_directory(st)) why = "it is a directory";
        else if (fs::is_character_file(st) || fs::is_block_file(st)) why = "it is a device, not a module file";
        else if (fs::is_fifo(st) || fs::is_socket(st)) why = "it is a pipe or socket, not a module file";
        else if (fs::exists(st)) why = "it is not a regular file";
        else if (ec && ec != std::errc::no_such_file_or_directory) why = ec.message();
        throw HostError("cannot load module '" + path + "': " + why);
    }
    std::string error;
    void* handle = platform_open(path, error);
    if (!handle) throw HostError("cannot load module '" + path + "': " + error);

    Module m;
    // Owned from here on: if a check below throws, the destructor of m unloads the library. info_
    // is still null then, so shutdown is not called for a module that never started.
    m.handle_ = handle;
    m.path_ = path;
    const auto* info = static_cast<const jx::ModuleInfo*>(platform_symbol(handle, "_mod_descrip"));
    if (!info) throw HostError("module '" + path + "' exports no _mod_descrip");
    // Comes before the other fields are read, since they mean nothing if the symbol is not a
    // descriptor.
    if (info->sync_word != jx::module_sync_word) {
        throw HostError("module '" + path + "' has a wrong sync word in _mod_descrip");
    }
    if (info->descriptor_version != jx::module_descriptor_version) {
        throw HostError("module '" + path + "' has descriptor version " + std::to_string(info->descriptor_version) +
                        ", expected 2");
    }
    // A null shutdown is accepted; close() tests for it.
    if (!info->startup || !info->servers) throw HostError("module '" + path + "' has an incomplete descriptor");
    m.info_ = info;
    m.token_ = info->startup();
    return m;
}

// The token stays behind in other without effect: with info_ and handle_ null, its close() does
// nothing.
Module::Module(Module&& other) noexcept
    : handle_(other.handle_), info_(other.info_), token_(other.token_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
    other.info_ = nullptr;
}

Module& Module::operator=(Module&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        info_ = other.info_;
        token_ = other.token_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
        other.info_ = nullptr;
    }
    return *this;
}

Module::~Module() { close(); }

// shutdown is the module's own code, so it must run before the unload. Nulling both pointers makes
// a second call do nothing.
void Module::close() {
    if (info_ && info_->shutdown) info_->shutdown(token_);
    info_ = nullptr;
    if (handle_) platform_close(handle_);
    handle_ = nullptr;
}

// The table ends at the entry whose class_name is null. info_ is not tested, so a moved-from
// Module must not be asked.
const jx::ServerEntry* Module::find(const char* class_name, const std::string& server_name) const {
    for (const jx::ServerEntry* e = info_->servers; e->class_name; ++e) {
        if (std::strcmp(e->class_name, class_name) == 0 && e->server_name && server_name == e->server_name) {
            return e;
        }
    }
    return nullptr;
}

std::vector<std::string> Module::servers(const char* class_name) const {
    std::vector<std::string> names;
    for (const jx::ServerEntry* e = info_->servers; e->class_name; ++e) {
        if (std::strcmp(e->class_name, class_name) == 0 && e->server_name) names.emplace_back(e->server_name);
    }
    return names;
}

std::string default_module_path(const char* argv0) {
    std::filesystem::path tool(argv0 ? argv0 : "");
#if !defined(_WIN32)
    std::error_code ec;
    // argv0 may be a bare name found through PATH, while this link names the real executable. If
    // it can't be read, argv0 stands: "jx" has no parent, which gives "jxshaders.so", opened as
    // "./jxshaders.so".
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) tool = self;
#endif
    return (tool.parent_path() / module_file_name).string();
}

}  // namespace jxhost
