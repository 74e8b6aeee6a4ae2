#include "Foundation/Core/Math/Float.h"
#include "Foundation/Render/Api/SceneSize.h"

namespace foundation::render
{

bool SceneSize::IsCropped() const noexcept
{
    return !(crop.x == 0.0f && crop.y == 0.0f && crop.width == 1.0f && crop.height == 1.0f);
}

u32 SceneSize::PixelCount(float size) noexcept
{
    // Sizes come from project settings: a plain conversion of NaN, a negative
    // or an oversized float would be undefined.
    if (!(size > 0.0f))
        return 0;
    if (size >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<u32>(size);
}

SceneSize SceneSize::FromFit(core::ContentFit const& fit)
{
    float const contentWidth = fit.contentSize.x;
    float const contentHeight = fit.contentSize.y;
    SceneSize size(PixelCount(contentWidth), PixelCount(contentHeight));
    size.rotation = fit.rotation;
    // An infinite size would make the crop NaN.
    if (contentWidth > 0.0f && contentHeight > 0.0f && contentWidth <= core::kFloatMax &&
        contentHeight <= core::kFloatMax)
    {
        core::Rectangle const visible = fit.SrcRect();
        size.crop = core::Rectangle(visible.x / contentWidth, visible.y / contentHeight, visible.width / contentWidth,
                                    visible.height / contentHeight);
    }
    return size;
}

} // namespace foundation::render
