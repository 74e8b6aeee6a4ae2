#pragma once
// Pictures baked into images at the pixel size they are shown at, so small
// SVG pictures draw as one textured quad instead of being tessellated each
// frame. The GUI hosting layer implements it.
#include "Foundation/Core/Math/Rectangle.h"

namespace foundation::image
{
class ImageData;
}

namespace foundation::vg::svg
{
class SVGDocument;
}

namespace foundation::gui
{

class IPictureBaker
{
public:
    struct Region
    {
        bool found = false;
        // The atlas page's image.
        image::ImageData const* image = nullptr;
        // The picture within the page, in page pixels.
        core::Rectangle rect;
    };

    virtual ~IPictureBaker() = default;

    // The picture at that pixel size once it is in the atlas (a white
    // silhouette when tinted), else not found.
    virtual Region AtlasRegion(vg::svg::SVGDocument const& document, core::u32 width, core::u32 height,
                               bool tinted) = 0;
    // The picture in an image of its own, or null while it is not ready.
    virtual image::ImageData const* Baked(vg::svg::SVGDocument const& document, core::u32 width,
                                          core::u32 height) = 0;
    // Changes whenever baked pictures move in their atlas.
    virtual core::u64 Generation() const = 0;
};

} // namespace foundation::gui
