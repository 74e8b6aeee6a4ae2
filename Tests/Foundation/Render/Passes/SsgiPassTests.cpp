/*
 * Runs the pass over a made-up scene, a dim grey floor in front of a bright red wall, and checks
 * both the light it adds and the graph it declares. Seen gives the distance and surface of each
 * row, and both the input images and the expectations come from it. Declare imports those images
 * into the open frame, so it has to be called inside FrameShown or between BeginFrame and
 * EndFrame. The pass keeps a history from frame to frame, so tests that need a fresh start
 * invalidate it first.
 */
#include "Foundation/Render/Passes/SsgiPass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"
#include "Support/LogCapture.h"

#include <cmath>

namespace foundation::render::testing
{
namespace
{



// A camera 1 above a white floor, facing a red wall 4 away: the distance
// along -z of what each row sees, and whether it is the wall.
std::pair<f32, bool> Seen(u32 y)
{
    // The centre of the row in NDC, with the top row near 1 and the bottom row near -1.
    f32 const ndcY = 1.0f - (f32(y) + 0.5f) / kHeight * 2.0f;
    f32 const dirY = ndcY * std::tan(kFov * 0.5f);
    // A ray that drops dirY per unit of distance meets the floor, 1 below, at -1 / dirY. With dirY
    // = -0.5 that is 2, so the row sees floor; with -0.2 it is 5, behind the wall at 4, so the row
    // sees wall.
    if (dirY < 0.0f && -1.0f / dirY < 4.0f)
        return {-1.0f / dirY, false};
    return {4.0f, true};
}

class SsgiPassTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        if (device == nullptr)
            return;
        pass = std::make_unique<SsgiPass>(*device, *shaders);
        ASSERT_EQ(pass->Initialize(), 0);
        projection = Float4x4::PerspectiveFovRH(kFov, f32(kWidth) / f32(kHeight), kNear, kFar);
        inverse = Inverse(projection);
        // The wall's red of 4 is well above the floor's 0.1, so light bounced from it stands out
        // in the red channel alone.
        color = MakeHdrImage([](u32, u32 y)
                             { return Seen(y).second ? std::array<f32, 4>{4, 0, 0, 1} : std::array<f32, 4>{0.1f, 0.1f, 0.1f, 1}; });
        depth = MakeFloatImage([](u32, u32 y) { return ReversedDepth(Seen(y).first); });
        // Serves as both normal and velocity; no motion means each pixel finds its history at its
        // own place.
        zero = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0, 0, 0, 0}; });
        white = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{1, 1, 1, 1}; });
    }

    void ReleasePasses() override
    {
        // The pass goes before the buffer that its bind groups may still refer to.
        pass.reset();
        device->DestroyBuffer(sh);
    }

    // The view always starts at 0, 0 and fills the given size, while the imported images keep
    // theirs; other sizes therefore suit frames that are declared but not drawn.
    RGHandle Declare(u32 frame, SsgiPass::Params const& params = {}, SsgiPass::Sky const& sky = {},
                     u32 width = kWidth, u32 height = kHeight, u32 slot = 0)
    {
        return pass->DeclareSsgi(*graph, ImportSampled(color, u8"color"), ImportSampled(depth, u8"depth"),
                                 ImportSampled(zero, u8"normal"), ImportSampled(zero, u8"velocity"),
                                 ImportSampled(white, u8"albedo"), sky, width, height, 0, 0, width, height, inverse,
                                 projection, params, slot, frame);
    }

    u32 Count(char const* name) const
    {
        u32 count = 0;
        for (std::string const& pass : PassNames())
            count += pass == name ? 1 : 0;
        return count;
    }

    std::unique_ptr<SsgiPass> pass;
    Float4x4 projection;
    Float4x4 inverse;
    OwnedTexture color;
    OwnedTexture depth;
    OwnedTexture zero;
    OwnedTexture white;
    rhi::Buffer* sh = nullptr;
};

TEST_F(SsgiPassTest, TheFloorBeforeARedWallTurnsRed)
{
    u32 const x = kWidth / 2;
    u32 y = kHeight - 1;
    // Climbs from the bottom row while the next row up is still nearer than 3.6. It ends on floor
    // about 0.4 short of the wall, where the bounce is strong, and cannot reach the wall, whose
    // rows report 4.
    while (y > 0 && Seen(y - 1).first < 3.6f)
        --y;
    ASSERT_FALSE(Seen(y).second);
    SsgiPass::Params params;
    // The most rays the pass will send: larger values are clamped to 4.
    params.rays = 4;
    FrameShown([&] { return std::vector<RGHandle>{Declare(0, params)}; });
    std::array<f32, 4> const lit = shown[0].At(x, y);
    // The input floor is 0.1 in each channel. The wall has no green or blue, so only red may rise.
    EXPECT_GT(lit[0], 0.1f + 0.05f) << "red light from the wall";
    EXPECT_NEAR(lit[1], 0.1f, 0.02f);
    EXPECT_NEAR(lit[2], 0.1f, 0.02f);
    // Without the sky nothing stands in where rays miss: the far floor,
    // which sees the wall little, gains less.
    EXPECT_LT(shown[0].At(x, kHeight - 1)[0], lit[0]);

    // The forward pass lit the floor with the ambient colour already: rays
    // that find nothing add nothing, and of the wall's red only what passes
    // the ambient is new.
    SsgiPass::Sky ambient;
    ambient.ambient = {0.5f, 0.5f, 0.5f};
    // Drops what the first frame gathered; otherwise its stronger red would blend into the frame
    // with ambient light.
    pass->InvalidateHistory(0);
    FrameShown([&] { return std::vector<RGHandle>{Declare(1, params, ambient)}; }, 1);
    std::array<f32, 4> const withAmbient = shown[0].At(x, y);
    EXPECT_NEAR(withAmbient[1], 0.1f, 0.02f);
    EXPECT_NEAR(withAmbient[2], 0.1f, 0.02f);
    EXPECT_GT(withAmbient[0], 0.1f + 0.02f);
    // Still brighter than the input but less so than before, because the part of the red that the
    // ambient already covers is not added again.
    EXPECT_LT(withAmbient[0], lit[0]);
    EXPECT_NEAR(shown[0].At(x, kHeight - 1)[1], 0.1f, 0.02f) << "the far floor gains no ambient twice";
}

// An unusable history is not read: NaNs in it (what an image never written
// may hold) neither reach the frame nor stay in the new history.
TEST_F(SsgiPassTest, AnInvalidatedHistoryFullOfNaNsLeavesNoTrace)
{
    u32 const x = kWidth / 2;
    u32 const y = kHeight - 4;
    FrameShown([&] { return std::vector<RGHandle>{Declare(0)}; }, 0);
    // The reference value, from a first frame drawn before any NaN is put in. That frame also
    // gives the pass a history to fill.
    f32 const lit = shown[0].At(x, y)[0];
    pass->InvalidateHistory(0);
    FillPreviousHistoryWithNaN(pass->History(0));
    // Frame 2 shows that the invalid history is not read, and frame 3, which may read what frame 2
    // wrote, that no NaN was carried on. A NaN fails the check below, since no comparison with it
    // holds.
    for (u32 frame = 2; frame < 4; ++frame)
    {
        FrameShown([&] { return std::vector<RGHandle>{Declare(frame)}; }, frame);
        EXPECT_NEAR(shown[0].At(x, y)[0], lit, 0.05f) << "frame " << frame;
    }
}

TEST_F(SsgiPassTest, QuarterSizesAndTheDenoiseChain)
{
    struct Size
    {
        u32 width, height, quarterWidth, quarterHeight;
    };
    // A quarter of each side, rounded down but at least 1: 9 gives 2, 180 gives 45, and both 3 and
    // 1 give 1.
    for (Size const s : {Size{3, 3, 1, 1}, Size{9, 9, 2, 2}, Size{320, 180, 80, 45}, Size{1, 1, 1, 1}})
    {
        graph->BeginFrame(0);
        ASSERT_TRUE(Declare(0, {}, {}, s.width, s.height).IsValid());
        rendergraph::RenderGraphResource const* quarter = graph->Resolve(graph->GetResource(u8"ssgi.scene.quarter"));
        ASSERT_NE(quarter, nullptr);
        EXPECT_EQ(quarter->textureDesc.width, s.quarterWidth);
        EXPECT_EQ(quarter->textureDesc.height, s.quarterHeight);
        graph->ClearPasses();
        graph->EndFrame();
    }

    struct Chain
    {
        bool denoise;
        u32 iterations;
        u32 debugMode;
        u32 denoisePasses;
        std::array<f32, 4> steps;
    };
    // Seven iterations are cut to four, with steps that double from 1 to 8; two iterations leave
    // the last two steps at 0. No iterations, a debug mode or denoising switched off each give no
    // denoise pass at all.
    Chain const chains[] = {
        {true, 7, 0, 4, {1, 2, 4, 8}}, {true, 4, 0, 4, {1, 2, 4, 8}}, {true, 2, 0, 2, {1, 2, 0, 0}},
        {true, 0, 0, 0, {}},           {true, 4, 1, 0, {}},           {false, 4, 0, 0, {}},
    };
    for (Chain const& c : chains)
    {
        SCOPED_TRACE(c.iterations);
        SsgiPass::Params params;
        params.denoise = c.denoise;
        params.denoiseIterations = c.iterations;
        params.debugMode = c.debugMode;
        graph->BeginFrame(0);
        RGHandle const scene = Declare(0, params);
        EXPECT_EQ(graph->Resolve(scene)->name, Text("ssgi.scene"));
        std::vector<std::string> const names = PassNames();
        std::vector<std::string> want = {"ssgi.down", "ssgi.trace", "ssgi.blur", "ssgi.resolve"};
        for (u32 i = 0; i < c.denoisePasses; ++i)
            want.push_back("ssgi.denoise" + std::to_string(i + 1));
        // Without denoising the chain ends at the resolve, which then yields the scene itself; the
        // composite exists only to add the denoised light.
        if (c.denoisePasses > 0)
            want.push_back("ssgi.composite");
        // The whole list is compared, so an extra pass or a changed order fails too.
        EXPECT_EQ(names, want);
        EXPECT_EQ(graph->GetResource(u8"ssgi.accum").IsValid(), c.denoisePasses > 0);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(pass->LastDenoiseSteps()[i], c.steps[i]) << i;
        EXPECT_EQ(pass->LastResolve().denoising, c.denoisePasses > 0 ? 1u : 0u);
        graph->ClearPasses();
        graph->EndFrame();
    }
}

TEST_F(SsgiPassTest, TheSkyBufferOrTheDummyAndItsGeneration)
{
    // Without a sky: nothing read, intensity 0.
    FrameShown([&] { return std::vector<RGHandle>{Declare(0)}; });
    EXPECT_EQ(pass->LastResolve().skyIntensity, 0.0f);
    // The starting count, with no sky buffer given; later checks are relative to it.
    u64 const built = pass->BindGroupsBuilt();
    EXPECT_EQ(built, 2u) << "resolve and composite";

    rhi::BufferDesc desc;
    desc.size = SsgiPass::kShBytes;
    desc.usage = rhi::BufferUsage::Storage | rhi::BufferUsage::CopyDst;
    desc.label = u8"sh";
    ASSERT_EQ(device->CreateBuffer(desc, sh), core::ErrorCode::Ok);
    auto withSky = [&](u64 generation)
    {
        SsgiPass::Sky sky;
        sky.shBuffer = sh;
        // Imported in the frame that uses it, so that the handle can be looked for among the
        // accesses of this frame's passes.
        sky.shBufferHandle = graph->ImportBuffer(u8"sky.sh", sh);
        sky.shGeneration = generation;
        sky.intensity = 0.5f;
        RGHandle const scene = Declare(1, {}, sky);
        // Some pass must declare the read: a buffer that is bound but not declared would be
        // unknown to the graph, which could not order or synchronise its use.
        bool readsBuffer = false;
        for (rendergraph::RenderGraphPass const* p : graph->Passes())
            for (rendergraph::RGResourceAccess const& access : p->accesses)
                readsBuffer = readsBuffer || access.handle == sky.shBufferHandle;
        EXPECT_TRUE(readsBuffer);
        return std::vector<RGHandle>{scene};
    };
    FrameShown([&] { return withSky(7); }, 1);
    EXPECT_EQ(pass->LastResolve().skyIntensity, 0.5f);
    // The real buffer takes the place of the dummy, so the resolve and composite groups are both
    // built anew.
    EXPECT_EQ(pass->BindGroupsBuilt(), built + 2);
    FrameShown([&] { return withSky(7); }, 2);
    // Counted after a second frame with generation 7, so that growth from here on comes from the
    // new generation and not from the first use of the buffer.
    u64 const steady = pass->BindGroupsBuilt();
    usize const retired = pass->RetiredCount();
    // A new IBL generation: new resolve and composite groups, the old retired.
    FrameShown([&] { return withSky(8); }, 3);
    EXPECT_GE(pass->BindGroupsBuilt(), steady + 2);
    EXPECT_GT(pass->RetiredCount(), retired);
}

TEST_F(SsgiPassTest, TracePushBlockClampsAndABrokenReloadWarnsOnce)
{
    struct Case
    {
        i32 rays, sentRays, steps, sentSteps;
        f32 param1, sent1, param2, sent2, param3, sent3;
    };
    // Each value is followed by what should be sent. Rays are held to 1 to 4, so 9 becomes 4 and
    // -3 becomes 1; steps are at least 1; the three parameters have floors of 0.1, 0.01 and 0.001.
    // The last row is in range and passes unchanged.
    Case const cases[] = {
        {9, 4, 12, 12, 4.0f, 4.0f, 3.0f, 3.0f, 0.6f, 0.6f},
        {0, 1, 0, 1, 0.0f, 0.1f, 0.0f, 0.01f, 0.0f, 0.001f},
        {-3, 1, -2, 1, 0.05f, 0.1f, 0.005f, 0.01f, 0.0005f, 0.001f},
        {2, 2, 1, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    for (Case const& c : cases)
    {
        SsgiPass::Params params;
        params.rays = c.rays;
        params.steps = c.steps;
        params.traceParam1 = c.param1;
        params.traceParam2 = c.param2;
        params.traceParam3 = c.param3;
        SsgiTracePushBlock const push =
            SsgiPass::MakeTracePushBlock(inverse, projection, params, 320, 180, 0, 0, 320, 180, false, 77);
        EXPECT_EQ(push.rays, c.sentRays);
        EXPECT_EQ(push.steps, c.sentSteps);
        EXPECT_EQ(push.traceParam1, c.sent1);
        EXPECT_EQ(push.traceParam2, c.sent2);
        EXPECT_EQ(push.traceParam3, c.sent3);
        EXPECT_EQ(push.frame, 77u);
        EXPECT_EQ(push.flipY, -1.0f);
    }

    // Frames with a shader broken: the colour passes through, nothing is declared.
    auto const broken = [&](u32 first, u32 end)
    {
        // Runs the frames from `first` up to but not including `end`.
        for (u32 frame = first; frame < end; ++frame)
        {
            graph->BeginFrame(int(frame));
            RGHandle const input = ImportSampled(color, u8"color");
            RGHandle const d = ImportSampled(depth, u8"depth");
            // The depth handle fills the places of normal, velocity and albedo as well, which is
            // enough because no pass is declared to sample them. Getting the input handle back
            // lets the caller go on as if the pass were absent.
            EXPECT_EQ(pass->DeclareSsgi(*graph, input, d, d, d, d, {}, kWidth, kHeight, 0, 0, kWidth, kHeight,
                                        inverse, projection, {}, 0, frame),
                      input);
            EXPECT_TRUE(graph->Passes().Size() == 0);
            graph->ClearPasses();
            graph->EndFrame();
        }
    };
    // Starts listening before the shader is broken, so the first warning is caught.
    foundation::testing::LogCapture log;
    shaders->RegisterSource(u8"ssgi_blur", shaders::ShaderStage::Fragment, u8"not a shader", u8"main", {});
    // The new source takes effect through the invalidation, which makes the pass rebuild at its
    // next declaration.
    shaders->InvalidateShader(u8"ssgi_blur");
    broken(0, 3);
    // Three broken frames, one message: the failure is reported when it is met, not once a frame.
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "Render");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "SSGI pipelines failed to rebuild after shader reload - the pass is OFF (shader/binary "
                           "mismatch? restart with a rebuilt editor)");
    shaders->RemoveSource(u8"ssgi_blur");
    shaders->InvalidateShader(u8"ssgi_blur");
    // With the source restored, the next declaration rebuilds the pipelines without another
    // Initialize, and the full chain is back.
    FrameShown([&] { return std::vector<RGHandle>{Declare(3)}; }, 3);
    EXPECT_TRUE(PassDeclared("ssgi.composite"));

    // Broken by a later reload of another of its shaders: warned again, once.
    shaders->RegisterSource(u8"ssgi_down", shaders::ShaderStage::Fragment, u8"not a shader", u8"main", {});
    shaders->InvalidateShader(u8"ssgi_down");
    broken(4, 6);
    // The recovery in between makes the warning due again, so two more broken frames add exactly
    // one message to the first.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render").size(), 2u);
    shaders->RemoveSource(u8"ssgi_down");
    shaders->InvalidateShader(u8"ssgi_down");
}

} // namespace
} // namespace foundation::render::testing
