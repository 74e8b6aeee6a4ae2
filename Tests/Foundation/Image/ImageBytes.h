#pragma once
// An image's pixel bytes as a vector, for comparing whole images.
#include "Foundation/Image/Image.h"

#include <vector>

namespace foundation::image::testing
{

inline std::vector<core::u8> BytesOf(Image const& image)
{
    return std::vector<core::u8>(image.PixelData().begin(), image.PixelData().end());
}

} // namespace foundation::image::testing
