#pragma once
// Reads a PNG file back with stb_image, so that tests check what a viewer
// would see rather than what the writer was handed. The decoder is compiled
// static into each file that includes this header.
#include <string>
#include <vector>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace foundation::testing
{

struct DecodedPng
{
    bool loaded = false;
    int width = 0;
    int height = 0;
    // As stored in the file: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA.
    int channels = 0;
    bool sixteenBit = false;
    // width x height x channels bytes, rows top to bottom.
    std::vector<unsigned char> pixels;
};

inline DecodedPng DecodePng(std::string const& path)
{
    DecodedPng png;
    unsigned char* pixels = stbi_load(path.c_str(), &png.width, &png.height, &png.channels, 0);
    if (pixels == nullptr)
        return png;
    png.loaded = true;
    png.sixteenBit = stbi_is_16_bit(path.c_str()) != 0;
    png.pixels.assign(pixels, pixels + std::size_t(png.width) * std::size_t(png.height) * std::size_t(png.channels));
    stbi_image_free(pixels);
    return png;
}

} // namespace foundation::testing
