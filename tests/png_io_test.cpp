// PNG files written through libpng read back sample for sample.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/module_loader.h"
#include "host/png_io.h"
#include "tests/test_support.h"

namespace {

// Writes small pictures with write_png, reads them back with read_png and compares header fields
// and samples, then feeds PngStream too few rows, too many rows and shapes it must refuse.
// Failures are expected as HostError, and a refused picture must leave no file behind.
TEST(Png, RoundTripsEveryLayout) {
    const std::string dir = jxtest::temp_dir("png");
    for (int channels : {1, 3}) {
        for (int depth : {8, 16}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << depth << " bits");
            jxhost::Picture p(5, 3, channels, depth);
            p.srgb = channels == 3;
            const unsigned top = depth == 16 ? 65535u : 255u;
            for (std::size_t i = 0; i < p.samples.size(); ++i) {
                p.samples[i] = static_cast<std::uint16_t>((i * 4099u + 1u) % (top + 1));  // high and low bytes differ
            }
            // The pattern need not reach full scale, so the last sample is forced to 255 or 65535.
            p.samples.back() = static_cast<std::uint16_t>(top);
            const std::string path = dir + "/p.png";
            jxhost::write_png(path, p);
            const jxhost::Picture q = jxhost::read_png(path);
            EXPECT_EQ(q.width, 5);
            EXPECT_EQ(q.height, 3);
            EXPECT_EQ(q.channels, channels);
            EXPECT_EQ(q.bit_depth, depth);
            EXPECT_EQ(q.srgb, p.srgb);
            EXPECT_TRUE(q.samples == p.samples);
        }
    }
    EXPECT_THROW(jxhost::read_png(dir + "/missing.png"), jxhost::HostError);
    // A 2 by 2 picture with 3 channels needs 12 samples; dropping one leaves 11, which write_png
    // must refuse before it creates the file.
    jxhost::Picture bad(2, 2, 3, 8);
    bad.samples.pop_back();
    EXPECT_THROW(jxhost::write_png(dir + "/bad.png", bad), jxhost::HostError);
    EXPECT_FALSE(std::filesystem::exists(dir + "/bad.png"));
    std::filesystem::remove_all(dir);
}

TEST(Png, StreamWantsEveryRowAndNoMore) {
    const unsigned char row[6] = {1, 2, 3, 4, 5, 6};
    {
        jxhost::PngStream out(2, 2, 3, 8, {});
        out.write_row(row);
        EXPECT_THROW(out.finish(), jxhost::HostError);
    }
    // The refused second row must not spoil the stream: finish still returns the one-row file, but
    // only once.
    jxhost::PngStream out(2, 1, 3, 8, {});
    out.write_row(row);
    EXPECT_THROW(out.write_row(row), jxhost::HostError);
    const std::string file = out.finish();
    // A PNG signature starts with a non-letter byte, so the letters sit at index 1.
    EXPECT_EQ(file.substr(1, 3), "PNG");
    EXPECT_THROW(out.finish(), jxhost::HostError);
    EXPECT_THROW(jxhost::PngStream(0, 1, 3, 8, {}), jxhost::HostError);
    EXPECT_THROW(jxhost::PngStream(1, 1, 2, 8, {}), jxhost::HostError);
    EXPECT_THROW(jxhost::PngStream(1, 1, 3, 12, {}), jxhost::HostError);
}

}  // namespace
