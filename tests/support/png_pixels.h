// The pixels of a PNG picture (8-bit RGB or RGBA, not interlaced: what a
// browser's screenshot is), for tests that look at what was drawn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row after row
};

// The pixels of bytes; none when they are no such PNG, or not whole.
std::optional<PngPixels> read_png_pixels(const std::string& bytes);
