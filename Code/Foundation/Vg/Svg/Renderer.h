#pragma once
// Draws a loaded SVG document into a rectangle of a vector context: the tree
// is walked with each element's transform and opacity, prebuilt paths are
// filled and stroked, text is drawn upright with the context's fonts. An
// optional tint replaces every colour and gradient.
#include "Foundation/Vg/Svg/Types.h"

namespace foundation::vg
{
class VGContext;
}

namespace foundation::vg::svg
{

class SVGRenderer
{
public:
    // Stretches the document's size over the target; nothing is kept.
    static void Render(VGContext& context, SVGDocument const& document, Rectangle target, Optional<Color> tint);
    // The document (may be null) only resolves gradients.
    static void RenderElement(VGContext& context, SVGElement const& element, Optional<Color> tint,
                              SVGDocument const* document);
    static void RenderText(VGContext& context, SVGElement const& element, Optional<Color> tint);
    static void FillWithGradient(VGContext& context, Path const& path, SVGGradient const& gradient);
};

} // namespace foundation::vg::svg
