// Shared test helpers.
#include "tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "shaders/catalogue.h"

namespace jxtest {

// Gives the tests their common ground: the module opened once, handler tables, settings lines,
// file contents, and commands run with captured output. Commands get a fresh temporary directory
// for their three streams and remove it afterwards, while a directory taken directly from temp_dir
// is left for the caller to delete.
const jxhost::Module& module() {
    static jxhost::Module m = jxhost::Module::open(JX_MODULE_PATH);
    return m;
}

jx::ShaderHandlerTable handler(jx::ActivateFunction activate) {
    static void* services[16] = {};
    // Whatever service is asked for, the answer is the same array of null entries. The array is
    // static, so pointers kept from activation stay valid after this returns.
    const jx::HostGlobal everything = [](const char*, std::int32_t) -> void* { return services; };
    jx::ShaderHandlerTable t{};
    activate(2, everything, &t, nullptr);
    return t;
}

std::string settings_line(const std::string& server, const std::map<std::string, std::string>& values) {
    const jx::ShaderSettings* table = jx::find_shader_settings(server);
    if (!table) throw std::invalid_argument("no settings table for " + server);
    std::string line = " " + std::to_string(table->format_version);
    std::size_t used = 0;
    for (const jx::SettingEntry& e : table->entries) {
        const auto it = values.find(e.name);
        // Counts the table entries that were overridden. With two values given and one name
        // misspelt, this ends at 1 and the check after the loop throws.
        used += it != values.end();
        for (int i = 0; i < e.count; ++i) {
            char text[64];
            if (it != values.end()) {
                // An override is written as given and repeated for each component: "0.5" for an
                // entry of count 3 gives " 0.5 0.5 0.5".
                std::snprintf(text, sizeof text, "%s", it->second.c_str());
            } else if (e.kind == jx::SettingKind::long32) {
                std::snprintf(text, sizeof text, "%lld", static_cast<long long>(e.default_value[i]));
            } else {
                // Six decimals, so a default of 0.1 is written as 0.100000.
                std::snprintf(text, sizeof text, "%f", e.default_value[i]);
            }
            line += " ";
            line += text;
        }
    }
    if (used != values.size()) throw std::invalid_argument("a field named for " + server + " is not in its table");
    return line;
}

std::string file_contents(const std::string& path) {
    std::stringstream s;
    // A file that cannot be opened gives an empty string, not an error.
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

std::string temp_dir(const std::string& tag) {
    static int counter = 0;
    auto dir = std::filesystem::temp_directory_path() /
               ("jx-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Process ids are reused, so an earlier run may have left a directory of this name.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

CommandResult run_command(const std::string& command, const std::string& input) {
    std::string dir = temp_dir("cmd");
    std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
    // The temporary stream closes at the end of this statement, so the input is on disk before the
    // command starts.
    std::ofstream(in) << input;
    std::string full = command + " <" + in + " >" + out + " 2>" + err;
    int raw = std::system(full.c_str());
    CommandResult r;
    // -1 stands for anything but a normal exit.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::stringstream o, e;
    o << std::ifstream(out).rdbuf();
    e << std::ifstream(err).rdbuf();
    r.out = o.str();
    r.err = e.str();
    std::filesystem::remove_all(dir);
    return r;
}

}  // namespace jxtest
