/*
 * Stores the size and takes over the pixel buffer of a distance-field atlas without copying it.
 */
#include "Foundation/Fonts/DistanceField/DistanceFieldFontAtlas.h"

namespace foundation::fonts
{

void DistanceFieldFontAtlas::SetPixels(core::u32 width, core::u32 height, core::Array<core::u8>&& pixels)
{
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

} // namespace foundation::fonts
