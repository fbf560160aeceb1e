// The `jx` command-line tool: probe, and the commands registered beside it.
#include "host/commands.h"
#include "host/module_loader.h"

// Registers the subcommands on one CLI11 app and leaves parsing, running and error reporting to
// run_tool, whose result becomes the exit status.
int main(int argc, char** argv) {
    CLI::App app{"jx: the stand-in host of the JX shader module"};
    app.require_subcommand(1);
    app.add_flag("--version")->description("Show the tool's version and the module's descriptor version and banner");
    jxhost::CommonOptions common;
    // Set before parsing, so it holds unless --module replaces it.
    common.module_path = jxhost::default_module_path(argc > 0 ? argv[0] : nullptr);
    // Callbacks write this by reference during run_tool, which therefore also takes it by
    // reference.
    int status = 0;
    jxhost::add_list_command(app, common, status);
    jxhost::add_probe_command(app, common, status);
    jxhost::add_edit_command(app, common, status);
    jxhost::add_render_commands(app, common, status);
    jxhost::add_settings_command(app, common, status);
    jxhost::add_studio_command(app, common, status);
    return jxhost::run_tool(app, "jx", argc, argv, status, common, jxhost::print_version);
}
