#pragma once
// The plain records a host hands to ISceneRenderer::RenderScene, and the
// entries of the debug-resource list.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Math/Color.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Render/Api/ViewCamera.h"
#include "Foundation/Rhi/Descriptors.h"

namespace foundation::render
{

using core::i32;
using core::u32;
using core::u8;

// A texture of the frame that a debug view can show.
struct DebugResourceInfo
{
    // The render-graph resource name.
    core::BasicString<char8_t> name;
    u32 width = 0;
    u32 height = 0;
    // The low byte of the resource's sample count.
    u8 sampleCount = 1;
    bool isDepth = false;
};

// The part of the target a view covers, in target pixels.
struct ViewportRect
{
    i32 x = 0;
    i32 y = 0;
    u32 width = 0;
    u32 height = 0;
};

struct CameraOverride
{
    ViewCamera camera;
    // Linear.
    core::Color clearColor{0.127f, 0.3f, 0.846f, 1.0f};
};

// The target's GPU texture and the states in which the render graph takes it
// over and leaves it.
struct TargetState
{
    rhi::Texture* texture = nullptr;
    rhi::ResourceState initialState = rhi::ResourceState::RenderTarget;
    rhi::ResourceState finalState = rhi::ResourceState::RenderTarget;
};

// Per-view switches a host may force off.
struct ViewPostOverride
{
    bool allPostOff = false;
    bool noBloom = false;
    bool noAmbientOcclusion = false;
    bool noScreenSpaceReflections = false;
    bool noAntiAliasing = false;
    bool noScreenSpaceGlobalIllumination = false;
    bool noCulling = false;
    // 0 keeps the view's own.
    u8 msaaSamples = 0;
};

// A render-graph texture shown instead of the view's picture.
struct ViewDebugView
{
    // Empty: none.
    core::BasicString<char8_t> name;
    // With an empty name, show the frame composer's own debug texture.
    bool showFrameDebug = false;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    // Only the low three bits count.
    u8 mode = 0;
    bool depthLinear = true;
    float depthNear = 0.1f;
    float depthFar = 1000.0f;
};

} // namespace foundation::render
