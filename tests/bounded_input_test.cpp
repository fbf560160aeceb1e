// The bounds on what the tools read: JSON depth and size, line length.
#include <gtest/gtest.h>

#include <sstream>

#include "host/bounded_input.h"

namespace {

// Depth counts the brackets open at once, so nested(2) is [[]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Gives the refusal's message, or an empty string when the text was accepted. Another exception
// type is not caught here and fails the test.
std::string refusal(const std::string& text, std::size_t max_bytes = jxhost::json_line_limit) {
    try {
        jxhost::parse_json_bounded(text, max_bytes);
    } catch (const jxhost::JsonInputError& e) {
        return e.what();
    }
    return "";
}

TEST(BoundedInput, JsonDepthAndSizeHaveTheirBoundsExactly) {
    EXPECT_EQ(refusal(nested(jxhost::json_depth_limit)), "");
    EXPECT_EQ(refusal(nested(jxhost::json_depth_limit + 1)), "nested deeper than 64 levels");
    // The enclosing object is a level too: 1 + 64 makes 65.
    EXPECT_EQ(refusal("{\"a\": " + nested(jxhost::json_depth_limit) + "}"), "nested deeper than 64 levels");
    EXPECT_EQ(refusal(std::string(200000, '[')), "nested deeper than 64 levels");
    EXPECT_EQ(refusal("[1, 2]", 6), "");
    // The trailing space is the seventh byte and counts, though JSON itself ignores it.
    EXPECT_EQ(refusal("[1, 2] ", 6), "larger than 6 bytes");
    // rfind at position 0 makes this a prefix check.
    EXPECT_EQ(refusal("[1,").rfind("not valid JSON: parse error at line 1, column 4: ", 0), 0u);
}

TEST(BoundedInput, LinesAreReadWholeOrRefused) {
    std::istringstream in("ab\n\nlast" + std::string("\n") + std::string(9, 'x') + "\nend");
    std::string line;
    using jxhost::LineRead;
    EXPECT_EQ(jxhost::read_line_bounded(in, line, 8), LineRead::line);
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(jxhost::read_line_bounded(in, line, 8), LineRead::line);
    EXPECT_EQ(line, "");
    EXPECT_EQ(jxhost::read_line_bounded(in, line, 8), LineRead::line);
    EXPECT_EQ(line, "last");
    EXPECT_EQ(jxhost::read_line_bounded(in, line, 8), LineRead::too_long);
    // A fresh stream, so nothing below depends on where the refused read left the first one.
    std::istringstream tail("exactly8\nno newline");
    // Eight characters pass a limit of 8, so the newline is not counted.
    EXPECT_EQ(jxhost::read_line_bounded(tail, line, 8), LineRead::line);
    EXPECT_EQ(line, "exactly8");
    EXPECT_EQ(jxhost::read_line_bounded(tail, line, 16), LineRead::line);
    EXPECT_EQ(line, "no newline");
    EXPECT_EQ(jxhost::read_line_bounded(tail, line, 16), LineRead::end);
}

}  // namespace
