/*
 * Checks a pass that blends the current colour with a history kept per slot. Declare feeds it a
 * colour image with zero velocity and a flat depth, so history is read at the same pixel and the
 * expected mix can be computed by hand. A history weight of 0 or 1 in the last push block tells
 * whether the old image was used. Several tests run frames in sequence on one slot, because what a
 * frame shows depends on the frames before it.
 */
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Passes/TaaPass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

namespace foundation::render::testing
{
namespace
{


class TaaPassTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        if (device == nullptr)
            return;
        pass = std::make_unique<TaaPass>(*device, *shaders);
        ASSERT_EQ(pass->Initialize(), 0);
        retire.Initialize(device, 2);
        pass->SetRetireQueue(&retire);
        velocity = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0, 0, 0, 0}; });
        depth = MakeFloatImage([](u32, u32) { return 0.5f; });
    }

    void ReleasePasses() override
    {
        // The order matters: the pass holds a pointer to the queue, so it goes first, and the
        // flush then releases what was still waiting. Left to the destructors it would be
        // reversed, since retire is declared after pass and so is destroyed before it.
        pass.reset();
        retire.Flush();
    }

    RGHandle Declare(OwnedTexture const& color, u32 slot = 0, u32 width = kW, u32 height = kH, f32 farZ = 100.0f,
                     bool orthographic = false)
    {
        return pass->DeclareTaa(*graph, ImportSampled(color, u8"color"), ImportSampled(velocity, u8"velocity"),
                                ImportSampled(depth, u8"depth"), slot, width, height, 0.97f, 1.25f, 1.0f, 0.1f, farZ,
                                orthographic);
    }

    std::unique_ptr<TaaPass> pass;
    GpuRetireQueue retire;
    OwnedTexture velocity;
    OwnedTexture depth;
};

f32 Checker(u32 x, u32 y, bool inverted)
{
    // The two boards are opposites: at (1, 5) the sum 6 is even, which gives 1 normally and 0 when
    // inverted.
    return ((x + y) % 2 == 0) != inverted ? 1.0f : 0.0f;
}

TEST_F(TaaPassTest, TheFirstFrameIgnoresHistoryAndTheNextBlendsIt)
{
    OwnedTexture const a = MakeHdrImage([](u32 x, u32 y) { f32 v = Checker(x, y, false); return std::array<f32, 4>{v, v, v, 1}; });
    OwnedTexture const b = MakeHdrImage([](u32 x, u32 y) { f32 v = Checker(x, y, true); return std::array<f32, 4>{v, v, v, 1}; });
    FrameShown([&] { return std::vector<RGHandle>{Declare(a)}; }, 0);
    EXPECT_EQ(pass->LastPushBlock().historyWeight, 0.0f);
    for (u32 x = 1; x < 4; ++x)
        EXPECT_NEAR(shown[0].At(x, 5)[0], Checker(x, 5, false), 1e-3f) << x;

    // The checker's neighbourhood spans 0 to 1, so the history is not
    // clipped: 97 % of it stays.
    FrameShown([&] { return std::vector<RGHandle>{Declare(b)}; }, 1);
    EXPECT_EQ(pass->LastPushBlock().historyWeight, 1.0f);
    for (u32 x = 1; x < 4; ++x)
    {
        // Where the first board was 1 and the second is 0, as at x = 1, this gives 0.97; at x = 2
        // it gives 0.03.
        f32 const want = 0.03f * Checker(x, 5, true) + 0.97f * Checker(x, 5, false);
        EXPECT_NEAR(shown[0].At(x, 5)[0], want, 2e-3f) << x;
    }
    EXPECT_EQ(pass->History(0).current, 0u);
    EXPECT_TRUE(pass->History(0).valid);
}

TEST_F(TaaPassTest, HistoryOutsideTheCurrentNeighbourhoodIsClipped)
{
    OwnedTexture const white = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{1, 1, 1, 1}; });
    OwnedTexture const dark = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.25f, 0.25f, 0.25f, 1}; });
    FrameShown([&] { return std::vector<RGHandle>{Declare(white)}; }, 0);
    FrameShown([&] { return std::vector<RGHandle>{Declare(dark)}; }, 1);
    // A flat dark image has a neighbourhood of just 0.25, so the white history is pulled down to
    // it. Unclipped, the pixel would show 0.03 * 0.25 + 0.97 * 1, about 0.98.
    EXPECT_NEAR(shown[0].At(10, 8)[0], 0.25f, 1e-3f);
}

TEST_F(TaaPassTest, PushConstantsAndHistoryEdges)
{
    OwnedTexture const image = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.5f, 0.5f, 0.5f, 1}; });
    struct Case
    {
        f32 farZ;
        bool orthographic;
        f32 sentFar;
        u32 sentOrthographic;
    };
    // A far plane that is not beyond the near plane at 0.1, such as 0 or 0.05, is replaced by
    // 1000; the orthographic flag travels as 0 or 1.
    Case const cases[] = {{100.0f, false, 100.0f, 0}, {0.0f, false, 1000.0f, 0}, {0.05f, true, 1000.0f, 1}};
    for (Case const& c : cases)
    {
        graph->BeginFrame(0);
        // These frames are declared and then cleared, yet they count for slot 1: its next frame,
        // further down, already gives its history a weight of 1.
        Declare(image, 1, kW, kH, c.farZ, c.orthographic);
        EXPECT_EQ(pass->LastPushBlock().farZ, c.sentFar);
        EXPECT_EQ(pass->LastPushBlock().orthographic, c.sentOrthographic);
        EXPECT_EQ(pass->LastPushBlock().nearZ, 0.1f);
        EXPECT_EQ(pass->LastPushBlock().texelSize[0], 1.0f / kW);
        graph->ClearPasses();
        graph->EndFrame();
    }

    // A slot past the limit, a zero width: the colour passes through and nothing is declared.
    graph->BeginFrame(1);
    RGHandle const color = ImportSampled(image, u8"color");
    RGHandle const v = ImportSampled(velocity, u8"velocity");
    RGHandle const d = ImportSampled(depth, u8"depth");
    EXPECT_EQ(pass->DeclareTaa(*graph, color, v, d, kMaxHistorySlots, kW, kH, 0.97f, 1.25f, 1.0f, 0.1f, 100.0f, false), color);
    EXPECT_EQ(pass->DeclareTaa(*graph, color, v, d, 2, 0, kH, 0.97f, 1.25f, 1.0f, 0.1f, 100.0f, false), color);
    EXPECT_FALSE(PassDeclared("taa"));
    graph->ClearPasses();
    graph->EndFrame();

    // Valid history weighs 1; InvalidateHistory and a resize weigh 0 once;
    // another slot's invalidation changes nothing.
    FrameShown([&] { return std::vector<RGHandle>{Declare(image, 1)}; }, 2);
    EXPECT_EQ(pass->LastPushBlock().historyWeight, 1.0f);
    pass->InvalidateHistory(9);
    pass->InvalidateHistory(kMaxHistorySlots);
    pass->InvalidateHistory(1);
    FrameShown([&] { return std::vector<RGHandle>{Declare(image, 1)}; }, 3);
    EXPECT_EQ(pass->LastPushBlock().historyWeight, 0.0f);
    // Taken before the resize, so that the later check counts what the new size adds to the queue.
    u64 const pending = retire.PendingCount();
    FrameShown([&] { return std::vector<RGHandle>{Declare(image, 1, kW / 2, kH / 2)}; }, 4, kW / 2, kH / 2);
    EXPECT_EQ(pass->LastPushBlock().historyWeight, 0.0f);
    EXPECT_EQ(pass->History(1).width, kW / 2);
    // The old pair (two textures, two views) waits out the frames in flight.
    EXPECT_GE(retire.PendingCount(), pending + 4);
    // The size matches the frame before, so the new pair is kept and its history counts again.
    FrameShown([&] { return std::vector<RGHandle>{Declare(image, 1, kW / 2, kH / 2)}; }, 5, kW / 2, kH / 2);
    EXPECT_EQ(pass->LastPushBlock().historyWeight, 1.0f);
    EXPECT_NEAR(shown[0].At(3, 3)[0], 0.5f, 1e-3f);
}

TEST_F(TaaPassTest, AReloadThatBreaksTheShaderPassesTheColourThroughUntilFixed)
{
    OwnedTexture const image = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.5f, 0.5f, 0.5f, 1}; });
    shaders->RegisterSource(u8"taa", shaders::ShaderStage::Fragment, u8"this is not a shader", u8"main", {});
    shaders->InvalidateShader(u8"taa");
    graph->BeginFrame(0);
    RGHandle const color = ImportSampled(image, u8"color");
    RGHandle const v = ImportSampled(velocity, u8"velocity");
    RGHandle const d = ImportSampled(depth, u8"depth");
    // When the rebuild fails the caller gets its own colour handle back, and the frame can go on
    // without the pass.
    EXPECT_EQ(pass->DeclareTaa(*graph, color, v, d, 0, kW, kH, 0.97f, 1.25f, 1.0f, 0.1f, 100.0f, false), color);
    EXPECT_FALSE(PassDeclared("taa"));
    graph->ClearPasses();
    graph->EndFrame();
    shaders->RemoveSource(u8"taa");
    shaders->InvalidateShader(u8"taa");
    FrameShown([&] { return std::vector<RGHandle>{Declare(image)}; }, 1);
    EXPECT_TRUE(PassDeclared("taa"));
    EXPECT_NEAR(shown[0].At(3, 3)[0], 0.5f, 1e-3f);
}

} // namespace
} // namespace foundation::render::testing
