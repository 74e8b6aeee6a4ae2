#include "Foundation/Fonts/RegionQuads.h"

namespace foundation::fonts
{

bool RegionQuad(AtlasRegion const& region, float x, float y, core::u32 atlasWidth, core::u32 atlasHeight,
                float oversampleX, float oversampleY, GlyphQuad& quad)
{
    if (region.IsEmpty())
        return false;
    float const inverseWidth = 1.0f / static_cast<float>(atlasWidth);
    float const inverseHeight = 1.0f / static_cast<float>(atlasHeight);
    quad.x0 = x + region.offsetX;
    quad.y0 = y + region.offsetY;
    quad.x1 = quad.x0 + static_cast<float>(region.width) / oversampleX;
    quad.y1 = quad.y0 + static_cast<float>(region.height) / oversampleY;
    quad.s0 = static_cast<float>(region.x) * inverseWidth;
    quad.t0 = static_cast<float>(region.y) * inverseHeight;
    quad.s1 = static_cast<float>(region.x + region.width) * inverseWidth;
    quad.t1 = static_cast<float>(region.y + region.height) * inverseHeight;
    return true;
}

} // namespace foundation::fonts
