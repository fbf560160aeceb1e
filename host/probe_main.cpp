// `jxprobe`: the `jx` tool cut down to `probe`, for builds that carry no renderer (Windows).
#include "host/commands.h"
#include "host/module_loader.h"

int main(int argc, char** argv) {
    CLI::App app{"jxprobe: the loader and probe of the JX stand-in host"};
    app.require_subcommand(1);
    app.add_flag("--version")->description("Show the tool's version and the module's descriptor version");
    jxhost::CommonOptions common;
    common.module_path = jxhost::default_module_path(argc > 0 ? argv[0] : nullptr);
    int status = 0;
    jxhost::add_probe_command(app, common, status);
    // No panel host here, so no banner: the descriptor alone.
    auto version = [](std::ostream& out, const std::string& module_path) {
        out << "jxprobe " << JX_TOOL_VERSION << "\n";
        jxhost::Module module = jxhost::Module::open(module_path);
        out << "module: " << module.path() << "\n"
            << "descriptor version: " << module.info().descriptor_version << "\n";
    };
    return jxhost::run_tool(app, "jxprobe", argc, argv, status, common, version);
}
