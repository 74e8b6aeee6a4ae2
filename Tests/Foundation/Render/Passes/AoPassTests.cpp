/*
 * Tests an ambient occlusion pass at three levels: rendered pixels, the passes and resources it
 * declares in the render graph, and the push blocks built from a budget and a projection. The
 * fixture builds one camera and two constant images, and the tests supply depth images and declare
 * the pass through a shared helper. Pixel tests render a frame and read back the returned handles
 * in order, while declaration tests open and close the graph frame by hand. The last test drives
 * the pass's clock itself to follow bind groups from the cache to the retired list and out of it.
 */
#include "Foundation/Render/Frame/FrameAge.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <cmath>

namespace foundation::render::testing
{
namespace
{



class AoPassTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        // The pass is built from a dereferenced device, so without one the setup stops here and
        // leaves pass null.
        if (device == nullptr)
            return;
        pass = std::make_unique<AoPass>(*device, *shaders);
        ASSERT_EQ(pass->Initialize(), 0);
        projection = Float4x4::PerspectiveFovRH(1.0f, f32(kW) / f32(kH), kNear, kFar);
        // Derived from the same matrix, so depth reconstruction and projection describe one
        // camera.
        inverse = Inverse(projection);
        normals = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0, 0, 0, 0}; });
        color = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.8f, 0.4f, 0.2f, 1}; });
    }

    void ReleasePasses() override { pass.reset(); }

    // Imports both images into the graph's current frame, so it has to run after the frame has
    // begun. The default budget reads as 12 samples, 2 slices and 6 steps; the push block test
    // shows that field order.
    RGHandle Declare(OwnedTexture const& depth, AoMode mode, i32 debug = 0, u32 frame = 0,
                     AoBudget budget = AoBudget{12, 2, 6})
    {
        return pass->DeclareAo(*graph, ImportSampled(depth, u8"depth"), ImportSampled(normals, u8"normal"), kW, kH,
                               inverse, projection, 1.5f, 1.0f, frame, mode, budget, debug);
    }

    std::unique_ptr<AoPass> pass;
    Float4x4 projection;
    Float4x4 inverse;
    OwnedTexture normals;
    OwnedTexture color;
};

// A wall 5 away, and from the middle column on a block standing 1 nearer.
OwnedTexture MakeStep(AoPassTest& test)
{
    return test.MakeFloatImage([](u32 x, u32) { return ReversedDepth(x < kW / 2 ? 5.0f : 4.0f); });
}

TEST_F(AoPassTest, AFlatWallIsUnoccludedAndTheFootOfAStepIsDarkened)
{
    OwnedTexture const flat = MakeFloatImage([](u32, u32) { return ReversedDepth(5.0f); });
    OwnedTexture const step = MakeStep(*this);
    for (AoMode mode : {AoMode::Gtao, AoMode::Ssao})
    {
        SCOPED_TRACE(u32(mode));
        FrameShown([&] { return std::vector<RGHandle>{Declare(flat, mode)}; });
        // One pixel near each side and one in the middle. The tolerance is one and a half steps of
        // an 8-bit value.
        for (u32 x : {2u, kW / 2, kW - 3})
            EXPECT_NEAR(shown[0].At(x, kH / 2)[0], 1.0f, 1.5f / 255.0f) << x;

        FrameShown([&] { return std::vector<RGHandle>{Declare(step, mode)}; });
        // Two columns left of the depth change, so the pixel lies on the far wall with the block
        // rising beside it.
        f32 const foot = shown[0].At(kW / 2 - 2, kH / 2)[0];
        EXPECT_LT(foot, 0.9f);
        EXPECT_NEAR(shown[0].At(2, kH / 2)[0], 1.0f, 1.5f / 255.0f);
        // The top of the block sees nothing above it.
        EXPECT_NEAR(shown[0].At(kW - 3, kH / 2)[0], 1.0f, 1.5f / 255.0f);
    }
}

TEST_F(AoPassTest, ApplyDarkensTheColourByStrength)
{
    OwnedTexture const step = MakeStep(*this);
    FrameShown(
        [&]
        {
            RGHandle const ao = Declare(step, AoMode::Gtao);
            // Strength 0.5 moves the factor halfway from 1 to the occlusion value: an occlusion of
            // 0.6 gives 1 + (0.6 - 1) x 0.5 = 0.8, which turns red 0.8 into 0.64.
            RGHandle const applied = pass->DeclareApply(*graph, ImportSampled(color, u8"color"), ao, kW, kH, 0.5f);
            return std::vector<RGHandle>{ao, applied};
        });
    // An open wall pixel, where the factor stays near 1, and the darkened foot of the step.
    for (u32 x : {2u, kW / 2 - 2})
    {
        f32 const ao = shown[0].At(x, kH / 2)[0];
        f32 const factor = 1.0f + (ao - 1.0f) * 0.5f;
        EXPECT_NEAR(shown[1].At(x, kH / 2)[0], 0.8f * factor, 4e-3f) << x;
        EXPECT_NEAR(shown[1].At(x, kH / 2)[2], 0.2f * factor, 2e-3f) << x;
        EXPECT_EQ(shown[1].At(x, kH / 2)[3], 1.0f);
    }
    graph->BeginFrame(1);
    RGHandle const input = ImportSampled(color, u8"color");
    // With no occlusion image and a zero width, the caller gets its own colour handle back and can
    // go on using it as the result.
    EXPECT_EQ(pass->DeclareApply(*graph, input, RGHandle::Invalid(), 0, kH, 1.0f), input);
    EXPECT_FALSE(PassDeclared("ao.apply"));
    graph->ClearPasses();
    graph->EndFrame();
}

TEST_F(AoPassTest, DeclarationsByModeAndDebug)
{
    OwnedTexture const step = MakeStep(*this);
    struct Case
    {
        AoMode mode;
        i32 debug;
        char const* returned;
        u32 blurs;
        bool ssao;
    };
    // Debug 0 and 1 return the image left by two blurs, while 2 and 3 return the raw one and
    // declare no blur. Mode 7 is no named mode here and is expected to take the SSAO path.
    Case const cases[] = {
        {AoMode::Gtao, 0, "ao.ao", 2, false}, {AoMode::Ssao, 0, "ao.ao", 2, true},
        {AoMode(7), 0, "ao.ao", 2, true},     {AoMode::Gtao, 1, "ao.ao", 2, false},
        {AoMode::Gtao, 2, "ao.raw", 0, false}, {AoMode::Ssao, 3, "ao.raw", 0, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.debug);
        graph->BeginFrame(0);
        RGHandle const handle = Declare(step, c.mode, c.debug);
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(graph->Resolve(handle)->name, Text(c.returned));
        u32 blurs = 0;
        for (std::string const& name : PassNames())
            blurs += name == "ao.blur" ? 1 : 0;
        EXPECT_EQ(blurs, c.blurs);
        EXPECT_TRUE(PassDeclared("ao.gen"));
        EXPECT_EQ(pass->LastUsedSsao(), c.ssao);
        graph->ClearPasses();
        graph->EndFrame();
    }
    // Both refusals share one frame, so the empty pass list at the end covers them together. The
    // second call has invalid inputs as well as a zero width.
    graph->BeginFrame(0);
    EXPECT_FALSE(Declare(step, AoMode::Off).IsValid());
    EXPECT_FALSE(pass->DeclareAo(*graph, RGHandle::Invalid(), RGHandle::Invalid(), 0, kH, inverse, projection, 1, 1, 0,
                                 AoMode::Gtao, {}, 0)
                     .IsValid());
    EXPECT_TRUE(graph->Passes().Size() == 0);
    graph->ClearPasses();
    graph->EndFrame();
}

TEST_F(AoPassTest, PushBlocksClampTheBudgetAndReadTheProjection)
{
    Float4x4 const ortho = Float4x4::OrthographicRH(8.0f, 4.0f, 0.1f, 50.0f);
    struct Case
    {
        AoBudget budget;
        u32 frame;
        u32 samples, slices, steps, sentFrame;
    };
    // Zeros rise to 1 and large requests fall to 16 samples, 8 slices and 16 steps; values in
    // range pass through. The frame number wraps at 64: 130 - 2 x 64 = 2, while 63 is sent as it
    // is.
    Case const cases[] = {
        {{0, 0, 0}, 0, 1, 1, 1, 0},
        {{40, 9, 17}, 130, 16, 8, 16, 2},
        {{8, 2, 4}, 63, 8, 2, 4, 63},
    };
    for (Case const& c : cases)
    {
        AoGtaoPushBlock const g = MakeGtaoPushBlock(inverse, projection, kW, kH, 1.5f, 2.0f, c.frame, c.budget, 1);
        EXPECT_EQ(g.slices, c.slices);
        EXPECT_EQ(g.steps, c.steps);
        EXPECT_EQ(g.frame, c.sentFrame);
        AoSsaoPushBlock const s = MakeSsaoPushBlock(inverse, projection, kW, kH, 1.5f, 2.0f, c.budget, 1);
        EXPECT_EQ(s.samples, c.samples);
    }
    AoGtaoPushBlock const g = MakeGtaoPushBlock(inverse, projection, kW, kH, 1.5f, 2.0f, 5, {}, 3);
    EXPECT_EQ(g.projectionScale, projection.Data()[5]);
    EXPECT_EQ(g.orthographic, 0u);
    EXPECT_EQ(g.debug, 3);
    EXPECT_EQ(g.texelSize[1], 1.0f / kH);
    // Compares all 16 floats bit for bit, so a transposed or rounded copy would fail.
    EXPECT_EQ(std::memcmp(g.inverseProjection, inverse.Data(), 64), 0);
    // The inverse still belongs to the perspective matrix, so the flag must come from the
    // projection argument.
    EXPECT_EQ(MakeGtaoPushBlock(inverse, ortho, kW, kH, 1, 1, 0, {}, 0).orthographic, 1u);

    // Perspective: floats 8 and 9; orthographic: the negated 12 and 13.
    Float4x4 offCentre = projection;
    offCentre.Data()[8] = 0.25f;
    offCentre.Data()[9] = -0.125f;
    AoSsaoPushBlock const p = MakeSsaoPushBlock(inverse, offCentre, kW, kH, 1.5f, 2.0f, {}, 0);
    EXPECT_EQ(p.projectionOffset[0], 0.25f);
    EXPECT_EQ(p.projectionOffset[1], -0.125f);
    EXPECT_EQ(p.projectionScaleX, offCentre.Data()[0]);
    EXPECT_EQ(p.bias, 0.05f);
    Float4x4 shifted = ortho;
    shifted.Data()[12] = 0.5f;
    shifted.Data()[13] = -0.75f;
    AoSsaoPushBlock const o = MakeSsaoPushBlock(inverse, shifted, kW, kH, 1.5f, 2.0f, {}, 0);
    EXPECT_EQ(o.projectionOffset[0], -0.5f);
    EXPECT_EQ(o.projectionOffset[1], 0.75f);
    EXPECT_EQ(o.orthographic, 1u);
}

TEST_F(AoPassTest, StaleGroupsLiveFourTicksAndIdleOnesAreRetired)
{
    OwnedTexture const step = MakeStep(*this);
    OwnedTexture const other = MakeFloatImage([](u32, u32) { return ReversedDepth(5.0f); });
    // The blurs' groups are keyed by the pooled occlusion images; another
    // depth image beside the same key replaces them.
    FrameShown([&] { return std::vector<RGHandle>{Declare(step, AoMode::Gtao, 0, 0)}; }, 0);
    EXPECT_EQ(pass->RetiredCount(), 0u);
    FrameShown([&] { return std::vector<RGHandle>{Declare(other, AoMode::Gtao, 0, 1)}; }, 1);
    // Kept as a number to compare against later, since the test only relies on at least one group
    // having been replaced.
    usize const retired = pass->RetiredCount();
    ASSERT_GT(retired, 0u);
    // The pass ages by the graph's frame serial.
    u32 const last = AgingFrame(*graph);
    // The repeated serial must not count as another tick of age. Groups are still held at last + 3
    // and released at last + 4, so age follows the serial and not the number of calls.
    pass->Tick(last + 1);
    pass->Tick(last + 1);
    pass->Tick(last + 2);
    pass->Tick(last + 3);
    EXPECT_EQ(pass->RetiredCount(), retired);
    pass->Tick(last + 4);
    EXPECT_EQ(pass->RetiredCount(), 0u);

    // Groups whose key view has not come back for 64 frames are retired.
    usize const cached = pass->CachedGroups();
    ASSERT_GT(cached, 0u);
    // 60 is still within the idle limit of 64 frames and 100 is past it.
    pass->Tick(last + 60);
    EXPECT_EQ(pass->CachedGroups(), cached);
    pass->Tick(last + 100);
    EXPECT_EQ(pass->CachedGroups(), 0u);
    // Idle groups move to the retired list and are not dropped at once. The list was empty before,
    // so its size now equals the former cache size.
    EXPECT_EQ(pass->RetiredCount(), cached);
}

} // namespace
} // namespace foundation::render::testing
