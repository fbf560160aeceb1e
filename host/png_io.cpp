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

// Turns pictures into PNG bytes and back through libpng, holding samples as 16-bit numbers
// whatever the file's depth. Writing goes through PngStream: its constructor emits the header and
// tags, write_row() takes exactly the announced number of rows, and finish() hands over the
// collected bytes. encode_png() drives this for a whole Picture. Reading goes through
// decode_file(), for pixels and tags or for tags alone. A libpng error lands in an ErrorSink and
// jumps back to the function that set the jump point, which returns false; its callers turn that
// into a HostError.
Picture::Picture(int w, int h, int c, int depth) : width(w), height(h), channels(c), bit_depth(depth) {
    samples.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * static_cast<std::size_t>(c), 0);
}

namespace {

// libpng reports errors by longjmp. The functions that call setjmp hold no object with a
// destructor between the setjmp and the libpng calls, so the jump skips nothing.
struct ErrorSink {
    // This text stands when a step fails without on_error() being called, as when a create
    // function merely returns null.
    char message[256] = "unknown libpng error";
};

// libpng requires that an error handler does not return, so this ends in the jump. Messages are
// cut to 255 characters.
[[noreturn]] void on_error(png_structp png, png_const_charp text) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", text ? text : "libpng error");
    png_longjmp(png, 1);
}

// An empty function rather than null, because libpng's default handler would print warnings on
// stderr.
void on_warning(png_structp, png_const_charp) {}

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// With a null flush function libpng would fall back to its own, which treats the io pointer as a
// FILE*, while here it is a std::string.
void no_flush(png_structp) {}

// A writer's libpng state; each function below that calls libpng sets its own jump point.
struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorSink sink;
    std::string out;
    std::vector<png_text> text;  // pointing into the tags' strings, kept beside them
    PngTags tags;

    WriteState() = default;
    // libpng keeps the addresses of sink and out, so this object must stay where it was made.
    WriteState(const WriteState&) = delete;
    WriteState& operator=(const WriteState&) = delete;
    ~WriteState() { destroy(); }
    // Copes with a half-built state, where png exists but info does not. Clearing both pointers
    // makes a second call do nothing, so the destructor can follow finish().
    void destroy() {
        if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
        png = nullptr;
        info = nullptr;
    }
};

// Returns false with the message in the sink on failure.
bool start_writer(WriteState* w, int width, int height, int channels, int bit_depth) {
    w->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w->sink, on_error, on_warning);
    if (!w->png) return false;
    w->info = png_create_info_struct(w->png);
    // What was created so far is left for ~WriteState() to release, here and at the other failure
    // returns.
    if (!w->info) return false;
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_set_write_fn(w->png, &w->out, append_bytes, no_flush);
    png_set_IHDR(w->png, w->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bit_depth,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Paeth alone and a low level: libpng's trial of every filter on every row and its
    // default level 6 cost three times the time for a few percent of the size.
    png_set_compression_level(w->png, 3);
    png_set_filter(w->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
    if (w->tags.srgb) png_set_sRGB_gAMA_and_cHRM(w->png, w->info, PNG_sRGB_INTENT_PERCEPTUAL);
    // The sRGB call already sets a gAMA of its own, so with both tags given sRGB wins and the
    // linear gamma is not written over it.
    if (w->tags.linear && !w->tags.srgb) png_set_gAMA(w->png, w->info, 1.0);
    // Text has to be set before png_write_info() to land ahead of the picture data, where
    // read_png_text() looks for it.
    if (!w->text.empty()) png_set_text(w->png, w->info, w->text.data(), static_cast<int>(w->text.size()));
    png_write_info(w->png, w->info);
    return true;
}

bool write_one_row(WriteState* w, const unsigned char* row) {
    // The jump point set by an earlier call belongs to a function that has returned, and jumping
    // there would be undefined, so it is set anew for each row.
    if (setjmp(png_jmpbuf(w->png))) return false;
    png_write_row(w->png, row);
    return true;
}

bool end_writer(WriteState* w) {
    if (setjmp(png_jmpbuf(w->png))) return false;
    // A null info writes just the end of the file, with no further text or time chunks after the
    // picture data.
    png_write_end(w->png, nullptr);
    return true;
}

struct Decoded {
    png_uint_32 width = 0, height = 0;
    int channels = 0, bit_depth = 0;
    bool srgb = false;
    bool linear = false;
    std::vector<std::pair<std::string, std::string>> text;
};

// The chunks belong to info, so their strings are copied out before the caller destroys it.
// Clearing first keeps a repeated call from doubling entries.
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
    // Expanding turns palettes into RGB, grey below 8 bits into 8, and transparency into an alpha
    // channel; stripping then drops alpha, leaving 1 or 3 channels.
    png_set_expand(png);
    png_set_strip_alpha(png);
    // Needed before the queries below, so that depth, channels and row size describe the converted
    // rows and not those in the file.
    png_read_update_info(png, info);
    d->width = png_get_image_width(png, info);
    d->height = png_get_image_height(png, info);
    d->bit_depth = png_get_bit_depth(png, info);
    d->channels = png_get_channels(png, info);
    d->srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
    // png_error() sends this refusal down the same path as libpng's own failures, so the message
    // reaches the caller through the sink.
    if (d->width > 65536 || d->height > 65536 || (d->channels != 1 && d->channels != 3)) {
        png_error(png, "unsupported picture layout");
    }
    const png_size_t stride = png_get_rowbytes(png, info);
    bytes->resize(stride * d->height);
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * d->height));
    // The row pointers lead into one contiguous block, so bytes must not be resized until the
    // picture has been read.
    for (png_uint_32 y = 0; y < d->height; ++y) rows[y] = bytes->data() + stride * y;
    png_read_image(png, rows);
    png_read_end(png, info);
    double gamma = 0;
    // Linear means a gamma of exactly 1.0, the value start_writer() stores for such pictures; any
    // other gamma is not passed on.
    d->linear = png_get_gAMA(png, info, &gamma) != 0 && gamma == 1.0;
    collect_text(png, info, d);
    png_free(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

// rows counts the rows libpng has accepted. finish() demands that it equals height.
struct PngStream::Parts : WriteState {
    int height = 0;
    int rows = 0;
    bool finished = false;
};

PngStream::PngStream(int width, int height, int channels, int bit_depth, const PngTags& tags)
    : parts_(std::make_unique<Parts>()) {
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3) || (bit_depth != 8 && bit_depth != 16)) {
        throw HostError("cannot encode a picture of this layout as PNG");
    }
    parts_->height = height;
    parts_->tags = tags;
    // The entries point into the copy of the tags held in parts_, not into the caller's argument,
    // so they stay valid as long as the stream does.
    for (const auto& [key, value] : parts_->tags.text) {
        png_text t{};
        t.compression = value.size() > 1000 ? PNG_TEXT_COMPRESSION_zTXt : PNG_TEXT_COMPRESSION_NONE;
        t.key = const_cast<char*>(key.c_str());
        t.text = const_cast<char*>(value.c_str());
        t.text_length = value.size();
        parts_->text.push_back(t);
    }
    if (!start_writer(parts_.get(), width, height, channels, bit_depth)) {
        throw HostError(std::string("PNG encoding failed: ") + parts_->sink.message);
    }
}

PngStream::~PngStream() = default;

void PngStream::write_row(const unsigned char* row) {
    if (parts_->finished || parts_->rows >= parts_->height) throw HostError("PNG encoding failed: a row past the last");
    if (!write_one_row(parts_.get(), row)) throw HostError(std::string("PNG encoding failed: ") + parts_->sink.message);
    // A row that failed is not counted, so finish() refuses the incomplete picture.
    ++parts_->rows;
}

std::string PngStream::finish() {
    if (parts_->finished || parts_->rows != parts_->height) throw HostError("PNG encoding failed: rows are missing");
    if (!end_writer(parts_.get())) throw HostError(std::string("PNG encoding failed: ") + parts_->sink.message);
    parts_->finished = true;
    // finished is set and libpng's state released before the bytes are moved out; later calls to
    // write_row() or finish() throw instead of reaching the null png.
    parts_->destroy();
    return std::move(parts_->out);
}

std::string encode_png(const Picture& p) {
    if (p.width <= 0 || p.height <= 0 || (p.channels != 1 && p.channels != 3) ||
        (p.bit_depth != 8 && p.bit_depth != 16) ||
        p.samples.size() != static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) *
                                static_cast<std::size_t>(p.channels)) {
        throw HostError("cannot encode a picture of this layout as PNG");
    }
    PngStream out(p.width, p.height, p.channels, p.bit_depth, {p.srgb, p.linear, p.text});
    const std::size_t per_row = static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.channels);
    // One row is reused for the whole picture. At 640 pixels of RGB it holds 1920 samples, taking
    // 1920 bytes at depth 8 and 3840 at depth 16.
    std::vector<unsigned char> row(per_row * (p.bit_depth == 16 ? 2 : 1));
    for (int y = 0; y < p.height; ++y) {
        const std::uint16_t* v = p.samples.data() + per_row * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < per_row; ++i) {
            if (p.bit_depth == 16) {
                row[2 * i] = static_cast<unsigned char>(v[i] >> 8);  // PNG stores 16-bit samples big-endian
                row[2 * i + 1] = static_cast<unsigned char>(v[i] & 0xff);
            } else {
                // Samples too large for 8 bits are clamped and not scaled: 300 becomes 255.
                row[i] = static_cast<unsigned char>(v[i] > 255 ? 255 : v[i]);
            }
        }
        out.write_row(row.data());
    }
    return out.finish();
}

void write_png(const std::string& path, const Picture& picture, const WriteOptions& options) {
    // Encoding finishes before the file is touched, so a picture that can not be encoded throws
    // without any writing to path.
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
        // Joins the big-endian pairs that encode_png() splits: bytes 0x12 and 0x34 give 0x1234.
        // Samples of 8 bits keep their 0 to 255 range.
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
    // Without a byte buffer decode_file() returns before its layout check, so text can be read
    // even from a picture read_png() would refuse. Text stored after the picture data is found
    // only by read_png().
    if (!decode_file(file.get(), nullptr, &d, &sink)) throw HostError("cannot read PNG '" + path + "': " + sink.message);
    return d.text;
}

}  // namespace jxhost
