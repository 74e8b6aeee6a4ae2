/*
 * Reduces the fit mode and rotation to one Placement, the covered rectangle of the local frame and
 * the shown rectangle of the content, and derives the mappings from that pair. A window point
 * passes through ToLocal, becomes a fraction of dst and is laid out over src; FromContent runs the
 * same path backwards and ends in FromLocal. Nothing is cached, so a field changed between two
 * calls takes effect in the next one.
 */
#include "Foundation/Core/Math/ContentFit.h"

namespace foundation::core
{

namespace
{

Float2 Size(Rectangle const& r)
{
    return {r.width, r.height};
}

float DivideOrZero(float numerator, float divisor)
{
    return divisor == 0.0f ? 0.0f : numerator / divisor;
}

} // namespace

ContentFit::Placement ContentFit::Compute() const
{
    // Rotated content is fitted to the turned area: a 1920x1080 target under Rotate90 is 1080x1920
    // here.
    Float2 const local = LocalSize();
    Float2 const content = contentSize;
    Placement stretch{{0.0f, 0.0f, local.x, local.y}, {0.0f, 0.0f, content.x, content.y}};
    if (local.x <= 0.0f || local.y <= 0.0f || content.x <= 0.0f || content.y <= 0.0f)
    {
        return stretch;
    }
    float const sx = local.x / content.x;
    float const sy = local.y / content.y;
    switch (mode)
    {
    case FitMode::Letterbox:
    case FitMode::IntegerScale:
    {
        // The smaller ratio lets both axes fit. Content 320x200 in 1920x1080 has ratios 6 and 5.4:
        // Letterbox shows 1728x1080 with bars 96 wide at the sides, IntegerScale cuts to 5 and
        // shows 1600x1000 at (160, 40).
        float k = Min(sx, sy);
        if (mode == FitMode::IntegerScale)
        {
            // Content larger than the target stays at scale 1, centred and overflowing.
            k = __builtin_truncf(k);
            if (k < 1.0f)
            {
                k = 1.0f;
            }
        }
        Float2 const shown = content * k;
        Float2 const offset = (local - shown) * 0.5f;
        return {{offset.x, offset.y, shown.x, shown.y}, stretch.src};
    }
    case FitMode::Crop:
    {
        // The larger ratio fills both axes, and the excess is cut from src while dst stays whole.
        // Content 400x300 in 1600x900 has ratios 4 and 3, so 400x225 is visible, starting at (0,
        // 37.5).
        float const k = Max(sx, sy);
        Float2 const visible = local / k;
        Float2 const offset = (content - visible) * 0.5f;
        return {stretch.dst, {offset.x, offset.y, visible.x, visible.y}};
    }
    case FitMode::Stretch:
    default:
        return stretch;
    }
}

Rectangle ContentFit::DstRect() const
{
    Rectangle const dst = Compute().dst;
    // A turn changes which corner is top-left, so two opposite corners are mapped and sorted per
    // axis. Unsorted, Rotate90 would give a negative width.
    Float2 const a = FromLocal(dst.Min());
    Float2 const b = FromLocal(dst.Max());
    float const left = Min(a.x, b.x);
    float const top = Min(a.y, b.y);
    return {left, top, Max(a.x, b.x) - left, Max(a.y, b.y) - top};
}

Rectangle ContentFit::SrcRect() const
{
    Float2 const local = LocalSize();
    bool const positive = local.x > 0.0f && local.y > 0.0f && contentSize.x > 0.0f && contentSize.y > 0.0f;
    if (mode == FitMode::Crop && positive)
    {
        return Compute().src;
    }
    return {0.0f, 0.0f, contentSize.x, contentSize.y};
}

Float2 ContentFit::Scale() const
{
    // Shown content over covered area: CS / L for Stretch, 1 / k for the others.
    Placement const placement = Compute();
    return {DivideOrZero(placement.src.width, placement.dst.width),
            DivideOrZero(placement.src.height, placement.dst.height)};
}

// Under Rotate90 the target's top-right corner, q = (w, 0), becomes local (0, 0).
Float2 ContentFit::ToLocal(Float2 p) const
{
    Float2 const q = p - origin;
    float const w = targetSize.x;
    float const h = targetSize.y;
    switch (rotation)
    {
    case ContentRotation::Rotate90:
        return {q.y, w - q.x};
    case ContentRotation::Rotate180:
        return {w - q.x, h - q.y};
    case ContentRotation::Rotate270:
        return {h - q.y, q.x};
    case ContentRotation::Rotate0:
    default:
        return q;
    }
}

// Undoes ToLocal case by case, so a change in one needs its counterpart in the other. Both use the
// unrotated w and h.
Float2 ContentFit::FromLocal(Float2 l) const
{
    float const w = targetSize.x;
    float const h = targetSize.y;
    switch (rotation)
    {
    case ContentRotation::Rotate90:
        return origin + Float2{w - l.y, l.x};
    case ContentRotation::Rotate180:
        return origin + Float2{w - l.x, h - l.y};
    case ContentRotation::Rotate270:
        return origin + Float2{l.y, h - l.x};
    case ContentRotation::Rotate0:
    default:
        return origin + l;
    }
}

// The turns of ToLocal without origin, w and h, since a movement has no position. Under Rotate90 a
// move of (10, 0) becomes (0, -10).
Float2 ContentFit::TurnBack(Float2 v) const
{
    switch (rotation)
    {
    case ContentRotation::Rotate90:
        return {v.y, -v.x};
    case ContentRotation::Rotate180:
        return {-v.x, -v.y};
    case ContentRotation::Rotate270:
        return {-v.y, v.x};
    case ContentRotation::Rotate0:
    default:
        return v;
    }
}

bool ContentFit::ToContent(Float2 p, Float2& out) const
{
    Placement const placement = Compute();
    // Has to precede LocalToContent, which divides by the dst size.
    if (placement.dst.width <= 0.0f || placement.dst.height <= 0.0f)
    {
        return false;
    }
    Float2 const local = ToLocal(p);
    if (!placement.dst.Contains(local))
    {
        return false;
    }
    out = LocalToContent(placement, local);
    return true;
}

Float2 ContentFit::ToContentUnclamped(Float2 p) const
{
    Placement const placement = Compute();
    if (placement.dst.width <= 0.0f || placement.dst.height <= 0.0f)
    {
        return p;
    }
    return LocalToContent(placement, ToLocal(p));
}

Float2 ContentFit::FromContent(Float2 c) const
{
    Placement const placement = Compute();
    Float2 const relative{DivideOrZero(c.x - placement.src.x, placement.src.width),
                          DivideOrZero(c.y - placement.src.y, placement.src.height)};
    return FromLocal(relative * Size(placement.dst) + placement.dst.Min());
}

Float2 ContentFit::ToContentDelta(Float2 v) const
{
    // Turned first because Scale is per local axis, and after a quarter turn window x runs along
    // local y.
    return TurnBack(v) * Scale();
}

Float2 ContentFit::LocalToContent(Placement const& placement, Float2 local)
{
    Float2 const relative = local - placement.dst.Min();
    // In the Letterbox example, local (960, 540) less (96, 0) is half of 1728x1080, which gives
    // content (160, 100).
    Float2 const fraction{relative.x / placement.dst.width, relative.y / placement.dst.height};
    return fraction * Size(placement.src) + placement.src.Min();
}

} // namespace foundation::core
