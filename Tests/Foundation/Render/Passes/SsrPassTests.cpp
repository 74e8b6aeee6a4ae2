/*
 * Checks the reflection pass against a scene whose answer can be worked out by hand: a camera one
 * unit above a flat floor, facing a wall ten units away. Seen gives the distance and surface for a
 * row of pixels, and SetUp turns it into the colour, depth and albedo images that Declare hands to
 * the pass. Some tests run frames through FrameShown and compare pixels in shown; others stop at
 * push constants or declarations. Frames that share a slot build on the history left by earlier
 * ones, so their order matters.
 */
#include "Foundation/Render/Passes/SsrPass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"
#include "Support/LogCapture.h"

#include <cmath>
#include <limits>

namespace foundation::render::testing
{
namespace
{

constexpr f32 kWallDistance = 10.0f;
constexpr std::array<f32, 4> kWall{1.0f, 0.5f, 0.25f, 1.0f};
constexpr std::array<f32, 4> kFloor{0.1f, 0.1f, 0.1f, 1.0f};

constexpr char kWarning[] = "SSR pipelines failed to rebuild after shader reload - the pass is OFF (shader/binary "
                            "mismatch? restart with a rebuilt editor)";

// What the pixel sees from a camera 1 above a floor, looking along -z at a
// wall 10 away: the distance along -z, and whether it is the wall.
std::pair<f32, bool> Seen(u32, u32 y)
{
    // The ray has a z of -1, so dirY is the height it gains per unit of distance. From a height of
    // 1 it meets the floor at -1 / dirY: a slope of -0.25 gives 4, while -0.05 gives 20, which
    // lies behind the wall, so the wall is seen.
    f32 const tanY = std::tan(kFov * 0.5f);
    f32 const ndcY = 1.0f - (f32(y) + 0.5f) / kHeight * 2.0f;
    f32 const dirY = ndcY * tanY;
    if (dirY < 0.0f)
    {
        f32 const floorDistance = -1.0f / dirY;
        if (floorDistance < kWallDistance)
            return {floorDistance, false};
    }
    return {kWallDistance, true};
}


class SsrPassTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        if (device == nullptr)
            return;
        pass = std::make_unique<SsrPass>(*device, *shaders);
        ASSERT_EQ(pass->Initialize(), 0);
        projection = Float4x4::PerspectiveFovRH(kFov, f32(kWidth) / f32(kHeight), kNear, kFar);
        inverse = Inverse(projection);
        color = MakeHdrImage([](u32 x, u32 y) { return Seen(x, y).second ? kWall : kFloor; });
        depth = MakeFloatImage([](u32 x, u32 y) { return ReversedDepth(Seen(x, y).first); });
        zero = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0, 0, 0, 0}; });
        std::vector<u8> smooth(u64(kWidth) * kHeight * 2, 0);
        material = MakeTexture(TextureFormat::RG8Unorm, kWidth, kHeight, rhi::TextureUsage::Sampled, smooth.data(), 2);
        // Grey dielectrics; half of the floor's light is the environment's reflection.
        std::vector<u8> grey(u64(kWidth) * kHeight * 4, 128);
        // The alpha channel carries the environment's share of the light: 128 / 255, about 0.502,
        // on the floor and 0 on the wall. The first test uses the same share to split the
        // composited floor colour.
        for (u32 y = 0; y < kHeight; ++y)
            for (u32 x = 0; x < kWidth; ++x)
                grey[(u64(y) * kWidth + x) * 4 + 3] = Seen(x, y).second ? 0 : 128;
        albedo =
            MakeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, rhi::TextureUsage::Sampled, grey.data(), 4);
    }

    void ReleasePasses() override { pass.reset(); }

    // The viewport starts at 0, 0 and spans the given width and the full height. The frame number
    // has no effect here; the index that counts is the one given to FrameShown or BeginFrame.
    RGHandle Declare([[maybe_unused]] u32 frame, u32 width = kWidth, u32 slot = 0, SsrPass::Params const& params = {})
    {
        return pass->DeclareSsr(*graph, ImportSampled(color, u8"color"), ImportSampled(depth, u8"depth"),
                                ImportSampled(zero, u8"normal"), ImportSampled(material, u8"material"),
                                ImportSampled(albedo, u8"albedo"), ImportSampled(zero, u8"velocity"), width, kHeight, 0, 0, width, kHeight, inverse,
                                projection, params, slot);
    }

    std::unique_ptr<SsrPass> pass;
    Float4x4 projection;
    Float4x4 inverse;
    OwnedTexture color;
    OwnedTexture depth;
    OwnedTexture zero;
    OwnedTexture material;
    OwnedTexture albedo;
};

TEST_F(SsrPassTest, TheFloorReflectsTheWallAndTheWallReflectsNothing)
{
    u32 const x = kWidth / 2;
    u32 const floorY = kHeight * 3 / 4;
    u32 const wallY = kHeight / 4;
    ASSERT_FALSE(Seen(x, floorY).second);
    FrameShown(
        [&]
        {
            // The declaration must come first, because ssr.refl is looked up in the graph by name.
            // The order of the list sets the indices of shown: 0 is the composited colour, 1 the
            // reflection.
            RGHandle const scene = Declare(0);
            return std::vector<RGHandle>{scene, graph->GetResource(u8"ssr.refl")};
        });
    std::array<f32, 4> const reflection = shown[1].At(x, floorY);
    EXPECT_GT(reflection[3], 0.5f);
    EXPECT_EQ(shown[1].At(x, wallY)[3], 0.0f);
    // Composited: the hit's reflection replaces the environment's half of the
    // floor's light, weighted by the confidence; the wall is unchanged.
    std::array<f32, 4> const floor = shown[0].At(x, floorY);
    f32 const share = 128.0f / 255.0f;
    f32 const w = reflection[3];
    // Solves the composite for the unknown reflectance. What is left of the floor is 0.1 * (1 - w
    // * share), about 0.05 at full confidence; the remainder over the wall's light is the
    // response.
    f32 const kept = kFloor[0] * (1.0f - w * share);
    f32 const responseRed = (floor[0] - kept) / (w * kWall[0]);
    f32 const responseGreen = (floor[1] - kept) / (w * kWall[1]);
    // Taken with the split above, the reflection image holds a net change, the hit's light less
    // the environment part it replaces, so adding it times the confidence gives the frame.
    EXPECT_NEAR(floor[0], kFloor[0] + reflection[0] * w, 0.01f);
    EXPECT_GT(responseRed, 0.04f) << "at least a dielectric's reflectance";
    EXPECT_LT(responseRed, 1.0f);
    EXPECT_NEAR(responseGreen, responseRed, 0.02f) << "a grey surface reflects the wall's colour unchanged";
    EXPECT_LT(floor[0], kFloor[0] + w * kWall[0]) << "not the hit's full colour on top of the floor";
    EXPECT_NEAR(shown[0].At(x, wallY)[0], kWall[0], 1e-3f);
    EXPECT_EQ(pass->LastResolve().historyWeight, 0.0f);

    FrameShown([&] { return std::vector<RGHandle>{Declare(1)}; }, 1);
    EXPECT_EQ(pass->LastResolve().historyWeight, 1.0f);
    // The same reflection blended with itself stays.
    EXPECT_NEAR(shown[0].At(x, floorY)[0], floor[0], 0.01f);
    pass->InvalidateHistory(0);
    FrameShown([&] { return std::vector<RGHandle>{Declare(2)}; }, 2);
    EXPECT_EQ(pass->LastResolve().historyWeight, 0.0f);
}

// An unusable history is not read: NaNs in it (what an image never written
// may hold) neither reach the frame nor stay in the new history.
TEST_F(SsrPassTest, AnInvalidatedHistoryFullOfNaNsLeavesNoTrace)
{
    u32 const x = kWidth / 2;
    u32 const floorY = kHeight * 3 / 4;
    FrameShown([&] { return std::vector<RGHandle>{Declare(0)}; }, 0);
    f32 const floor = shown[0].At(x, floorY)[0];
    pass->InvalidateHistory(0);
    FillPreviousHistoryWithNaN(pass->History(0));
    // Frame 2 must ignore the NaNs, and frame 3 blends with what frame 2 wrote. Multiplying the
    // old value by a weight of 0 would not do, since NaN times 0 is NaN.
    for (u32 frame = 2; frame < 4; ++frame)
    {
        FrameShown([&] { return std::vector<RGHandle>{Declare(frame)}; }, frame);
        EXPECT_NEAR(shown[0].At(x, floorY)[0], floor, 0.01f) << "frame " << frame;
    }
}

TEST_F(SsrPassTest, TracePushConstants)
{
    Float4x4 perspective = projection;
    perspective.Data()[8] = 0.25f;
    perspective.Data()[9] = -0.5f;
    Float4x4 ortho = Float4x4::OrthographicRH(8.0f, 4.0f, 0.1f, 50.0f);
    ortho.Data()[12] = 0.75f;
    ortho.Data()[13] = -0.125f;
    struct Case
    {
        Float4x4 const* projection;
        f32 offsetX, offsetY;
        i32 maxSteps, sentSteps;
        f32 traceParam2, sentParam2;
        f32 traceParam4, sentParam4;
    };
    f32 const nan = std::numeric_limits<f32>::quiet_NaN();
    // A right-handed perspective divides by -z, which turns the off-centre terms at 8 and 9 into a
    // subtraction, while an orthographic matrix adds those at 12 and 13. Negating the latter lets
    // one formula, scaled position minus offset, serve both. The other pairs show the limits:
    // steps of 0 or -5 become 1, traceParam2 does not go below 0.0001, and a negative or NaN
    // traceParam4 becomes 0.
    Case const cases[] = {
        {&perspective, 0.25f, -0.5f, 96, 96, 0.1f, 0.1f, 1.0f, 1.0f},
        {&ortho, -0.75f, 0.125f, 0, 1, 0.0f, 0.0001f, -2.0f, 0.0f},
        {&perspective, 0.25f, -0.5f, -5, 1, 0.00001f, 0.0001f, nan, 0.0f},
    };
    for (Case const& c : cases)
    {
        SsrPass::Params params;
        params.maxSteps = c.maxSteps;
        params.traceParam2 = c.traceParam2;
        params.traceParam4 = c.traceParam4;
        params.intensity = 0.5f;
        SsrTracePushBlock const push =
            SsrPass::MakeTracePushBlock(inverse, *c.projection, params, 320, 180, 32, 18, 160, 90, false);
        EXPECT_EQ(push.projectionOffset[0], c.offsetX);
        EXPECT_EQ(push.projectionOffset[1], c.offsetY);
        EXPECT_EQ(push.projectionScaleX, c.projection->Data()[0]);
        EXPECT_EQ(push.projectionScaleY, c.projection->Data()[5]);
        EXPECT_EQ(push.maxSteps, c.sentSteps);
        EXPECT_EQ(push.traceParam2, c.sentParam2);
        EXPECT_EQ(push.traceParam4, c.sentParam4);
        EXPECT_EQ(push.intensity, 0.5f);
        EXPECT_EQ(push.flipY, -1.0f);
        // The viewport is sent as fractions of the target: 32 / 320 and 18 / 180 are 0.1, 160 /
        // 320 and 90 / 180 are 0.5.
        EXPECT_EQ(push.viewport[0], 0.1f);
        EXPECT_EQ(push.viewport[1], 0.1f);
        EXPECT_EQ(push.viewport[2], 0.5f);
        EXPECT_EQ(push.viewport[3], 0.5f);
    }
    EXPECT_EQ(SsrPass::MakeTracePushBlock(inverse, projection, {}, 320, 180, 0, 0, 320, 180, true).flipY, 1.0f);
}

TEST_F(SsrPassTest, SizesSlotsAndABrokenReloadWarnOnce)
{
    graph->BeginFrame(0);
    RGHandle const input = ImportSampled(color, u8"color");
    RGHandle const d = ImportSampled(depth, u8"depth");
    // Two refusals: a width of 0, and a slot equal to kMaxHistorySlots, one past the last valid
    // index. Both return the input handle, so a caller can chain the result.
    EXPECT_EQ(pass->DeclareSsr(*graph, input, d, d, d, d, d, 0, kHeight, 0, 0, 0, kHeight, inverse, projection, {}, 0),
              input);
    EXPECT_EQ(pass->DeclareSsr(*graph, input, d, d, d, d, d, kWidth, kHeight, 0, 0, kWidth, kHeight, inverse, projection,
                               {}, kMaxHistorySlots),
              input);
    EXPECT_TRUE(graph->Passes().Size() == 0);
    // One pixel wide: both passes.
    EXPECT_NE(Declare(0, 1), input);
    EXPECT_TRUE(PassDeclared("ssr.trace"));
    EXPECT_TRUE(PassDeclared("ssr.resolve"));
    graph->ClearPasses();
    graph->EndFrame();

    // Frames with a shader broken: the colour passes through, nothing is declared.
    auto const broken = [&](u32 first, u32 end)
    {
        for (u32 frame = first; frame < end; ++frame)
        {
            graph->BeginFrame(int(frame));
            RGHandle const c = ImportSampled(color, u8"color");
            EXPECT_EQ(pass->DeclareSsr(*graph, c, d, d, d, d, d, kWidth, kHeight, 0, 0, kWidth, kHeight, inverse,
                                       projection, {}, 0),
                      c);
            // This also holds when ssr_resolve is the broken shader: the trace is not declared
            // without a working resolve.
            EXPECT_FALSE(PassDeclared("ssr.trace"));
            graph->ClearPasses();
            graph->EndFrame();
        }
    };
    // Capturing starts before the shader breaks, and three broken frames must give one warning,
    // not three.
    foundation::testing::LogCapture log;
    shaders->RegisterSource(u8"ssr", shaders::ShaderStage::Fragment, u8"not a shader", u8"main", {});
    shaders->InvalidateShader(u8"ssr");
    broken(1, 4);
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Render");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], kWarning);

    // Dropping the override and invalidating lets the next frame rebuild from the working source.
    // That success also re-arms the warning, which the second breakage relies on.
    shaders->RemoveSource(u8"ssr");
    shaders->InvalidateShader(u8"ssr");
    FrameShown([&] { return std::vector<RGHandle>{Declare(4)}; }, 4);
    EXPECT_TRUE(PassDeclared("ssr.resolve"));
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render").size(), 1u);

    // Broken by a later reload: warned again, once.
    shaders->RegisterSource(u8"ssr_resolve", shaders::ShaderStage::Fragment, u8"not a shader", u8"main", {});
    shaders->InvalidateShader(u8"ssr_resolve");
    broken(5, 7);
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"), (std::vector<std::string>{kWarning, kWarning}));
    shaders->RemoveSource(u8"ssr_resolve");
    shaders->InvalidateShader(u8"ssr_resolve");
}

} // namespace
} // namespace foundation::render::testing
