// Encoding and decoding OpenEXR scan-line files with the library's C++ interface.
#include "host/exr_io.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfStdIO.h>
#include <ImfStringAttribute.h>

#include <algorithm>
#include <exception>

#include "host/module_loader.h"

namespace jxhost {

// Converts between FloatImage, which keeps its samples interleaved as floats, and OpenEXR files.
// encode_exr builds a complete file in memory, while read_exr and read_exr_attributes take a path.
// Both pixel directions describe the interleaved buffer to the library as one slice per channel,
// each starting at its channel's offset and stepping over the others. read_exr gets the header's
// text through read_exr_attributes, which opens the file a second time. Library exceptions leave
// here as HostError.
FloatImage::FloatImage(int w, int h, std::vector<std::string> names) : width(w), height(h), channels(std::move(names)) {
    // The count comes from the member channels, because the parameter names has already been moved
    // from.
    samples.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * channels.size(), 0.0f);
}

namespace {

// The library holds halves as the `half` type; the float samples are converted row by
// row into this buffer when the file is to hold halves.
std::vector<Imath::half> to_half(const std::vector<float>& samples) {
    // Converts the whole picture at once. A magnitude too large for a half, whose largest finite
    // value is 65504, becomes infinity.
    std::vector<Imath::half> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) out[i] = Imath::half(samples[i]);
    return out;
}

}  // namespace

std::string encode_exr(const FloatImage& m) {
    // The library gets bare pointers and strides below, so a sample count that does not match the
    // layout would make it read outside the buffer. Width and height are tested first, which keeps
    // negative values out of the unsigned product.
    if (m.width <= 0 || m.height <= 0 || m.channels.empty() ||
        m.samples.size() != static_cast<std::size_t>(m.width) * static_cast<std::size_t>(m.height) * m.channels.size()) {
        throw HostError("cannot encode a picture of this layout as OpenEXR");
    }
    try {
        Imf::Header header(m.width, m.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        for (const auto& [key, value] : m.text) header.insert(key, Imf::StringAttribute(value));
        const Imf::PixelType type = m.half ? Imf::HALF : Imf::FLOAT;
        const std::size_t per_sample = m.half ? sizeof(Imath::half) : sizeof(float);
        // For R, G, B as floats the x stride is 12 bytes, a row of 256 pixels is 3072, and B
        // starts at byte 8. As halves these are 6, 1536 and 4.
        const std::size_t x_stride = per_sample * m.channels.size();
        const std::size_t y_stride = x_stride * static_cast<std::size_t>(m.width);
        // Declared out here because base points into it until writePixels has finished.
        std::vector<Imath::half> halves;
        if (m.half) halves = to_half(m.samples);
        const char* base = m.half ? reinterpret_cast<const char*>(halves.data()) : reinterpret_cast<const char*>(m.samples.data());
        Imf::FrameBuffer frame;
        for (std::size_t c = 0; c < m.channels.size(); ++c) {
            // The header says what the file stores and the frame buffer where it lies in memory;
            // the library pairs the two by channel name.
            header.channels().insert(m.channels[c], Imf::Channel(type));
            // A Slice takes a mutable pointer because it serves reading too; writing a file only
            // reads through it.
            frame.insert(m.channels[c], Imf::Slice(type, const_cast<char*>(base + c * per_sample), x_stride, y_stride));
        }
        Imf::StdOSStream stream;
        {
            // The inner block ends the OutputFile before the stream is read: its destructor goes
            // back to fill in the table of line offsets, and the bytes are not complete until
            // then.
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(m.height);
        }
        return stream.str();
    } catch (const std::exception& e) {
        throw HostError(std::string("OpenEXR encoding failed: ") + e.what());
    }
}

FloatImage read_exr(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        // Both corners of the data window are inclusive: 0 to 255 is a width of 256.
        const long w = static_cast<long>(window.max.x) - window.min.x + 1;
        const long h = static_cast<long>(window.max.y) - window.min.y + 1;
        std::vector<std::string> names;
        for (auto it = file.header().channels().begin(); it != file.header().channels().end(); ++it) names.push_back(it.name());
        // The file lists its channels by name (B before G before R); a picture's come as R, G, B.
        auto rank = [](const std::string& n) {
            static const char* const order[] = {"R", "G", "B", "A"};
            for (int i = 0; i < 4; ++i) {
                if (n == order[i]) return i;
            }
            return 4;
        };
        // B, G, R becomes R, G, B. Names outside the four all rank 4, and the stable sort leaves
        // those in the file's order.
        std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
        // What this host writes: origin (0, 0), at most four channels of a picture it could render.
        if (window.min.x != 0 || window.min.y != 0 || w <= 0 || h <= 0 || w > 8192 || h > 8192 || names.empty() ||
            names.size() > 4) {
            throw HostError("cannot read OpenEXR '" + path + "': unsupported layout");
        }
        FloatImage m(static_cast<int>(w), static_cast<int>(h), names);
        m.text = read_exr_attributes(path);
        const std::size_t x_stride = sizeof(float) * names.size();
        const std::size_t y_stride = x_stride * static_cast<std::size_t>(w);
        char* origin = reinterpret_cast<char*>(m.samples.data());
        Imf::FrameBuffer frame;
        for (std::size_t c = 0; c < names.size(); ++c) {
            // Asking for FLOAT makes the library convert stored halves while it reads.
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, origin + c * sizeof(float), x_stride, y_stride));
        }
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        // Taken from the file's first channel, which the check for empty names guarantees to
        // exist; encoding the picture again then keeps that sample type.
        m.half = file.header().channels().begin().channel().type == Imf::HALF;
        return m;
    } catch (const HostError&) {
        // These messages already name the file, so they pass unchanged.
        throw;
    } catch (const std::exception& e) {
        throw HostError("cannot read OpenEXR '" + path + "': " + e.what());
    }
}

std::vector<std::pair<std::string, std::string>> read_exr_attributes(const std::string& path) {
    try {
        Imf::InputFile file(path.c_str());
        std::vector<std::pair<std::string, std::string>> text;
        for (auto it = file.header().begin(); it != file.header().end(); ++it) {
            // The cast yields null for attributes of other types, such as the channel list, and
            // those are skipped.
            if (const auto* s = dynamic_cast<const Imf::StringAttribute*>(&it.attribute())) text.emplace_back(it.name(), s->value());
        }
        return text;
    } catch (const std::exception& e) {
        throw HostError("cannot read OpenEXR '" + path + "': " + e.what());
    }
}

}  // namespace jxhost
