#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Api/OverlayViews.h"

namespace foundation::render
{

namespace
{

bool SidesSwap(core::ContentRotation rotation) noexcept
{
    return rotation == core::ContentRotation::Rotate90 || rotation == core::ContentRotation::Rotate270;
}

} // namespace

core::Float2 ScreenOverlayView::WindowSize() const noexcept
{
    float const width = static_cast<float>(targetWidth);
    float const height = static_cast<float>(targetHeight);
    if (SidesSwap(rotation))
        return {height, width};
    return {width, height};
}

core::Rectangle ScreenOverlayView::WindowToTarget(core::Rectangle r) const noexcept
{
    core::Float2 const size = WindowSize();
    auto const map = [&](float x, float y) -> core::Float2
    {
        switch (rotation)
        {
        case core::ContentRotation::Rotate90:
            return {size.y - y, x};
        case core::ContentRotation::Rotate180:
            return {size.x - x, size.y - y};
        case core::ContentRotation::Rotate270:
            return {y, size.x - x};
        default:
            return {x, y};
        }
    };
    core::Float2 const a = map(r.x, r.y);
    core::Float2 const b = map(r.x + r.width, r.y + r.height);
    float const left = core::Min(a.x, b.x);
    float const top = core::Min(a.y, b.y);
    return {left, top, core::Max(a.x, b.x) - left, core::Max(a.y, b.y) - top};
}

core::Float4x4 ScreenOverlayView::WindowToTargetTransform() const noexcept
{
    core::Float2 const size = WindowSize();
    float const w = size.x;
    float const h = size.y;
    switch (rotation)
    {
    case core::ContentRotation::Rotate90:
        return {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, h, 0, 0, 1}};
    case core::ContentRotation::Rotate180:
        return {{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, w, h, 0, 1}};
    case core::ContentRotation::Rotate270:
        return {{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, w, 0, 1}};
    default:
        return core::Float4x4::Identity();
    }
}

} // namespace foundation::render
