/*
 * Walks the element tree depth first, folding each element's transform and opacity into the
 * context before it paints, and undoes both on the way out. A path gets its fill first, as a
 * gradient or one colour, and then its stroke, so the stroke lies on top. Text leaves the tree's
 * transform: its anchor point and size are worked out in target coordinates and drawn under an
 * identity transform. The context is the shared state, so a push needs its matching pop before the
 * method returns.
 */
#include "Foundation/Vg/Svg/Renderer.h"

#include "Foundation/Fonts/Interfaces.h"
#include "Foundation/Vg/Context.h"

#include <cmath>

namespace foundation::vg::svg
{

namespace
{

// Compares exactly, with no tolerance: a nearly identical matrix just costs one multiplication
// more.
bool RendererIsIdentity(Float4x4 const& m)
{
    Float4x4 const identity = Float4x4::Identity();
    for (int i = 0; i < 16; ++i)
        if (m.m[i] != identity.m[i])
            return false;
    return true;
}

} // namespace

void SVGRenderer::Render(VGContext& context, SVGDocument const& document, Rectangle target, Optional<Color> tint)
{
    if (document.elements.IsEmpty())
        return;
    // A document without a positive width or height keeps scale 1 on that axis, which avoids a
    // division by zero. A width of 50 drawn into a target 200 wide gives 4.
    float const sx = document.width > 0.0f ? target.width / document.width : 1.0f;
    float const sy = document.height > 0.0f ? target.height / document.height : 1.0f;
    context.PushState();
    context.Translate(target.x, target.y);
    context.Scale(sx, sy);
    for (SVGElement const& element : document.elements)
        RenderElement(context, element, tint, &document);
    context.PopState();
}

void SVGRenderer::RenderElement(VGContext& context, SVGElement const& element, Optional<Color> tint,
                                SVGDocument const* document)
{
    // Written as a negation so that NaN is skipped too. Returning here, before the push, keeps
    // pushes and pops balanced; the children are skipped as well.
    if (!(element.opacity > 0.0f))
        return;
    context.PushState();
    // Row vectors: the element's own transform applies first.
    if (!RendererIsIdentity(element.transform))
        context.SetTransform(element.transform * context.GetTransform());
    bool const faded = element.opacity < 1.0f;
    if (faded)
        context.PushOpacity(element.opacity);
    // A group without children fails this test and falls through to the path branch, where it
    // draws nothing unless it has a path.
    if (element.IsGroup())
    {
        for (SVGElement const& child : element.children)
            RenderElement(context, child, tint, document);
    }
    else if (element.type == SVGElementType::Text)
    {
        RenderText(context, element, tint);
    }
    else if (element.path)
    {
        Path const& path = *element.path;
        SVGGradient const* gradient = nullptr;
        if (document != nullptr && !tint && !element.fillGradientId.IsEmpty())
        {
            gradient = document->gradients.Find(element.fillGradientId);
            // A gradient without stops counts as not found, so the element's solid fill, if set,
            // is used instead.
            if (gradient != nullptr && gradient->stops.IsEmpty())
                gradient = nullptr;
        }
        if (gradient != nullptr)
            FillWithGradient(context, path, *gradient);
        else if (element.fill)
            context.FillPath(path, tint ? *tint : *element.fill, FillRule::EvenOdd, true);
        if (element.stroke && element.strokeWidth > 0.0f)
        {
            StrokeStyle style;
            style.width = element.strokeWidth;
            style.cap = element.lineCap;
            style.join = element.lineJoin;
            style.miterLimit = 4.0f;
            style.dashOffset = 0.0f;
            context.StrokePath(path, tint ? *tint : *element.stroke, style, {}, true);
        }
    }
    if (faded)
        context.PopOpacity();
    context.PopState();
}

void SVGRenderer::RenderText(VGContext& context, SVGElement const& element, Optional<Color> tint)
{
    fonts::IFontService* service = context.FontService();
    if (element.text.IsEmpty() || service == nullptr)
        return;
    Float4x4 const t = context.GetTransform();
    // With row vectors, m[4] and m[5] are where the y axis lands, so the root is the vertical
    // scale. A size of 16 under a vertical scale of 3 asks for a 48 pixel font.
    float const pixelSize = element.fontSize * std::sqrt(t.m[4] * t.m[4] + t.m[5] * t.m[5]);
    fonts::CachedFont* font = service->GetFont(pixelSize);
    if (font == nullptr)
        return;
    Color const color = tint ? *tint : (element.fill ? *element.fill : Color::Black);
    Float2 point{t.m[0] * element.textX + t.m[4] * element.textY + t.m[12],
                 t.m[1] * element.textX + t.m[5] * element.textY + t.m[13]};
    if (element.textAnchor != 0 && font->font != nullptr)
    {
        // The width needs no scaling, as the font already has its final pixel size. A width of 80
        // moves the point left by 40 for the middle and by 80 for the end.
        float const width = font->font->MeasureString(element.text.View());
        point.x -= element.textAnchor == 2 ? width : width * 0.5f;
    }
    context.PushState();
    // The point and the font size already contain the transform; leaving it set would apply it
    // twice.
    context.SetTransform(Float4x4::Identity());
    context.DrawText(element.text.View(), font, point, color);
    context.PopState();
}

void SVGRenderer::FillWithGradient(VGContext& context, Path const& path, SVGGradient const& gradient)
{
    Rectangle const b = path.GetBounds();
    auto const spread = static_cast<VGGradientSpread>(gradient.spread <= 2 ? gradient.spread : 0);
    if (gradient.radial)
    {
        Float2 centre{gradient.cx, gradient.cy};
        float radius = gradient.r;
        if (!gradient.userSpace)
        {
            // The centre is a fraction of the bounds and the radius a fraction of their diagonal
            // divided by the root of two. For bounds of 100 by 100 that length is 100, so r = 0.5
            // gives 50.
            centre = {b.x + gradient.cx * b.width, b.y + gradient.cy * b.height};
            radius = gradient.r * std::sqrt((b.width * b.width + b.height * b.height) / 2.0f);
        }
        VGRadialGradientFill fill(centre, radius);
        fill.spread = spread;
        fill.stops = gradient.stops;
        context.FillPath(path, fill, FillRule::EvenOdd, true);
        return;
    }
    Float2 start{gradient.x1, gradient.y1};
    Float2 end{gradient.x2, gradient.y2};
    if (!gradient.userSpace)
    {
        // With b.x = 10 and a width of 200, x1 = 0.25 becomes 60.
        start = {b.x + gradient.x1 * b.width, b.y + gradient.y1 * b.height};
        end = {b.x + gradient.x2 * b.width, b.y + gradient.y2 * b.height};
    }
    VGLinearGradientFill fill(start, end);
    fill.spread = spread;
    fill.stops = gradient.stops;
    context.FillPath(path, fill, FillRule::EvenOdd, true);
}

} // namespace foundation::vg::svg
