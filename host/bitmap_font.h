// A built-in 5x7 pixel font for the gallery's labels, so no font file is needed.
//
//     jxhost::draw_text(sheet, "JX_Brick2Shader", 10, 300, 2, {255, 255, 255});
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "host/png_io.h"

namespace jxhost {

inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;
inline constexpr int glyph_advance = 6;  // one blank column between letters

// Width in pixels of `text` at an integer scale (no trailing blank column).
int text_width(const std::string& text, int scale);

// Draws printable ASCII into an 8-bit RGB picture with its top-left corner at (x, y);
// other characters show as '?'. Pixels outside the picture are skipped.
void draw_text(Picture& picture, const std::string& text, int x, int y, int scale,
               std::array<std::uint16_t, 3> color);

}  // namespace jxhost
