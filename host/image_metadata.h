// What a picture or map written by jx says about how it was made: the shader, its
// settings in text form and the tool's version, stored as PNG text chunks and as
// OpenEXR string attributes under the same keys.
//
//     jxhost::ImageMetadata m = jxhost::read_image_metadata("maps/color.png");
//     shader.load_text(m.settings);
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace jxhost {

inline constexpr const char* metadata_shader_key = "jx.shader";
inline constexpr const char* metadata_settings_key = "jx.settings";
inline constexpr const char* metadata_version_key = "jx.version";

struct ImageMetadata {
    std::string shader;    // server name, such as JX_Brick2Shader
    std::string settings;  // one line, the text form a settings file holds
    std::string version;   // of the tool that wrote the file
};

// The version of this tool, as written into files.
std::string tool_version();

// The key and value pairs a writer stores.
std::vector<std::pair<std::string, std::string>> metadata_entries(const ImageMetadata& metadata);

// Reads the metadata of a PNG or OpenEXR file (told apart by their signatures). Throws
// HostError naming the file when it can not be read, is neither, or carries no shader.
ImageMetadata read_image_metadata(const std::string& path);

}  // namespace jxhost
