#pragma once
// One camera's view of one extracted scene for one frame: the camera and
// settings copied in, the render size, viewport and output scaling derived
// from the target and the requested scene size, and the sorted, culled draw
// list. The pool keeps view objects (and their list storage) across frames.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Render/Api/SceneSize.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Render/Api/ViewRecords.h"
#include "Foundation/Render/Frame/DrawItems.h"
#include "Foundation/Render/Passes/AoMode.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::rhi
{
class Texture;
class TextureView;
} // namespace foundation::rhi

namespace foundation::render
{

using core::f32;
using core::Float4;
using core::Span;

class ExtractedScene;

// What the render subsystem sets per view from the scene's post-process
// settings and the render quality; the frame composer reads it.
struct ViewSettings
{
    Float4 clearColor{0.392f, 0.584f, 0.929f, 1.0f};
    // Width 0: the whole target.
    u32 viewportX = 0;
    u32 viewportY = 0;
    u32 viewportWidth = 0;
    u32 viewportHeight = 0;
    SceneSize sceneSize{0, 0};
    rhi::Texture* targetTexture = nullptr;
    rhi::ResourceState initialState = rhi::ResourceState::RenderTarget;
    rhi::ResourceState finalState = rhi::ResourceState::RenderTarget;
    // Linear.
    f32 exposure = 1.0f;
    // True "AgX", false "Clamp".
    bool tonemapOperator = true;
    bool bloomEnabled = true;
    f32 bloomThreshold = 1.0f;
    f32 bloomKnee = 0.6f;
    f32 bloomIntensity = 0.05f;
    AoMode aoMode = AoMode::Off;
    f32 aoStrength = 0.6f;
    f32 aoRadius = 0.5f;
    f32 aoIntensity = 1.0f;
    bool taaEnabled = false;
    f32 taaBlend = 0.97f;
    f32 taaVarianceGamma = 1.25f;
    bool fxaaEnabled = false;
    f32 fxaaSubpixel = 0.75f;
    bool ssrEnabled = false;
    f32 ssrIntensity = 1.0f;
    bool ssgiEnabled = false;
    f32 ssgiIntensity = 1.0f;
    bool autoExposure = false;
    f32 exposureKey = 0.18f;
    f32 adaptationSpeed = 2.0f;
    // Linear factors.
    f32 minExposure = 0.0625f;
    f32 maxExposure = 16.0f;
    rhi::TextureView* gradingLut = nullptr;
    u64 gradingLutUid = 0;
    u32 gradingLutSize = 0;
    f32 gradingIntensity = 1.0f;
    // Set when a screen-space effect needs the G-buffer targets.
    bool gbufferOutputs = false;
    // 1: off.
    u8 msaaSamples = 1;
    u8 aoSamples = 16;
    u8 aoSlices = 3;
    u8 aoSteps = 6;
    u8 ssrSteps = 96;
    u8 ssgiRays = 4;
    u8 ssgiSteps = 12;
    u8 bloomMips = 7;
    ViewDebugView debugView;
    // The key the pick system files this view's requests under.
    void const* pickKey = nullptr;
    // The key of the view's history data.
    void const* viewKey = nullptr;
    // Names the view's per-view history across frames; never 0.
    u64 historyKey = 1;
    bool cull = true;
    bool sceneOverlays = true;
};

class RenderView
{
public:
    // An identity camera with far distance 1000, default settings, no target.
    RenderView() = default;
    explicit RenderView(core::IAllocator& allocator) noexcept : m_drawList(allocator) {}

    // Also empties the draw list.
    void Bind(ExtractedScene const& scene, ViewCamera const& camera, ViewSettings const& settings,
              rhi::TextureView* target, rhi::TextureFormat format, u32 targetWidth, u32 targetHeight);
    // Every non-null record of the scene, culled by the camera's frustum when
    // `cull` is set, keyed and sorted.
    void BuildDrawList(core::Array<DrawItem>& scratch, bool cull);
    // Orthographic: the translation row's x and y decrease by the jitter;
    // perspective: row 2's x and y increase by it.
    void ApplyProjectionJitter(f32 jx, f32 jy) noexcept;

    ExtractedScene const* Scene() const noexcept { return m_scene; }
    ViewCamera const& Camera() const noexcept { return m_camera; }
    ViewSettings const& Settings() const noexcept { return m_settings; }
    rhi::TextureView* Target() const noexcept { return m_target; }
    rhi::TextureFormat TargetFormat() const noexcept { return m_targetFormat; }
    u32 Width() const noexcept { return m_width; }
    u32 Height() const noexcept { return m_height; }
    u32 ViewportX() const noexcept { return m_viewportX; }
    u32 ViewportY() const noexcept { return m_viewportY; }
    u32 ViewportWidth() const noexcept { return m_viewportWidth; }
    u32 ViewportHeight() const noexcept { return m_viewportHeight; }
    bool IsScaled() const noexcept { return m_scaled; }
    u32 OutputWidth() const noexcept { return m_outputWidth; }
    u32 OutputHeight() const noexcept { return m_outputHeight; }
    u32 OutputViewportX() const noexcept { return m_outputViewportX; }
    u32 OutputViewportY() const noexcept { return m_outputViewportY; }
    u32 OutputViewportWidth() const noexcept { return m_outputViewportWidth; }
    u32 OutputViewportHeight() const noexcept { return m_outputViewportHeight; }
    Span<DrawItem const> DrawList() const noexcept { return Span<DrawItem const>(m_drawList); }
    // The renderer id every draw-list item's record has, so that passes split
    // the list into renderer runs by category alone; kMixedRenderers when the
    // ids differ or the list is empty.
    static constexpr u32 kMixedRenderers = 0x10000;
    u32 DrawListRenderer() const noexcept { return m_drawListRenderer; }
    u32 SceneItemCount() const noexcept { return m_sceneItemCount; }
    // The sample count of the view's scene targets: the settings' MSAA byte
    // (1 below 2) until the frame composer decides otherwise.
    u8 SampleCount() const noexcept { return m_sampleCount; }
    void SetSampleCount(u8 samples) noexcept { m_sampleCount = samples; }
    u32 CulledCount() const noexcept { return m_culledCount; }

    // Pointers the frame composer keeps with the view; never dereferenced here.
    void SetDebugScene(void const* lists) noexcept { m_debugScene = lists; }
    void const* DebugScene() const noexcept { return m_debugScene; }
    void SetDebugView(void const* lists) noexcept { m_debugViewList = lists; }
    void const* DebugViewList() const noexcept { return m_debugViewList; }
    void SetSceneKey(void const* key) noexcept { m_sceneKey = key; }
    void const* SceneKey() const noexcept { return m_sceneKey; }

private:
    ExtractedScene const* m_scene = nullptr;
    ViewCamera m_camera;
    ViewSettings m_settings;
    rhi::TextureView* m_target = nullptr;
    rhi::TextureFormat m_targetFormat = rhi::TextureFormat::BGRA8Unorm;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_viewportX = 0;
    u32 m_viewportY = 0;
    u32 m_viewportWidth = 0;
    u32 m_viewportHeight = 0;
    u32 m_outputWidth = 0;
    u32 m_outputHeight = 0;
    u32 m_outputViewportX = 0;
    u32 m_outputViewportY = 0;
    u32 m_outputViewportWidth = 0;
    u32 m_outputViewportHeight = 0;
    bool m_scaled = false;
    void const* m_debugScene = nullptr;
    void const* m_debugViewList = nullptr;
    void const* m_sceneKey = nullptr;
    core::Array<DrawItem> m_drawList;
    u32 m_drawListRenderer = kMixedRenderers;
    u32 m_sceneItemCount = 0;
    u32 m_culledCount = 0;
    u8 m_sampleCount = 1;
};

// Hands the same view objects out in the same order every frame.
class RenderViewPool
{
public:
    explicit RenderViewPool(core::IAllocator& allocator) noexcept : m_allocator(&allocator), m_views(allocator) {}

    // Every view becomes free again; none is destroyed.
    void Begin() noexcept { m_activeCount = 0; }
    // The next view, made (with the pool's allocator) when every view is in use.
    RenderView& Acquire();
    u64 ActiveCount() const noexcept { return m_activeCount; }
    // Any view made so far.
    RenderView& At(u64 index) noexcept { return *m_views[index]; }

private:
    core::IAllocator* m_allocator;
    core::Array<core::UniquePtr<RenderView>> m_views;
    u64 m_activeCount = 0;
};

} // namespace foundation::render
