// Encoding and decoding PNG with libpng's classic interface.
#include "host/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/module_loader.h"
#include "host/output_file.h"

namespace jxhost {

Picture::Picture(int w, int h, int c, int depth) : width(w), height(h), channels(c), bit_depth(depth) {
    samples.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(c), 0);
}

namespace {

// libpng reports errors by longjmp. The functions that call setjmp hold no object with a
// destructor between the setjmp and the libpng calls, so the jump skips nothing.
struct ErrorSink {
    char message[256] = "unknown libpng error";
};

[[noreturn]] void on_error(png_structp png, png_const_charp text) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", text ? text : "libpng error");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// Returns false with the message in `sink` on failure.
bool encode_rows(const Picture& p, png_bytep* rows, std::vector<png_text>& text, std::string* out, ErrorSink* sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, append_bytes, no_flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height), p.bit_depth,
                 p.channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (p.srgb) png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (p.linear && !p.srgb) png_set_gAMA(png, info, 1.0);
    if (!text.empty()) png_set_text(png, info, text.data(), static_cast<int>(text.size()));
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

struct Decoded {
    png_uint_32 width = 0, height = 0;
    int channels = 0, bit_depth = 0;
    bool srgb = false;
    bool linear = false;
    std::vector<std::pair<std::string, std::string>> text;
};

void collect_text(png_structp png, png_infop info, Decoded* d) {
    d->text.clear();
    png_textp chunks = nullptr;
    const int count = png_get_text(png, info, &chunks, nullptr);
    for (int i = 0; i < count; ++i) {
        d->text.emplace_back(chunks[i].key ? chunks[i].key : "",
                             chunks[i].text ? std::string(chunks[i].text, chunks[i].text_length) : std::string());
    }
}

// With `bytes` null only the chunks before the picture data are read (the text this
// host writes is there).
bool decode_file(std::FILE* file, std::vector<unsigned char>* bytes, Decoded* d, ErrorSink* sink) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    png_bytep* rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_free(png, rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    if (!bytes) {
        collect_text(png, info, d);
        png_destroy_read_struct(&png, &info, nullptr);
        return true;
    }
    png_set_expand(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    d->width = png_get_image_width(png, info);
    d->height = png_get_image_height(png, info);
    d->bit_depth = png_get_bit_depth(png, info);
    d->channels = png_get_channels(png, info);
    d->srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    if (d->width > 65536 || d->height > 65536 || (d->channels != 1 && d->channels != 3)) {
        png_error(png, "unsupported picture layout");
    }
    const png_size_t stride = png_get_rowbytes(png, info);
    bytes->resize(stride * d->height);
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * d->height));
    for (png_uint_32 y = 0; y < d->height; ++y) rows[y] = bytes->data() + stride * y;
    png_read_image(png, rows);
    png_read_end(png, info);
    double gamma = 0;
    d->linear = png_get_gAMA(png, info, &gamma) != 0 && gamma == 1.0;
    collect_text(png, info, d);
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

std::string encode_png(const Picture& p) {
    if (p.width <= 0 || p.height <= 0 || (p.channels != 1 && p.channels != 3) ||
        (p.bit_depth != 8 && p.bit_depth != 16) ||
        p.samples.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) *
                                static_cast<std::size_t>(p.channels)) {
        throw HostError("cannot encode a picture of this layout as PNG");
    }
    const std::size_t per_row = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.channels);
    const std::size_t bytes_per = p.bit_depth == 16 ? 2 : 1;
    std::vector<unsigned char> bytes(per_row * bytes_per * static_cast<std::size_t>(p.height));
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        const std::uint16_t v = p.samples[i];
        if (bytes_per == 2) {
            bytes[2 * i] = static_cast<unsigned char>(v >> 8);  // PNG stores 16-bit samples big-endian
            bytes[2 * i + 1] = static_cast<unsigned char>(v & 0xff);
        } else {
            bytes[i] = static_cast<unsigned char>(v > 255 ? 255 : v);
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(p.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = bytes.data() + y * per_row * bytes_per;
    // libpng keeps pointers into these strings until the file is written.
    std::vector<png_text> text;
    for (const auto& [key, value] : p.text) {
        png_text t{};
        t.compression = value.size() > 1000 ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(value.c_str());
        t.text_length = value.size();
        text.push_back(t);
    }
    std::string out;
    ErrorSink sink;
    if (!encode_rows(p, rows.data(), text, &out, &sink)) throw HostError(std::string("PNG encoding failed: ") + sink.message);
    return out;
}

void write_png(const std::string& path, const Picture& picture, const WriteOptions& options) {
    write_file_atomically(path, encode_png(picture), options);
}

Picture read_png(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw HostError("cannot read PNG '" + path + "'");
    std::vector<unsigned char> bytes;
    Decoded d;
    ErrorSink sink;
    if (!decode_file(file.get(), &bytes, &d, &sink)) {
        throw HostError("cannot read PNG '" + path + "': " + sink.message);
    }
    Picture p(static_cast<int>(d.width), static_cast<int>(d.height), d.channels, d.bit_depth == 16 ? 16 : 8);
    p.srgb = d.srgb;
    p.linear = d.linear;
    p.text = std::move(d.text);
    for (std::size_t i = 0; i < p.samples.size(); ++i) {
        p.samples[i] = d.bit_depth == 16 ? static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1])
                                         : static_cast<std::uint16_t>(bytes[i]);
    }
    return p;
}

}  // namespace jxhost

namespace jxhost {

std::vector<std::pair<std::string, std::string>> read_png_text(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw HostError("cannot read PNG '" + path + "'");
    Decoded d;
    ErrorSink sink;
    if (!decode_file(file.get(), nullptr, &d, &sink)) throw HostError("cannot read PNG '" + path + "': " + sink.message);
    return d.text;
}

}  // namespace jxhost
