#pragma once
// The quad of an atlas region at a pen position, shared by the atlases that
// hold regions baked at cook time.

#include "Foundation/Fonts/Types.h"

namespace foundation::fonts
{

// The region's atlas size over the oversampling is its screen size; no
// rounding and no half-texel inset. Writes nothing for an empty region.
bool RegionQuad(AtlasRegion const& region, float x, float y, core::u32 atlasWidth, core::u32 atlasHeight,
                float oversampleX, float oversampleY, GlyphQuad& quad);

} // namespace foundation::fonts
