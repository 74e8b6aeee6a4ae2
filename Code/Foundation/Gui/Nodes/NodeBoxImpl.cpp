/*
 * Paints the box of a gui node into the vg context, bottom to top: outer shadows, backdrop blur,
 * background, layers, inset shadows, then the border image or else the border. DrawUnder decides
 * that order and hands the larger steps to the other draw methods. DrawSkin cuts a border image
 * into nine cells and passes them to DrawTiled, which draws from a baked picture, an image or a
 * vector document. The filter blur, blend mode and text effects are not painted here, but reported
 * or merged for the caller. PartStyle puts its set groups over a base box and goes through the
 * same DrawUnder.
 */
#include "Foundation/Gui/Nodes/DrawContext.h"
#include "Foundation/Gui/Nodes/NodeBox.h"
#include "Foundation/Gui/Nodes/PictureBaker.h"
#include "Foundation/Image/ImageData.h"
#include "Foundation/Vg/Path.h"
#include "Foundation/Vg/Context.h"
#include "Foundation/Vg/Svg/Renderer.h"
#include "Foundation/Vg/Tessellation.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

core::Color const kWhite(1.0f, 1.0f, 1.0f, 1.0f);
core::Color const kClear(0.0f, 0.0f, 0.0f, 0.0f);
vg::BorderColors const kClearBorders{kClear, kClear, kClear, kClear};

// The strict comparisons also turn away negative and NaN sizes. Code further down divides by
// widths and heights that have passed this test.
bool HasArea(Rect const& r)
{
    return r.width > 0.0f && r.height > 0.0f;
}

vg::Path RoundedRectPath(Rect const& rect, vg::CornerRadii const& radii)
{
    vg::PathBuilder builder;
    vg::ShapeBuilder::BuildRoundedRect(rect, radii, builder);
    return builder.ToPath();
}

// The source rectangle of a part of a tile: the tile maps onto src.
Rect SourceOf(Rect const& part, Rect const& tile, Rect const& src)
{
    // A linear map from tile to src, so the tile must have an area. With a tile at x 10 and 100
    // wide, a part at x 60 and 50 wide, and a src at x 0 and 20 wide, the result starts at 20 * 50
    // / 100 = 10 and is 10 wide.
    return Rect(src.x + src.width * (part.x - tile.x) / tile.width,
                src.y + src.height * (part.y - tile.y) / tile.height, src.width * part.width / tile.width,
                src.height * part.height / tile.height);
}

} // namespace

// Empty means that DrawUnder has nothing to paint. Text effects, filter blur and blend mode do not
// count, so a box with just those is empty. A border with a width counts even if its colours are
// transparent.
bool NodeBox::IsEmpty() const
{
    bool const noBorder = borderWidths.top == 0.0f && borderWidths.right == 0.0f && borderWidths.bottom == 0.0f &&
                          borderWidths.left == 0.0f;
    return !(background.a > 0.0f) && layers.Size() == 0 && noBorder && shadows.Size() == 0 &&
           !(backdropBlur > 0.0f) && !borderImage.HasPicture();
}

// The two effects that act on the finished drawing as a whole and that DrawUnder does not apply.
// Backdrop blur is not among them, as it has its own step.
bool NodeBox::NeedsLayer() const
{
    return blendMode != vg::VGBlendMode::Normal || filterBlur > 0.0f;
}

// A flagged effect replaces its whole group in base, and the others pass through unchanged. The
// flags are needed because a value of zero can be a deliberate override, such as an outline width
// of 0 that removes the base outline.
vg::TextEffects NodeBox::MergeTextEffects(vg::TextEffects base) const
{
    if ((textEffectFlags & TextEffectFlag::Shadow) != 0)
    {
        base.shadowOffset = shadowOffset;
        base.shadowBlur = shadowBlur;
        base.shadowColor = shadowColor;
    }
    if ((textEffectFlags & TextEffectFlag::Outline) != 0)
    {
        base.outlineWidth = outlineWidth;
        base.outlineColor = outlineColor;
    }
    if ((textEffectFlags & TextEffectFlag::Glow) != 0)
    {
        base.glowRadius = glowRadius;
        base.glowColor = glowColor;
    }
    return base;
}

vg::CornerRadii NodeBox::Grown(vg::CornerRadii const& radii, f32 delta)
{
    // A sharp corner stays sharp however far the box grows, and a shrinking radius stops at zero.
    // With delta 6 a radius of 4 becomes 10 and 0 stays 0; with delta -6 the radius of 4 becomes
    // 0.
    auto grow = [delta](f32 r) { return r > 0.0f && r + delta > 0.0f ? r + delta : 0.0f; };
    return {grow(radii.topLeft), grow(radii.topRight), grow(radii.bottomRight), grow(radii.bottomLeft)};
}

void NodeBox::DrawBackdrop(DrawContext& ctx, Rect const& rect) const
{
    // The conditions are checked here as well as in DrawUnder, since a caller that handles the
    // backdrop itself calls this directly. The blur is multiplied by the device scale, while the
    // rectangle and radii are passed unscaled.
    if (backdropBlur > 0.0f && HasArea(rect))
        ctx.VG().DrawBackdropBlur(rect, radii, backdropBlur * ctx.DeviceScale());
}

void NodeBox::DrawUnder(DrawContext& ctx, Rect const& rect, bool backdrop) const
{
    if (IsEmpty() || !HasArea(rect))
        return;
    vg::VGContext& vg = ctx.VG();
    vg::BorderWidths const& bw = borderWidths;
    bool const noWidth = bw.top == 0.0f && bw.right == 0.0f && bw.bottom == 0.0f && bw.left == 0.0f;
    if (noWidth && shadows.Size() == 0 && layers.Size() == 0 && !(backdropBlur > 0.0f) && !borderImage.HasPicture())
    {
        // Only a background (the box is not empty): the one call the steps
        // below come to, without walking them for each plain box.
        vg.DrawBox(rect, radii, background, vg::BorderWidths{}, kClearBorders);
        return;
    }
    float const x = rect.x;
    float const y = rect.y;
    float const w = rect.width;
    float const h = rect.height;

    bool hasInset = false;
    // Outer shadows lie beneath the rest of the box, so they go first. Inset ones have to cover
    // the background and the layers; here they are just noted and are drawn in a second pass.
    for (BoxShadow const& shadow : shadows)
    {
        if (shadow.inset)
        {
            hasInset = true;
            continue;
        }
        float const s = shadow.spread;
        if (!(shadow.blur > 0.0f) && shadow.offset.x == 0.0f && shadow.offset.y == 0.0f && s > 0.0f)
        {
            // A sharp unshifted shadow is a ring; a filled shadow would show
            // through translucent backgrounds.
            vg::StrokeStyle style;
            style.width = s;
            style.cap = vg::VGLineCap::Butt;
            style.join = vg::VGLineJoin::Round;
            style.miterLimit = 4.0f;
            // The path runs half a spread outside the box and the stroke is one spread wide, so
            // the ring starts exactly at the box edge. For a box 100 wide and a spread of 4 the
            // path is 104 wide and the stroke covers 0 to 4 outside the edge.
            vg.StrokePath(RoundedRectPath(Rect(x - s / 2.0f, y - s / 2.0f, w + s, h + s), Grown(radii, s / 2.0f)),
                          shadow.color, style, {}, true);
        }
        else
        {
            // The spread widens the rectangle on both sides, hence twice in the size. A negative
            // spread shrinks it, and Grown shrinks the radii along with it.
            vg.FillBoxShadow(Rect(x + shadow.offset.x - s, y + shadow.offset.y - s, w + 2.0f * s, h + 2.0f * s),
                             Grown(radii, s), shadow.blur, shadow.color, false);
        }
    }
    // Must come before the background and the layers, which are meant to lie on top of the blurred
    // area.
    if (backdrop && backdropBlur > 0.0f)
        DrawBackdrop(ctx, rect);

    vg::BorderColors const& bc = borderColors;
    bool const anyWidth = bw.top != 0.0f || bw.right != 0.0f || bw.bottom != 0.0f || bw.left != 0.0f;
    bool const anyColour = bc.top.a > 0.0f || bc.right.a > 0.0f || bc.bottom.a > 0.0f || bc.left.a > 0.0f;
    // A border image takes the place of the line border altogether. Width and colour are tested
    // over the four sides together, so this is a coarse test; DrawLinedBorder checks each side
    // again.
    bool const visibleBorder = !borderImage.HasPicture() && anyWidth && anyColour;
    bool allSolid = true;
    // Sides of zero width are looked at too, so a dashed style on a side that is not drawn still
    // leads to the slower path.
    for (BorderLine line : borderLines)
        allSolid = allSolid && line == BorderLine::Solid;
    // Background and border can share one call only when nothing belongs between them. Layers and
    // inset shadows do, and a side that is not solid needs its own stroke, so those cases go on to
    // the separate steps.
    if (allSolid && visibleBorder && background.a > 0.0f && layers.Size() == 0 && !hasInset)
    {
        vg.DrawBox(rect, radii, background, bw, bc);
        return;
    }
    if (background.a > 0.0f)
        vg.DrawBox(rect, radii, background, vg::BorderWidths{}, kClear);
    // Runs from the last layer to the first, so that the top-most is painted last. The index is
    // unsigned and is decremented inside the test, which ends the loop correctly for an empty
    // array too.
    for (core::usize i = layers.Size(); i-- > 0;)
        DrawLayer(ctx, layers[i], rect);
    for (BoxShadow const& shadow : shadows)
    {
        if (!shadow.inset)
            continue;
        float const s = shadow.spread;
        // For an inset shadow a positive spread moves the edges inwards, the reverse of the outer
        // case, so the signs of s are swapped in both the rectangle and the radii.
        vg.FillBoxShadow(Rect(x + shadow.offset.x + s, y + shadow.offset.y + s, w - 2.0f * s, h - 2.0f * s),
                         Grown(radii, -s), shadow.blur, shadow.color, true);
    }
    if (borderImage.HasPicture())
    {
        DrawSkin(ctx, rect);
        return;
    }
    if (!visibleBorder)
        return;
    // One dashed or dotted side sends the whole border through DrawLinedBorder, which draws the
    // solid sides as well.
    if (!allSolid)
        DrawLinedBorder(vg, rect);
    else
        vg.DrawBox(rect, radii, kClear, bw, bc);
}

// ---- Background layers ----

void NodeBox::DrawLayer(DrawContext& ctx, BoxLayer const& layer, Rect const& rect) const
{
    vg::VGContext& vg = ctx.VG();
    if (layer.image)
    {
        // A picture wins over a document if both are set. An image layer with neither draws
        // nothing and does not fall back to its gradient stops.
        if (layer.picture != nullptr)
            DrawImageLayer(vg, layer, rect, radii);
        else if (layer.document != nullptr)
            DrawSvgLayer(ctx, layer, rect);
        return;
    }
    // Cycles and the fill builders read the first and last stop without checking, so this test has
    // to come before them.
    if (layer.stops.Size() < 2)
        return;
    core::Float2 const c = rect.Center();
    vg::Path const path = RoundedRectPath(rect, radii);
    switch (layer.gradientKind)
    {
        case 0:
            vg.FillPath(path, LinearFill(layer, rect), vg::FillRule::EvenOdd, true);
            break;
        case 1:
            vg.FillPath(path, RadialFill(layer, rect), vg::FillRule::EvenOdd, true);
            break;
        case 2:
        {
            // The layer's angle counts from up, and a quarter turn is taken off for the conic
            // fill. The default of pi becomes pi / 2.
            vg::VGConicGradientFill fill(c, layer.angle - core::kPi / 2.0f);
            for (vg::GradientStop const& stop : layer.stops)
                fill.AddStop(stop.offset, stop.color);
            vg.FillPath(path, fill, vg::FillRule::EvenOdd, true);
            break;
        }
        default:
            break;
    }
}

namespace
{

// Needs at least one stop. The small threshold keeps LinearFill from dividing by a span of zero; a
// repeating gradient whose stops coincide is filled as a plain one.
bool Cycles(BoxLayer const& layer)
{
    float const first = layer.stops[0].offset;
    float const last = layer.stops[layer.stops.Size() - 1].offset;
    return layer.repeating && (last - first) > 0.0001f;
}

} // namespace

vg::VGLinearGradientFill NodeBox::LinearFill(BoxLayer const& layer, Rect const& rect)
{
    core::Float2 const c = rect.Center();
    float const s = std::sin(layer.angle);
    float const k = std::cos(layer.angle);
    // Half the box's extent along the gradient direction, so that offsets 0 and 1 fall on the
    // lines through the outermost corners. A 200 by 100 box with angle pi / 2 gives 100, running
    // from the left edge to the right one. The y terms have the opposite sign to x because y grows
    // downwards while angle 0 points up.
    float const half = (std::fabs(s) * rect.width + std::fabs(k) * rect.height) / 2.0f;
    core::Float2 const start(c.x - half * s, c.y + half * k);
    core::Float2 const end(c.x + half * s, c.y - half * k);
    if (!Cycles(layer))
    {
        vg::VGLinearGradientFill fill(start, end);
        for (vg::GradientStop const& stop : layer.stops)
            fill.AddStop(stop.offset, stop.color);
        return fill;
    }
    // One cycle spans the first to the last stop; the fill repeats it.
    float const first = layer.stops[0].offset;
    float const last = layer.stops[layer.stops.Size() - 1].offset;
    auto at = [&](float t) { return core::Float2(start.x + (end.x - start.x) * t, start.y + (end.y - start.y) * t); };
    // The line is shortened to one cycle and the offsets are stretched to 0..1 to match. With a
    // line from x 0 to 200 and stops from 0.2 to 0.4, the fill runs from 40 to 80 and a stop at
    // 0.3 becomes 0.5.
    vg::VGLinearGradientFill fill(at(first), at(last));
    for (vg::GradientStop const& stop : layer.stops)
        fill.AddStop((stop.offset - first) / (last - first), stop.color);
    fill.spread = vg::VGGradientSpread::Repeat;
    return fill;
}

vg::VGRadialGradientFill NodeBox::RadialFill(BoxLayer const& layer, Rect const& rect)
{
    bool const cycle = Cycles(layer);
    float const last = layer.stops[layer.stops.Size() - 1].offset;
    // Half the diagonal, so offset 1 reaches the corners: a 60 by 80 box gives 50. For a repeating
    // gradient one cycle goes from the centre to the last stop. If that is at 0.2 the radius
    // becomes 10, and a stop at 0.1 moves to 0.5.
    float radius = std::sqrt(rect.width * rect.width + rect.height * rect.height) / 2.0f;
    if (cycle)
        radius *= last;
    vg::VGRadialGradientFill fill(rect.Center(), radius);
    for (vg::GradientStop const& stop : layer.stops)
        fill.AddStop(cycle ? stop.offset / last : stop.offset, stop.color);
    if (cycle)
        fill.spread = vg::VGGradientSpread::Repeat;
    return fill;
}

namespace
{

// The placed tile of an image or picture layer of that natural size.
bool PlaceTile(BoxLayer const& layer, Rect const& rect, core::Float2 natural, Rect& tile)
{
    // The natural size must be positive, since it is divided by below. The resulting tile can
    // still be empty or reach beyond the box, so callers test its area and cut or clip it.
    float const w = rect.width;
    float const h = rect.height;
    core::Float2 size = natural;
    switch (layer.sizeMode)
    {
        case 0:
            tile = rect;
            return true;
        case 1:
            break;
        case 2:
        case 3:
        {
            float const kx = w / natural.x;
            float const ky = h / natural.y;
            // Cover takes the larger scale and contain the smaller. A 100 by 50 picture in a 200
            // by 200 box has scales 2 and 4, so it becomes 400 by 200 for cover and 200 by 100 for
            // contain.
            float const k = layer.sizeMode == 2 ? core::Max(kx, ky) : core::Min(kx, ky);
            size = core::Float2(natural.x * k, natural.y * k);
            break;
        }
        default:
        {
            // -1 marks an automatic length, and a length that resolves below zero is treated the
            // same way. With one length automatic the other sets the scale: a 100 by 50 picture
            // with a width of 50% in a box 200 wide becomes 100 by 50.
            float const tw = layer.widthAuto ? -1.0f : layer.width.Resolve(w);
            float const th = layer.heightAuto ? -1.0f : layer.height.Resolve(h);
            if (tw < 0.0f && th < 0.0f)
                size = natural;
            else if (th < 0.0f)
                size = core::Float2(tw, natural.y * tw / natural.x);
            else if (tw < 0.0f)
                size = core::Float2(natural.x * th / natural.y, th);
            else
                size = core::Float2(tw, th);
            break;
        }
    }
    tile = Rect(rect.x, rect.y, size.x, size.y);
    if (size.x > 0.0f && size.y > 0.0f)
    {
        // A percentage applies to the free space, not to the box. For a box of 200 and a tile of
        // 80, 50% gives 60, which centres it. For a tile of 400 the free space is -200 and 50%
        // gives -100, so both ends overhang equally.
        tile.x = rect.x + layer.x.px + layer.x.percent / 100.0f * (w - size.x);
        tile.y = rect.y + layer.y.px + layer.y.percent / 100.0f * (h - size.y);
    }
    return true;
}

} // namespace

void NodeBox::DrawImageLayer(vg::VGContext& vg, BoxLayer const& layer, Rect const& rect,
                             vg::CornerRadii const& radii)
{
    image::ImageData const* image = layer.picture;
    if (image == nullptr)
        return;
    bool const sourceGiven = layer.source.width > 0.0f && layer.source.height > 0.0f;
    // The natural size is that of the chosen source rectangle, so cover, contain and automatic
    // lengths keep the proportions of the piece that is shown.
    core::Float2 const natural = sourceGiven ? core::Float2(layer.source.width, layer.source.height)
                                             : core::Float2(static_cast<float>(image->Width()),
                                                            static_cast<float>(image->Height()));
    if (!(natural.x > 0.0f) || !(natural.y > 0.0f) || !HasArea(rect))
        return;
    Rect tile;
    PlaceTile(layer, rect, natural, tile);
    if (!HasArea(tile))
        return;
    // The overhang is cut off by shrinking the part and its source together, which needs no clip.
    // The tile is drawn once and not repeated.
    Rect const part = Rect::Intersect(tile, rect);
    if (!HasArea(part))
        return;
    Rect const origin = sourceGiven ? layer.source : Rect(0.0f, 0.0f, natural.x, natural.y);
    Rect const source = SourceOf(part, tile, origin);
    bool const rounded = radii.topLeft > 0.0f || radii.topRight > 0.0f || radii.bottomRight > 0.0f ||
                         radii.bottomLeft > 0.0f;
    if (rounded)
        vg.DrawImageRounded(image, part, source, radii, kWhite);
    else
        vg.DrawImage(image, part, source, kWhite);
}

void NodeBox::DrawSvgLayer(DrawContext& ctx, BoxLayer const& layer, Rect const& rect)
{
    vg::svg::SVGDocument const* document = layer.document;
    if (document == nullptr || !HasArea(rect))
        return;
    // A document without a width or height takes that measure from the box, which keeps the
    // divisions in PlaceTile valid.
    core::Float2 const natural(document->width > 0.0f ? document->width : rect.width,
                               document->height > 0.0f ? document->height : rect.height);
    Rect tile;
    PlaceTile(layer, rect, natural, tile);
    if (!HasArea(tile))
        return;
    vg::VGContext& vg = ctx.VG();
    // The document is rendered whole, so a tile that reaches outside the box, as cover can, needs
    // a clip. A tile within the box is rendered without one.
    bool const inside = tile.x >= rect.x && tile.y >= rect.y && tile.x + tile.width <= rect.x + rect.width &&
                        tile.y + tile.height <= rect.y + rect.height;
    if (inside)
    {
        vg::svg::SVGRenderer::Render(vg, *document, tile, {});
        return;
    }
    vg.PushClipRect(rect);
    vg::svg::SVGRenderer::Render(vg, *document, tile, {});
    vg.PopClip();
}

// ---- Border image ----

TileRun TilesAlong(f32 cell, f32 tile, BorderImageRepeat repeat)
{
    // A tile of half a unit or less also becomes one stretched tile. This avoids a division by
    // zero and an enormous tile count.
    if (repeat == BorderImageRepeat::Stretch || tile <= 0.5f)
        return {1, cell, 0.0f};
    if (repeat == BorderImageRepeat::Round)
    {
        // Picks the nearest whole number of tiles, at least one, and resizes them to fit: a cell
        // of 100 with a tile of 30 gives 3 tiles of 33.3.
        u32 const n = static_cast<u32>(core::Max(1.0f, std::round(cell / tile)));
        return {n, cell / static_cast<f32>(n), 0.0f};
    }
    // Two tiles more than fit whole, centred, so that both ends are covered. A cell of 100 with a
    // tile of 30 gives 5 tiles from offset -25, spanning -25 to 125; DrawTiled cuts off what lies
    // outside.
    u32 const n = static_cast<u32>(std::floor(cell / tile)) + 2;
    return {n, tile, (cell - static_cast<f32>(n) * tile) / 2.0f};
}

void NodeBox::DrawTiled(DrawContext& ctx, Rect const& dest, Rect const& src, BorderImageRepeat repeatX,
                        BorderImageRepeat repeatY, f32 tileWidth, f32 tileHeight,
                        image::ImageData const* baked) const
{
    TileRun const across = TilesAlong(dest.width, tileWidth, repeatX);
    TileRun const down = TilesAlong(dest.height, tileHeight, repeatY);
    vg::VGContext& vg = ctx.VG();
    for (u32 j = 0; j < down.count; ++j)
    {
        for (u32 i = 0; i < across.count; ++i)
        {
            Rect const tile(dest.x + across.offset + static_cast<f32>(i) * across.length,
                            dest.y + down.offset + static_cast<f32>(j) * down.length, across.length, down.length);
            Rect const part = Rect::Intersect(tile, dest);
            if (!HasArea(part))
                continue;
            // Taken from the cut part and the uncut tile, so a tile at the edge shows a cropped
            // picture and not a squeezed one. src must be in the units of what is drawn: pixels of
            // baked if it is set, else those of the border image.
            Rect const source = SourceOf(part, tile, src);
            if (baked != nullptr)
                vg.DrawImagePremultiplied(baked, part, source, 1.0f);
            else if (borderImage.image != nullptr)
                vg.DrawImage(borderImage.image, part, source, kWhite);
            else
                DrawSvgPart(ctx, part, source);
        }
    }
}

void NodeBox::DrawSvgPart(DrawContext& ctx, Rect const& part, Rect const& source) const
{
    vg::svg::SVGDocument const* document = borderImage.document;
    if (document == nullptr || !HasArea(part) || !HasArea(source))
        return;
    // The whole document, scaled so that the source lands on the part.
    float const kx = part.width / source.width;
    float const ky = part.height / source.height;
    // With a part at x 50 and 20 wide, and a source at x 10 and 10 wide, the scale is 2 and the
    // document starts at 50 - 10 * 2 = 30. The source's left edge then falls on 30 + 20 = 50.
    Rect const target(part.x - source.x * kx, part.y - source.y * ky, document->width * kx, document->height * ky);
    vg::VGContext& vg = ctx.VG();
    // Needed because the whole document is rendered for each part; without the clip its other
    // regions would paint over the neighbouring cells.
    vg.PushClipRect(part);
    vg::svg::SVGRenderer::Render(vg, *document, target, {});
    vg.PopClip();
}

// Asks the baker for a bitmap of the border document, large enough for the size at which it is
// shown. On null, DrawSkin carries on with the document itself, rendered anew for each tile.
image::ImageData const* NodeBox::BakedSkin(DrawContext& ctx, f32 const (&widths)[4], f32 const (&slices)[4]) const
{
    vg::svg::SVGDocument const* document = borderImage.document;
    IPictureBaker* baker = ctx.PictureBaker();
    if (baker == nullptr || document == nullptr || !(document->width > 0.0f) || !(document->height > 0.0f))
        return nullptr;
    float k = 0.0f;
    for (u32 i = 0; i < 4; ++i)
    {
        // The largest enlargement any slice undergoes decides the resolution. A slice of 10 shown
        // 20 wide gives 2, so a document 64 wide at a device scale of 1.5 is baked 192 pixels
        // wide. If no slice gives a scale, 1 is used.
        if (slices[i] > 0.0f)
            k = core::Max(k, widths[i] / slices[i]);
    }
    if (k == 0.0f)
        k = 1.0f;
    float const scale = ctx.DeviceScale();
    float const pw = std::ceil(document->width * scale * k);
    float const ph = std::ceil(document->height * scale * k);
    // Sizes beyond 2048 on either axis are not baked. The negated comparisons also reject NaN
    // before the casts to integers.
    if (!(pw >= 1.0f) || !(ph >= 1.0f) || pw > 2048.0f || ph > 2048.0f)
        return nullptr;
    return baker->Baked(*document, static_cast<u32>(pw), static_cast<u32>(ph));
}

void NodeBox::DrawSkin(DrawContext& ctx, Rect const& rect) const
{
    BorderImage const& bi = borderImage;
    Rect src = bi.source;
    // A source without an area stands for the whole picture. The check is repeated afterwards
    // because the picture itself may have no size.
    if (!HasArea(src))
    {
        if (bi.image != nullptr)
            src = Rect(0.0f, 0.0f, static_cast<f32>(bi.image->Width()), static_cast<f32>(bi.image->Height()));
        else if (bi.document != nullptr)
            src = Rect(0.0f, 0.0f, bi.document->width, bi.document->height);
    }
    if (!HasArea(src) || !HasArea(rect))
        return;

    // Top, right, bottom, left.
    f32 const sideWidths[4] = {borderWidths.top, borderWidths.right, borderWidths.bottom, borderWidths.left};
    f32 widths[4];
    for (u32 i = 0; i < 4; ++i)
        widths[i] = bi.widths[i] < 0.0f ? sideWidths[i] : bi.widths[i];
    float fy = 1.0f;
    float fx = 1.0f;
    if (widths[0] + widths[2] > rect.height)
        fy = rect.height / (widths[0] + widths[2]);
    if (widths[3] + widths[1] > rect.width)
        fx = rect.width / (widths[3] + widths[1]);
    // When opposite widths do not fit the box, one factor shrinks the four of them, keeping their
    // proportions. Top and bottom of 20 in a height of 30 give 0.75, so both become 15 and left
    // and right shrink by the same factor.
    float const f = core::Min(fx, fy);
    if (f < 1.0f)
    {
        for (f32& width : widths)
            width *= f;
    }
    // Keeps a single slice from reaching past the source. Two opposite slices can still overlap;
    // the middle cells then have no area and are skipped in the loop.
    f32 slices[4] = {core::Min(bi.slices[0], src.height), core::Min(bi.slices[1], src.width),
                     core::Min(bi.slices[2], src.height), core::Min(bi.slices[3], src.width)};

    image::ImageData const* baked = nullptr;
    if (bi.image == nullptr)
    {
        baked = BakedSkin(ctx, widths, slices);
        if (baked != nullptr)
        {
            // The slices go from document units to pixels of the baked picture, using its actual
            // size. A slice of 10 in a document 64 wide, baked 192 wide, becomes 30. BakedSkin has
            // already ruled out a document size of zero.
            float const bx = static_cast<f32>(baked->Width());
            float const by = static_cast<f32>(baked->Height());
            float const sx = bx / bi.document->width;
            float const sy = by / bi.document->height;
            slices[0] *= sy;
            slices[2] *= sy;
            slices[1] *= sx;
            slices[3] *= sx;
            src = Rect(0.0f, 0.0f, bx, by);
        }
    }

    float const top = widths[0];
    float const right = widths[1];
    float const bottom = widths[2];
    float const left = widths[3];
    // Four grid lines per axis bound three cells, in the box and in the source alike. Cell col
    // lies between lines col and col + 1, so the two grids must keep the same order.
    float const dx[4] = {rect.x, rect.x + left, rect.x + rect.width - right, rect.x + rect.width};
    float const dy[4] = {rect.y, rect.y + top, rect.y + rect.height - bottom, rect.y + rect.height};
    float const sx[4] = {src.x, src.x + slices[3], src.x + src.width - slices[1], src.x + src.width};
    float const sy[4] = {src.y, src.y + slices[0], src.y + src.height - slices[2], src.y + src.height};
    // The centre cell has no border thickness to scale by, so it borrows the scale of the top side
    // for its tile width and of the left side for its height. Without that border the scale is 1,
    // and the lower limit of 1 prevents division by zero.
    float const scaleTop = top > 0.0f ? top / core::Max(1.0f, slices[0]) : 1.0f;
    float const scaleLeft = left > 0.0f ? left / core::Max(1.0f, slices[3]) : 1.0f;
    float const srcMidW = sx[2] - sx[1];
    float const srcMidH = sy[2] - sy[1];
    for (u32 row = 0; row < 3; ++row)
    {
        for (u32 col = 0; col < 3; ++col)
        {
            Rect const dest(dx[col], dy[row], dx[col + 1] - dx[col], dy[row + 1] - dy[row]);
            Rect const source(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]);
            if (!HasArea(dest) || !HasArea(source))
                continue;
            // Corners are stretched to their cell whatever the repeat modes say.
            if (row != 1 && col != 1)
            {
                DrawTiled(ctx, dest, source, BorderImageRepeat::Stretch, BorderImageRepeat::Stretch, dest.width,
                          dest.height, baked);
            }
            else if (row != 1)
            {
                // The tile fills the thickness of the edge and keeps the source's proportions
                // along it. A middle piece 40 wide and 10 high, on an edge 20 high, gives tiles 80
                // wide. The left and right edges do the same with the axes swapped.
                DrawTiled(ctx, dest, source, bi.repeatX, BorderImageRepeat::Stretch,
                          srcMidW * dest.height / source.height, dest.height, baked);
            }
            else if (col != 1)
            {
                DrawTiled(ctx, dest, source, BorderImageRepeat::Stretch, bi.repeatY, dest.width,
                          srcMidH * dest.width / source.width, baked);
            }
            else if (bi.fill)
            {
                DrawTiled(ctx, dest, source, bi.repeatX, bi.repeatY, srcMidW * scaleTop, srcMidH * scaleLeft, baked);
            }
        }
    }
}

// ---- Dashed and dotted borders ----

bool BorderDashesFor(BorderLine line, f32 width, f32 length, BorderDashes& out)
{
    BorderDashes pattern;
    switch (line)
    {
        case BorderLine::Dashed:
            pattern.dash = 3.0f * width;
            pattern.gap = 2.0f * width;
            break;
        case BorderLine::Dotted:
            // From a width of 3 a dot is a dash of no length with round caps, so its diameter is
            // the line width. Thinner lines use square dots.
            if (width >= 3.0f)
            {
                pattern.dash = 0.0f;
                pattern.gap = 2.0f * width;
                pattern.roundCaps = true;
            }
            else
            {
                pattern.dash = width;
                pattern.gap = width;
            }
            break;
        default:
            return false;
    }
    // A side holds n dashes and n - 1 gaps, so it starts and ends with a dash. Dashed with width 2
    // and length 100 has dash 6 and gap 4: 104 / 10 rounds to 10 dashes, and the gap is adjusted
    // to 40 / 9 = 4.44.
    float const n = std::round((length + pattern.gap) / (pattern.dash + pattern.gap));
    // Too short for two dashes: the side draws solid and out keeps its old value.
    if (!(n >= 2.0f) || !(pattern.dash < length))
        return false;
    // The lower limits keep both lengths above zero, also for round dots, whose dash is 0 up to
    // here.
    pattern.gap = core::Max((length - n * pattern.dash) / (n - 1.0f), 0.001f);
    pattern.dash = core::Max(pattern.dash, 0.001f);
    out = pattern;
    return true;
}

// Strokes each side along its centre line, with half of the rounded corner at either end, and
// clips it to a wedge so that neighbours meet in a mitre.
void NodeBox::DrawLinedBorder(vg::VGContext& vg, Rect const& rect) const
{
    float const x = rect.x;
    float const y = rect.y;
    float const w = rect.width;
    float const h = rect.height;
    // Top, right, bottom, left; corners top-left, top-right, bottom-right,
    // bottom-left, each the start corner of the side of the same number.
    f32 const side[4] = {borderWidths.top, borderWidths.right, borderWidths.bottom, borderWidths.left};
    core::Color const colour[4] = {borderColors.top, borderColors.right, borderColors.bottom, borderColors.left};
    f32 const radius[4] = {radii.topLeft, radii.topRight, radii.bottomRight, radii.bottomLeft};

    float mitre = 0.0f;
    float thinnest = 1e9f;
    for (u32 i = 0; i < 4; ++i)
    {
        mitre = core::Max(mitre, radius[i] + side[i]);
        if (side[i] > 0.0f)
            thinnest = core::Min(thinnest, core::Max(side[i], 0.5f));
    }
    // Sets how deep the wedges reach. At 1 their inner points are the inner corners of the border;
    // larger values move them on along the same diagonals, past the curve of the corners. With
    // radius 8 and sides of 2 it is 10 / 2 = 5, so the wedge is 10 deep. The upper limit keeps the
    // thinnest side's depth within half the smaller box dimension.
    float const k = core::Min(core::Max(mitre / thinnest, 1.0f), core::Min(w, h) / 2.0f / thinnest);
    core::Float2 const outer[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    core::Float2 const inner[4] = {{x + side[3] * k, y + side[0] * k},
                                   {x + w - side[1] * k, y + side[0] * k},
                                   {x + w - side[1] * k, y + h - side[2] * k},
                                   {x + side[3] * k, y + h - side[2] * k}};
    // Along each side and towards the inside.
    core::Float2 const along[4] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
    core::Float2 const inward[4] = {{0.0f, 1.0f}, {-1.0f, 0.0f}, {0.0f, -1.0f}, {1.0f, 0.0f}};
    float const sideLength[4] = {w, h, w, h};
    float const diagonal = std::sqrt(0.5f);

    for (u32 i = 0; i < 4; ++i)
    {
        float const width = side[i];
        if (!(width > 0.0f) || !(colour[i].a > 0.0f))
            continue;
        u32 const next = (i + 1) % 4;
        core::Float2 const u = along[i];
        core::Float2 const n = inward[i];
        float const half = width / 2.0f;
        float const r0Outer = radius[i];
        float const r1Outer = radius[next];
        // Radius of the centre line. If half the width uses up the corner radius, there is no arc
        // and the line runs straight to the box corner.
        float const r0 = r0Outer - half;
        float const r1 = r1Outer - half;
        core::Float2 const p0 = outer[i];
        core::Float2 const p1 = outer[next];
        auto point = [](core::Float2 base, core::Float2 a, float sa, core::Float2 b, float sb)
        { return core::Float2(base.x + a.x * sa + b.x * sb, base.y + a.y * sa + b.y * sb); };

        vg::PathBuilder line;
        float length = sideLength[i];
        if (r0 > 0.0f)
        {
            core::Float2 const centre = point(p0, u, r0Outer, n, r0Outer);
            // Starts halfway round the corner, at 45 degrees, where the previous side ends. The
            // arc leads to the point where the straight stretch begins.
            line.MoveTo(point(centre, u, -r0 * diagonal, n, -r0 * diagonal));
            line.ArcTo(r0, r0, 0.0f, false, true, point(p0, u, r0Outer, n, half));
            // An eighth of a circle replaces the straight stretch of one corner radius. With
            // radius 10 and width 4 the arc has radius 8, so the length changes by 6.28 - 10 =
            // -3.72. The dashes are fitted to this true path length.
            length += core::kPi / 4.0f * r0 - r0Outer;
        }
        else
        {
            line.MoveTo(point(p0, u, 0.0f, n, half));
        }
        if (r1 > 0.0f)
        {
            line.LineTo(point(p1, u, -r1Outer, n, half));
            core::Float2 const centre = point(p1, u, -r1Outer, n, r1Outer);
            line.ArcTo(r1, r1, 0.0f, false, true, point(centre, u, r1 * diagonal, n, -r1 * diagonal));
            length += core::kPi / 4.0f * r1 - r1Outer;
        }
        else
        {
            line.LineTo(point(p1, u, 0.0f, n, half));
        }

        BorderDashes dashes;
        bool const dashed = BorderDashesFor(borderLines[i], width, length, dashes);
        float const pattern[2] = {dashes.dash, dashes.gap};

        vg::PathBuilder clip;
        clip.MoveTo(outer[i]);
        clip.LineTo(outer[next]);
        clip.LineTo(inner[next]);
        clip.LineTo(inner[i]);
        clip.Close();
        // Adjacent strokes overlap at the corners, and the clip gives each side its own share. It
        // is popped at the end of the same pass, and nothing between may leave the loop early.
        vg.PushClipPath(clip.ToPath());
        vg::StrokeStyle style;
        style.width = width;
        // The limit of 3 must match the one in BorderDashesFor, since the dots there have almost
        // no length and are visible through their round caps.
        style.cap = borderLines[i] == BorderLine::Dotted && width >= 3.0f ? vg::VGLineCap::Round : vg::VGLineCap::Butt;
        style.join = vg::VGLineJoin::Miter;
        style.miterLimit = 4.0f;
        vg.StrokePath(line.ToPath(), colour[i], style,
                      dashed ? core::Span<float const>(pattern, 2) : core::Span<float const>(), true);
        vg.PopClipPath();
    }
}

// ---- Part styles ----

NodeBox PartStyle::Over(NodeBox base) const
{
    // Colour and layers change together: a part that sets a plain colour also removes the layers
    // of the base, which would otherwise cover it.
    if (backgroundSet)
    {
        base.background = box.background;
        base.layers = box.layers;
    }
    // A full border replaces widths and colours, while a colour alone recolours the base's border
    // and keeps its widths.
    if (borderSet)
    {
        base.borderWidths = box.borderWidths;
        base.borderColors = box.borderColors;
    }
    else if (borderColorSet)
    {
        base.borderColors = box.borderColors;
    }
    if (radiusSet)
        base.radii = box.radii;
    if (shadowSet)
        base.shadows = box.shadows;
    return base;
}

void PartStyle::Draw(DrawContext& ctx, Rect const& rect, NodeBox const& base) const
{
    if (!(opacity > 0.0f))
        return;
    // Opacity is pushed only when it has an effect. The pop below tests the same flag, so the two
    // stay paired.
    bool const fade = opacity < 1.0f;
    if (fade)
        ctx.PushOpacity(opacity);
    // A part that sets nothing of the box draws the base as it is, uncopied:
    // a slider draws three parts a frame.
    if (backgroundSet || borderSet || borderColorSet || radiusSet || shadowSet)
        Over(base).DrawUnder(ctx, rect, false);
    else
        base.DrawUnder(ctx, rect, false);
    if (fade)
        ctx.PopOpacity();
}

} // namespace foundation::gui
