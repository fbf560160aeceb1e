// OpenEXR files through the OpenEXR library: the float maps of a bake, and reading
// them back (tests, the settings a map was made with).
//
//     jxhost::FloatImage m(256, 256, {"R", "G", "B"});
//     m.at(x, y, 0) = 0.25f;
//     std::string bytes = jxhost::encode_exr(m);
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace jxhost {

// Interleaved float samples, rows top to bottom, one name per channel.
struct FloatImage {
    int width = 0;
    int height = 0;
    std::vector<std::string> channels;  // such as {"R", "G", "B"} or {"Y"}
    bool half = false;                  // store 16-bit halves instead of 32-bit floats
    std::vector<float> samples;
    std::vector<std::pair<std::string, std::string>> text;  // string attributes of the header

    FloatImage() = default;
    FloatImage(int w, int h, std::vector<std::string> names);
    float& at(int x, int y, int c) { return samples[index(x, y, c)]; }
    float at(int x, int y, int c) const { return samples[index(x, y, c)]; }

private:
    std::size_t index(int x, int y, int c) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   channels.size() +
               static_cast<std::size_t>(c);
    }
};

// The complete file in memory (ZIP compressed, scan lines); throws HostError on failure.
std::string encode_exr(const FloatImage& image);
// Every channel of the file as floats (R, G, B, A first, then the others by name), with its string
// attributes; throws HostError naming the file when it can not be read.
FloatImage read_exr(const std::string& path);
// The string attributes of the file's header alone.
std::vector<std::pair<std::string, std::string>> read_exr_attributes(const std::string& path);

}  // namespace jxhost
