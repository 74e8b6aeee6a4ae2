#pragma once
// What screen and scene overlays are told about the pass they draw in.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Math/Float4x4.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::scene
{
class Scene;
} // namespace foundation::scene

namespace foundation::render
{

using core::i32;
using core::u32;

// Built by the screen renderer once per RenderOverlays call.
struct ScreenOverlayView
{
    u32 targetWidth = 0;
    u32 targetHeight = 0;
    // The twin format when twinView is set.
    rhi::TextureFormat colorFormat = rhi::TextureFormat::Undefined;
    // Undefined when the overlay pass has no depth-stencil attachment.
    rhi::TextureFormat depthStencilFormat = rhi::TextureFormat::Undefined;
    u32 frameIndex = 0;
    // The colour attachment is the target's view in the sRGB or UNORM twin format.
    bool twinView = false;
    // In window pixels.
    core::Rectangle safeArea;
    // Quarter turns between window and target.
    core::ContentRotation rotation = core::ContentRotation::Rotate0;

    // The target's size as the window sees it: swapped for quarter and three-quarter turns.
    core::Float2 WindowSize() const noexcept;
    // The axis-aligned target rectangle that a window rectangle's corners map to.
    core::Rectangle WindowToTarget(core::Rectangle r) const noexcept;
    // The same mapping for row vectors: window point * matrix = target point.
    core::Float4x4 WindowToTargetTransform() const noexcept;
};

// Filled by the frame composer for each view's scene-overlay pass.
struct SceneOverlayView
{
    scene::Scene* scene = nullptr;
    core::Float4x4 viewProjection = core::Float4x4::Identity();
    core::Float3 cameraPosition;
    // The view's viewport in target pixels, origin top left.
    i32 viewportX = 0;
    i32 viewportY = 0;
    u32 viewportWidth = 0;
    u32 viewportHeight = 0;
    // The view's render size.
    u32 width = 0;
    u32 height = 0;
    rhi::TextureFormat colorFormat = rhi::TextureFormat::Undefined;
    // Undefined when the overlay pass has no depth-stencil attachment.
    rhi::TextureFormat depthStencilFormat = rhi::TextureFormat::Undefined;
    u32 frameIndex = 0;
};

} // namespace foundation::render
