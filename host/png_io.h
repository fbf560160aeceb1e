// PNG files through libpng: the pictures, gallery sheets and baked maps the host
// writes, and reading them back (tests, reference comparisons).
//
//     jxhost::Picture p(512, 512, 3, 8);
//     p.at(x, y, 0) = 255;
//     jxhost::write_png("out.png", p);      // temporary name, then rename
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/output_file.h"

namespace jxhost {

// Interleaved samples, rows top to bottom; every sample is held in 16 bits
// whatever the bit depth, so one record serves 8-bit and 16-bit files.
struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;    // 1 grey, 3 RGB
    int bit_depth = 8;   // 8 or 16
    bool srgb = false;   // tag the file as sRGB (colour pictures)
    bool linear = false; // tag the file as linear, gamma 1.0 (data maps)
    std::vector<std::pair<std::string, std::string>> text;  // keyword, value (tEXt chunks)
    std::vector<std::uint16_t> samples;

    Picture() = default;
    Picture(int w, int h, int c, int depth);
    std::uint16_t& at(int x, int y, int c) { return samples[index(x, y, c)]; }
    std::uint16_t at(int x, int y, int c) const { return samples[index(x, y, c)]; }

private:
    std::size_t index(int x, int y, int c) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(channels) +
               static_cast<std::size_t>(c);
    }
};

// The complete file in memory; throws HostError when libpng refuses the picture.
// zlib level 3 with the Paeth filter on every row: lossless like any level, about three
// times as fast as libpng's defaults for files some 5% larger.
std::string encode_png(const Picture& picture);

// A PNG written into memory row by row, top to bottom, so that encoding can follow a
// render that is still running: the header and text chunks go out on construction, each
// row as it comes, and finish() gives the file, the very bytes encode_png gives for the
// same picture. Rows are in the file's layout: `channels` samples a pixel, 8-bit, or
// 16-bit big-endian. Throws HostError when libpng refuses a layout or a call.
//
//     jxhost::PngStream out(w, h, 3, 8, {.srgb = true});
//     for (int y = 0; y < h; ++y) out.write_row(rgb + 3 * w * y);
//     std::string file = out.finish();
struct PngTags {
    bool srgb = false;
    bool linear = false;
    std::vector<std::pair<std::string, std::string>> text;
};
class PngStream {
public:
    PngStream(int width, int height, int channels, int bit_depth, const PngTags& tags);
    ~PngStream();
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;

    void write_row(const unsigned char* row);
    std::string finish();  // after the last row

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};
// Encodes, then writes under a temporary name and renames; nothing is left on failure.
// "-" writes to standard output.
void write_png(const std::string& path, const Picture& picture, const WriteOptions& options = {});
// Grey or RGB files of 8 or 16 bits (palettes and alpha are expanded or dropped), with
// their text chunks; `linear` is set for a gamma of 1.0.
Picture read_png(const std::string& path);
// The text chunks alone (keyword, value), without decoding the picture.
std::vector<std::pair<std::string, std::string>> read_png_text(const std::string& path);

}  // namespace jxhost
