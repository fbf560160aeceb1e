// `jx edit`: one instance's settings through its panel, answered by a script.
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/commands.h"
#include "host/module_loader.h"
#include "host/output_file.h"
#include "host/panel_host.h"
#include "host/settings_store.h"
#include "host/shader_instance.h"

namespace jxhost {

namespace {

// Edits one shader instance by running the module's own panel on it, with a script giving the
// answers. CLI11 fills the options, and the callback opens the module and passes both to run_edit.
// That creates the instance, loads any starting settings into it, lets PanelHost run the panel's
// activate on it and saves what the instance then holds. Saving comes last, so a script that fails
// or a panel that refuses throws before the settings file is written.
struct EditOptions {
    std::string shader;
    std::optional<std::string> settings_file;
    std::optional<std::string> script_file;
    std::optional<std::string> transcript_file;
    std::string out;
};

void run_edit(const Module& module, const EditOptions& options) {
    // Both output paths are checked before an instance exists or the script is read, so a rejected
    // path costs no panel run.
    check_output_file(options.out);
    if (options.transcript_file) check_output_file(*options.transcript_file);
    ShaderInstance shader(module, options.shader);
    if (options.settings_file) print_warnings("edit", load_settings_file(shader, *options.settings_file));
    const jx::ServerEntry* panel = module.find(jx::class_shader_interface, shader.server_name());
    if (!panel) throw HostError("shader '" + shader.server_name() + "' has no settings panel");

    PanelHost host(options.script_file ? read_panel_script(*options.script_file) : PanelScript{});
    std::int32_t result = 0;
    try {
        result = host.run(panel->activate, shader.get());
    } catch (const HostError&) {
        // The pages the panel really opened are what a failing script needs to be mended.
        if (options.transcript_file) write_file_atomically(*options.transcript_file, host.transcript().dump(2) + "\n");
        // Rethrows the same exception, so the script's own error is what gets reported.
        throw;
    }
    // Written before the result is examined, so a panel that answers something other than
    // activate_ok still leaves its transcript.
    if (options.transcript_file) write_file_atomically(*options.transcript_file, host.transcript().dump(2) + "\n");
    if (result != jx::activate_ok) {
        throw HostError("the panel of '" + shader.server_name() + "' answered " + std::to_string(result));
    }
    print_warnings("edit", host.warnings());
    // Stored as the real host stores it; but say what init will make of it.
    for (const InitRepair& r : init_repairs(shader)) {
        // Only a warning: the edit goes on to save and still exits with 0.
        print_warnings("edit", {"init of " + shader.server_name() + " limits stored value " + std::to_string(r.index) +
                                    " from" + " " + r.before + " to " + r.after});
    }
    print_warnings("edit", save_settings_file(shader, options.out));
}

}  // namespace

void add_edit_command(CLI::App& app, CommonOptions& common, int& status) {
    auto options = std::make_shared<EditOptions>();
    CLI::App* cmd = app.add_subcommand("edit", "Edit one instance's settings through its panel, answered by a script");
    cmd->add_option("--shader", options->shader, "Shader: server name (JX_Noise2Shader) or short name (noise)")
        ->required()
        ->type_name("NAME");
    cmd->add_option("--settings", options->settings_file, "Settings file to start from (text form; default: the defaults)")
        ->type_name("FILE");
    cmd->add_option("--script", options->script_file, "Panel script (JSON); without one every page is confirmed unchanged")
        ->type_name("FILE");
    cmd->add_option("--transcript", options->transcript_file,
                    "Write what every opened page showed (JSON), also when the script fails")
        ->type_name("FILE");
    cmd->add_option("-o,--out", options->out, "Settings file to write (text form)")->required()->type_name("FILE");
    add_common_options(cmd, common);
    // The callback runs after this function has returned. It therefore shares ownership of the
    // options, while common and status belong to the caller and must outlive the parse. The module
    // is opened in here because --module is not known earlier.
    cmd->callback([&status, &common, options] {
        Module module = Module::open(common.module_path);
        run_edit(module, *options);
        status = 0;
    });
}

}  // namespace jxhost
