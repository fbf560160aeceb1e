// `jxprobe`: the `jx` tool cut down to `probe`, for builds that carry no renderer (Windows).
#include "host/commands.h"
#include "host/module_loader.h"

int main(int argc, char** argv) {
    CLI::App app{"jxprobe: the loader and probe of the JX stand-in host"};
    app.require_subcommand(1);
    jxhost::CommonOptions common;
    common.module_path = jxhost::default_module_path(argc > 0 ? argv[0] : nullptr);
    int status = 0;
    jxhost::add_probe_command(app, common, status);
    return jxhost::run_tool(app, "jxprobe", argc, argv, status);
}
