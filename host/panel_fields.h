// Which stored field each control of a shader's panel edits, found by running the
// module's own pages through the scripted panel host: a control is moved on its page,
// every page is confirmed, and the stored value that changed is the one it edits. So
// the labels and the control kinds come from the module, never from a copy in the host.
//
//     for (const auto& [field, control] : panel_fields(module, "JX_Noise2Shader"))
//         std::cout << field << ": " << control.facts.label << "\n";   // octaves: fBm Octaves (1 to 12):
#pragma once

#include <map>
#include <string>

#include "host/module_loader.h"
#include "host/panel_values.h"

namespace jxhost {

struct FieldControl {
    std::string page;   // the title of the page that shows it
    int index = 0;      // on that page, from 1
    ControlFacts facts;  // kind, label, choice items, slider range
};

// By the name of the stored field (the settings table's); fields no control edits are
// absent. Empty when the shader has no panel.
std::map<std::string, FieldControl> panel_fields(const Module& module, const std::string& server);

}  // namespace jxhost
