#pragma once
// The renderer's entry points as the application sees them, and the overlays
// that other features register with it.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Render/Api/OverlayViews.h"
#include "Foundation/Render/Api/SceneSize.h"
#include "Foundation/Render/Api/ViewRecords.h"

namespace foundation::rhi
{
class CommandEncoder;
class RenderPassEncoder;
class TextureView;
} // namespace foundation::rhi

namespace foundation::render
{

// Drawn inside each view's scene-overlay render pass.
class ISceneOverlay
{
public:
    virtual ~ISceneOverlay() = default;
    // Lower orders draw first.
    virtual int OverlayOrder() const { return 0; }
    virtual void Render(rhi::RenderPassEncoder& pass, SceneOverlayView const& view) = 0;
};

class IScreenOverlay
{
public:
    virtual ~IScreenOverlay() = default;
    // Lower orders draw first.
    virtual int OverlayOrder() const { return 0; }
    // Before the overlay render pass begins: uploads and passes of the overlay's own.
    virtual void PrepareOverlay(rhi::CommandEncoder& encoder, ScreenOverlayView const& view)
    {
        (void)encoder;
        (void)view;
    }
    virtual void Render(rhi::RenderPassEncoder& pass, ScreenOverlayView const& view) = 0;
};

class ISceneRenderer
{
public:
    virtual ~ISceneRenderer() = default;
    virtual void BeginRendering(rhi::CommandEncoder& encoder, u32 frameIndex) = 0;
    // Adds one view of a scene rendered into a target. The view key names a
    // viewport across frames and is only passed through (null allowed).
    virtual void RenderScene(scene::Scene& scene, rhi::TextureView* target, rhi::TextureFormat format, u32 width,
                             u32 height, ViewportRect viewport, CameraOverride const* camera,
                             TargetState const& targetState, ViewPostOverride const* post, void const* viewKey,
                             ViewDebugView const* debugView, SceneSize const& sceneSize) = 0;
    // Composes and records every view added since BeginRendering.
    virtual void EndRendering() = 0;
    // The frame's debug-displayable textures; none by default.
    virtual void GetDebugResources(core::Array<DebugResourceInfo>& out) { out.Clear(); }
    virtual void RegisterOverlay(ISceneOverlay* overlay) = 0;
    virtual void UnregisterOverlay(ISceneOverlay* overlay) = 0;
};

// Nothing happens without a target, at a zero size or with no overlay;
// otherwise every overlay's PrepareOverlay runs, then one render pass on the
// target holds every overlay's Render, both in ascending OverlayOrder.
class IScreenRenderer
{
public:
    virtual ~IScreenRenderer() = default;
    virtual void RegisterOverlay(IScreenOverlay* overlay) = 0;
    virtual void UnregisterOverlay(IScreenOverlay* overlay) = 0;
    virtual void RenderOverlays(rhi::CommandEncoder& encoder, rhi::TextureView* target, rhi::TextureFormat format,
                                u32 width, u32 height, u32 frameIndex, rhi::TextureView* twinView,
                                core::Rectangle safeArea, core::ContentRotation rotation) = 0;
};

} // namespace foundation::render
