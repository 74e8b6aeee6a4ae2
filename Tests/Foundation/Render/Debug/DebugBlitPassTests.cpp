/*
 * Draws chosen textures over the back buffer with the debug blit pass and compares the pixels.
 * Inside Frame, a test clears its sources to known values and declares the blits on the graph; the
 * pixels are read once Frame has returned. The mode test needs no device, as it only looks at the
 * push block built from a ViewDebugView.
 */
#include "Foundation/Render/Debug/DebugBlitPass.h"
#include "Foundation/Render/Support/PassFixture.h"

namespace foundation::render::testing
{
namespace
{

using rhi::TextureFormat;

struct ModeCase
{
    u8 mode;
    bool depth;
    bool linear;
    u32 expected;
};

TEST(DebugBlitModes, ALinearDepthSourceAddsSixteenAndOnlyTheLowThreeBitsCount)
{
    // Only the low three bits of the mode survive: 9 becomes 1 and 255 becomes 7. The 16 is added
    // only when the source is depth and the view asks for linear depth, so 15 gives 7 + 16 = 23,
    // while mode 3 with just one of the two stays 3.
    ModeCase const cases[] = {
        {0, true, true, 16}, {3, true, true, 19},  {3, true, false, 3}, {3, false, true, 3},
        {9, false, true, 1}, {15, true, true, 23}, {255, false, false, 7},
    };
    for (ModeCase const& c : cases)
    {
        ViewDebugView view;
        view.mode = c.mode;
        view.depthLinear = c.linear;
        view.rangeMin = -1.0f;
        view.depthFar = 50.0f;
        DebugBlitPushBlock const push = MakeDebugBlitPushBlock(320.0f, 180.0f, c.depth, view);
        EXPECT_EQ(push.mode, c.expected) << int(c.mode);
        EXPECT_EQ(push.scale[0], 1.0f);
        EXPECT_EQ(push.offset[1], 0.0f);
        EXPECT_EQ(push.sourceWidth, 320.0f);
        EXPECT_EQ(push.rangeMin, -1.0f);
        EXPECT_EQ(push.depthFar, 50.0f);
        EXPECT_EQ(push.zero, 0u);
    }
}

class DebugBlitPassTest : public PassTest
{
public:
    // The base SetUp has to run first, since the pass is built from its device and shaders.
    // Without a device, pass stays null.
    void SetUp() override
    {
        PassTest::SetUp();
        if (device == nullptr)
            return;
        pass = std::make_unique<DebugBlitPass>(*device, *shaders, 2);
        ASSERT_EQ(pass->Initialize(), 0);
    }

    // Lets the fixture drop the pass, which was built on its device and shaders, at a point it
    // chooses.
    void ReleasePasses() override { pass.reset(); }

    std::unique_ptr<DebugBlitPass> pass;
};

TEST_F(DebugBlitPassTest, ShowsANamedTransientInPlaceOfThePicture)
{
    Frame(
        [&](RGHandle back)
        {
            Clear(back, {0, 0, 0, 1});
            // The transient has half the size of the picture, so the blit below is given kWidth /
            // 2 and kHeight / 2 as source size and has to stretch it over the whole target.
            RGHandle const made =
                graph->CreateTransient(u8"ssao.raw", {TextureFormat::RGBA16Float, rendergraph::SizeMode::Half});
            Clear(made, {0.25f, 0.5f, 1.0f, 1.0f});
            RGHandle const found = graph->GetResource(u8"ssao.raw");
            ASSERT_TRUE(found == made);
            ViewDebugView view;
            view.name = u8"ssao.raw";
            pass->DeclareDebugBlit(*graph, found, back, TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight, 0, 0,
                                   f32(kWidth / 2), f32(kHeight / 2), false, view);
        });
    // Two opposite corners and the centre show that the stretched source covers the picture; a
    // spot left out would still be black. In bytes, 0.25 is 64, 0.5 is 128 and 1 is 255.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{319u, 179u}, std::pair{160u, 90u}})
    {
        EXPECT_NEAR(Pixel(x, y)[0], 64, 1) << x;
        EXPECT_NEAR(Pixel(x, y)[1], 128, 1) << x;
        EXPECT_EQ(Pixel(x, y)[2], 255) << x;
    }
}

TEST_F(DebugBlitPassTest, ADepthSourceIsLinearisedThroughItsDepthViewOrItsOrdinaryOne)
{
    // A transient with stencil gets a depth-only view in the graph; an imported
    // depth texture given without one is read through its ordinary view.
    OwnedTexture const imported = MakeTexture(TextureFormat::Depth32Float, kWidth, kHeight,
                                              rhi::TextureUsage::DepthStencil | rhi::TextureUsage::Sampled);
    for (bool transient : {true, false})
    {
        // Starts as the opposite of what is expected, so the check below also fails if the probe
        // pass never runs.
        bool hasDepthOnlyView = !transient;
        Frame(
            [&](RGHandle back)
            {
                RGHandle const depth =
                    transient ? graph->CreateTransient(u8"scene.depth",
                                                       {TextureFormat::Depth32FloatStencil8, rendergraph::SizeMode::Full})
                              : graph->ImportTarget(u8"scene.depth", imported.texture, imported.view);
                // Reversed depth 0.5 with near 1 and far 3: distance 1.5, a quarter of the way.
                rendergraph::PassBuilder(*graph->AddPass(u8"depth", rendergraph::RGPassType::Render))
                    .SetDepthTarget(depth, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.5f)
                    .NeverCull()
                    .SetExecute([](rhi::RenderPassEncoder&) {});
                ViewDebugView view;
                // Reversed depth d lies at near * far / (near + d * (far - near)) = 3 / 2 = 1.5,
                // and (1.5 - 1) / (3 - 1) = 0.25.
                view.depthNear = 1.0f;
                view.depthFar = 3.0f;
                pass->DeclareDebugBlit(*graph, depth, back, TextureFormat::RGBA8Unorm, 0, 0, kWidth, kHeight,
                                       transient ? 0 : 1, 0, f32(kWidth), f32(kHeight), true, view);
                // Asks for the depth-only view while the graph executes. The handle is captured by
                // copy because it is a local of the declaring lambda, which has returned by then;
                // hasDepthOnlyView lives outside and can be captured by reference.
                rendergraph::PassBuilder(*graph->AddPass(u8"probe", rendergraph::RGPassType::Render))
                    .SetColorTarget(0, back, rhi::LoadOp::Load, rhi::StoreOp::Store)
                    .ReadTexture(depth)
                    .NeverCull()
                    .SetExecute([&, depth](rhi::RenderPassEncoder&)
                                { hasDepthOnlyView = graph->GetDepthOnlyTextureView(depth) != nullptr; });
            },
            transient ? 0 : 1);
        EXPECT_EQ(hasDepthOnlyView, transient);
        // A quarter is 64 as a byte; showing the stored 0.5 unconverted would give 128.
        EXPECT_NEAR(Pixel(100, 100)[0], 64, 1) << transient;
        EXPECT_NEAR(Pixel(100, 100)[2], 64, 1) << transient;
    }
}

// Views of index 8 and more would share the bind slots of views 0 to 7 and
// replace, while the frame is recorded, a group an earlier view still draws with.
TEST_F(DebugBlitPassTest, NineViewsInOneFrameEachShowTheirOwnTexture)
{
    // One more than the eight shared slots, so the last view is the first that would collide with
    // view 0.
    constexpr u32 kViews = 9;
    constexpr u32 kStrip = kWidth / kViews;
    Frame(
        [&](RGHandle back)
        {
            Clear(back, {0, 0, 0, 1});
            for (u32 v = 0; v < kViews; ++v)
            {
                // All nine transients carry the same name, so a strip can show its own colour only
                // if the blit goes by the handle it was given.
                RGHandle const made =
                    graph->CreateTransient(u8"shown", {TextureFormat::RGBA16Float, rendergraph::SizeMode::Full});
                Clear(made, {f32(v + 1) / 10.0f, 0, 0, 1});
                pass->DeclareDebugBlit(*graph, made, back, TextureFormat::RGBA8Unorm, i32(v * kStrip), 0, kStrip,
                                       kHeight, 0, v, f32(kWidth), f32(kHeight), false, ViewDebugView{});
            }
        });
    // Reads the middle of each strip, away from its neighbours. The red values run from 0.1 to
    // 0.9, so a strip drawn with another view's texture is noticed.
    for (u32 v = 0; v < kViews; ++v)
        EXPECT_NEAR(Pixel(v * kStrip + kStrip / 2, 90)[0], ToByte(f32(v + 1) / 10.0f), 1) << "view " << v;
    EXPECT_EQ(pass->OwnSlotCount(), 1u) << "view 8 has a slot of its own";
}

} // namespace
} // namespace foundation::render::testing
