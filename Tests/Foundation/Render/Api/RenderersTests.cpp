/*
 * Pins down the defaults of the render interface: what a scene renderer reports when it does not
 * override the debug resource query, and which values freshly built view records start with.
 */
#include "Foundation/Render/Api/Renderers.h"

#include <gtest/gtest.h>

namespace foundation::render
{
namespace
{

// Overrides with empty bodies just enough to be instantiated. GetDebugResources is left out on
// purpose, so that calls reach the base version.
class MinimalSceneRenderer final : public ISceneRenderer
{
public:
    void BeginRendering(rhi::CommandEncoder&, u32) override {}
    void RenderScene(scene::Scene&, rhi::TextureView*, rhi::TextureFormat, u32, u32, ViewportRect,
                     CameraOverride const*, TargetState const&, ViewPostOverride const*, void const*,
                     ViewDebugView const*, SceneSize const&) override
    {
    }
    void EndRendering() override {}
    void RegisterOverlay(ISceneOverlay*) override {}
    void UnregisterOverlay(ISceneOverlay*) override {}
};

TEST(SceneRenderer, ByDefaultThereAreNoDebugResources)
{
    MinimalSceneRenderer renderer;
    core::Array<DebugResourceInfo> resources;
    // The list starts with an entry, so the default has to clear it; a version that merely added
    // nothing would fail.
    resources.PushBack(DebugResourceInfo{core::BasicString<char8_t>(u8"a name long enough to live on the heap"), 4, 4});
    renderer.GetDebugResources(resources);
    EXPECT_TRUE(resources.IsEmpty());
}

TEST(ViewRecords, DefaultsAreTheDocumentedOnes)
{
    TargetState const target;
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_EQ(target.initialState, rhi::ResourceState::RenderTarget);
    EXPECT_EQ(target.finalState, rhi::ResourceState::RenderTarget);

    CameraOverride const camera;
    EXPECT_EQ(camera.clearColor.r, 0.127f);
    EXPECT_EQ(camera.clearColor.b, 0.846f);

    ViewDebugView const debug;
    EXPECT_TRUE(debug.name.IsEmpty());
    EXPECT_TRUE(debug.depthLinear);
    EXPECT_EQ(debug.rangeMax, 1.0f);
    EXPECT_EQ(debug.depthNear, 0.1f);
    EXPECT_EQ(debug.depthFar, 1000.0f);

    // Checked at compile time: adding a ninth byte or widening a field stops the build here.
    static_assert(sizeof(ViewPostOverride) == 8, "eight one-byte fields");
}

} // namespace
} // namespace foundation::render
