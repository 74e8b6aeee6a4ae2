#pragma once
// Writing images to PNG, JPEG and BMP files.
#include "Foundation/Core/Text/String.h"
#include "Foundation/Image/Image.h"

namespace foundation::image::io
{

enum class ImageFileFormat : u32
{
    PNG = 0,
    JPEG = 1,
    BMP = 2,
};

// Unknown when the image is empty, its pixel format is not one of R8, RG8,
// RGB8 and RGBA8, or the writer fails. `quality` (1 to 100) is read only for JPEG.
core::ErrorCode SaveImage(Image const& image, core::BasicStringView<char8_t> path, ImageFileFormat format, int quality);

} // namespace foundation::image::io
