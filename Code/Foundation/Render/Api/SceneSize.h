#pragma once
// The resolution at which a scene is rendered, the part of that image that
// stays visible, and how it is turned relative to its target.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Rectangle.h"

namespace foundation::render
{

using core::u32;

struct SceneSize
{
    SceneSize(u32 width_, u32 height_) noexcept : width(width_), height(height_) {}

    u32 width;
    u32 height;
    // Normalised [0, 1] coordinates of the scene image.
    core::Rectangle crop{0.0f, 0.0f, 1.0f, 1.0f};
    core::ContentRotation rotation = core::ContentRotation::Rotate0;

    bool IsSet() const noexcept { return width != 0 && height != 0; }
    // Exact comparisons; a NaN component counts as cropped.
    bool IsCropped() const noexcept;
    bool IsTurned() const noexcept { return rotation != core::ContentRotation::Rotate0; }

    // The fit's content size in whole pixels, its rotation, and under the Crop
    // mode the visible part of the content.
    static SceneSize FromFit(core::ContentFit const& fit);
    // A float size in pixels truncated toward zero; NaN and negative sizes
    // give 0, sizes beyond the u32 range its largest value.
    static u32 PixelCount(float size) noexcept;
};

} // namespace foundation::render
