// Metadata in and out of the picture files jx writes.
#include "host/image_metadata.h"

#include <fstream>

#include "host/exr_io.h"
#include "host/module_loader.h"
#include "host/png_io.h"

namespace jxhost {

// Defines the record that ties a picture to the shader, settings and tool version behind it.
// metadata_entries turns the record into key and value pairs for a writer; read_image_metadata
// recognises the file by its first bytes, has the PNG or OpenEXR reader fetch the pairs, and picks
// its keys out of them.
std::string tool_version() { return JX_TOOL_VERSION; }

std::vector<std::pair<std::string, std::string>> metadata_entries(const ImageMetadata& m) {
    return {{metadata_shader_key, m.shader}, {metadata_settings_key, m.settings}, {metadata_version_key, m.version}};
}

ImageMetadata read_image_metadata(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError("cannot read '" + path + "'");
    char signature[8] = {};
    in.read(signature, sizeof signature);
    // Only the bytes really read are kept, so a file shorter than a signature fails the
    // comparisons.
    const std::string head(signature, static_cast<std::size_t>(in.gcount()));
    in.close();
    std::vector<std::pair<std::string, std::string>> entries;
    if (head == std::string("\x89PNG\r\n\x1a\n", 8)) {
        entries = read_png_text(path);
    } else if (head.size() >= 4 && head.compare(0, 4, std::string("\x76\x2f\x31\x01", 4)) == 0) {
        entries = read_exr_attributes(path);
    } else {
        throw HostError("cannot read '" + path + "': it is neither a PNG nor an OpenEXR file");
    }
    ImageMetadata m;
    // Other keys are ignored, and a repeated key takes its last value. Missing settings or version
    // stay empty; only the shader is required.
    for (const auto& [key, value] : entries) {
        if (key == metadata_shader_key) m.shader = value;
        if (key == metadata_settings_key) m.settings = value;
        if (key == metadata_version_key) m.version = value;
    }
    if (m.shader.empty()) throw HostError("'" + path + "' does not say which shader made it (it was not written by jx)");
    return m;
}

}  // namespace jxhost
