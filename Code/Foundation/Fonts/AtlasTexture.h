#pragma once
// The atlas image the font services hand out for coverage atlases: white
// texels with the coverage as alpha.

#include "Foundation/Core/Memory/Allocator.h"

namespace foundation::image
{
class OwnedImageData;
}

namespace foundation::fonts
{

class IFontAtlas;

class FontAtlasTexture
{
public:
    // Made with `allocator` and owned by the caller; null for a null or empty
    // atlas, or one with fewer pixel bytes than width x height.
    static image::OwnedImageData* ExpandR8ToRGBA8(IFontAtlas const* atlas, core::IAllocator& allocator);
};

} // namespace foundation::fonts
