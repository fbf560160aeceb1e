// `jxprobe`: the `jx` tool cut down to `probe`, for builds that carry no renderer (Windows).
#include <iostream>

#include "host/commands.h"
#include "host/module_loader.h"

int main(int argc, char** argv) {
    CLI::App app{"jxprobe: the loader and probe of the JX stand-in host"};
    app.require_subcommand(1);
    jxhost::CommonOptions common;
    common.module_path = jxhost::default_module_path(argc > 0 ? argv[0] : nullptr);
    int status = 0;
    jxhost::add_probe_command(app, common, status);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const std::exception& e) {
        std::cerr << "jxprobe: " << e.what() << "\n";
        return 1;
    }
    return status;
}
