// A pass whose pipelines were made side by side on the job system against
// the same pass made with its pipelines in turn: the same texels, bit for bit.
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Render/Gpu/PipelineBatch.h"
#include "Foundation/Render/Passes/AoPass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <cstring>

namespace foundation::render::testing
{
namespace
{

// Holds the passes and the three input images for the comparison. InTurnOcclusion fills the images
// and ExpectSameOcclusion reuses them, so the first must run before the second.
class PassPipelinesSideBySideTest : public ScreenPassTest
{
public:
    // Covers every pass that any of the tests makes; resetting a pointer that a test never filled
    // does nothing.
    void ReleasePasses() override
    {
        inTurn.reset();
        sideBySide.reset();
        ssr.reset();
        bloom.reset();
        clusters.reset();
    }

    // Occlusion of a step, then applied to a flat colour.
    std::vector<std::vector<f32>> Occlusion(AoPass& pass, OwnedTexture const& depth, OwnedTexture const& normals,
                                            OwnedTexture const& color)
    {
        Float4x4 const projection = Float4x4::PerspectiveFovRH(1.0f, f32(kW) / f32(kH), kNear, kFar);
        Float4x4 const inverse = Inverse(projection);
        FrameShown(
            [&]
            {
                // The order of the returned handles fixes the result: image 0 is the raw
                // occlusion, image 1 the colour with the occlusion applied.
                RGHandle const ao = pass.DeclareAo(*graph, ImportSampled(depth, u8"depth"),
                                                   ImportSampled(normals, u8"normal"), kW, kH, inverse, projection,
                                                   1.5f, 1.0f, 0, AoMode::Gtao, AoBudget{12, 2, 6}, 0);
                RGHandle const applied =
                    pass.DeclareApply(*graph, ImportSampled(color, u8"color"), ao, kW, kH, 0.5f);
                return std::vector<RGHandle>{ao, applied};
            });
        // Copied out of `shown`, which the next frame shown fills again, so that two runs can be
        // held side by side.
        std::vector<std::vector<f32>> texels;
        for (Shown const& image : shown)
            texels.push_back(image.texels);
        return texels;
    }

    // Side-by-side creation on a job system of four workers for the test's life.
    struct SideBySide
    {
        // Whether a job system already exists is noted in the initialiser, before the body starts
        // one; asked afterwards, the answer would no longer tell who owns it.
        SideBySide() : ownJobs(!core::HasGlobalJobSystem())
        {
            core::InitGlobalJobSystem(4);
            SetParallelPassPipelineCreation(true);
        }
        // Parallel creation is switched off before the workers go, so no pass is told to use a job
        // system that has stopped. One that was already running is left alone.
        ~SideBySide()
        {
            SetParallelPassPipelineCreation(false);
            if (ownJobs)
                core::ShutdownGlobalJobSystem();
        }
        bool ownJobs;
    };

    // The occlusion of a step by a pass made with its pipelines in turn.
    std::vector<std::vector<f32>> InTurnOcclusion()
    {
        // The left half lies at distance 5 and the right half at 4, so the step rises at kW / 2
        // and its foot is on the left.
        m_step = MakeFloatImage([](u32 x, u32) { return ReversedDepth(x < kW / 2 ? 5.0f : 4.0f); });
        m_normals = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0, 0, 0, 0}; });
        m_color = MakeHdrImage([](u32, u32) { return std::array<f32, 4>{0.8f, 0.4f, 0.2f, 1}; });
        inTurn = std::make_unique<AoPass>(*device, *shaders);
        EXPECT_EQ(inTurn->Initialize(), 0);
        std::vector<std::vector<f32>> texels = Occlusion(*inTurn, m_step, m_normals, m_color);
        // Looks at the texels only if both images came back; the caller asserts the count itself.
        if (texels.size() == 2)
        {
            // The foot of the step is darkened, the flat floor far from it is not.
            EXPECT_LT(shown[0].At(kW / 2 - 2, kH / 2)[0], 0.9f);
            // Column 2 is far from the step, so it must stay white to within a step and a half of
            // an 8-bit channel.
            EXPECT_NEAR(shown[0].At(2, kH / 2)[0], 1.0f, 1.5f / 255.0f);
        }
        return texels;
    }

    // Draws the same inputs with another pass. The expected texels have to come from
    // InTurnOcclusion in the same test.
    void ExpectSameOcclusion(AoPass& pass, std::vector<std::vector<f32>> const& expected)
    {
        std::vector<std::vector<f32>> const made = Occlusion(pass, m_step, m_normals, m_color);
        ASSERT_EQ(made.size(), expected.size());
        for (usize i = 0; i < made.size(); ++i)
        {
            // Equal lengths are settled first, because memcmp reads that many bytes from both
            // buffers.
            ASSERT_EQ(made[i].size(), expected[i].size());
            // Compares bit patterns, so even 0.0 against -0.0 counts as a difference, which a
            // float comparison would let through.
            EXPECT_EQ(std::memcmp(made[i].data(), expected[i].data(), made[i].size() * sizeof(f32)), 0) << i;
        }
    }

    std::unique_ptr<AoPass> inTurn;
    std::unique_ptr<AoPass> sideBySide;
    std::unique_ptr<SsrPass> ssr;
    std::unique_ptr<BloomPass> bloom;
    std::unique_ptr<ClusterSystem> clusters;

private:
    OwnedTexture m_step;
    OwnedTexture m_normals;
    OwnedTexture m_color;
};

TEST_F(PassPipelinesSideBySideTest, OcclusionMadeWithPipelinesSideBySideMatchesInTurnBitForBit)
{
    std::vector<std::vector<f32>> const expected = InTurnOcclusion();
    ASSERT_EQ(expected.size(), 2u);
    // Starts as a failure and lives outside the block, so the result is checked, and the frame
    // drawn, only after the job system scope has closed.
    int status = 1;
    {
        SideBySide const jobs;
        sideBySide = std::make_unique<AoPass>(*device, *shaders);
        status = sideBySide->Initialize();
    }
    ASSERT_EQ(status, 0);
    ExpectSameOcclusion(*sideBySide, expected);
}

TEST_F(PassPipelinesSideBySideTest, PassesBegunOnOneBatchGetTheirPipelinesOnlyWhenItRunsAndDrawAsInTurn)
{
    std::vector<std::vector<f32>> const expected = InTurnOcclusion();
    ASSERT_EQ(expected.size(), 2u);

    // Declared before the batch and so destroyed after it: a batch makes whatever it still holds
    // when it ends, and the workers must be there for that.
    SideBySide const jobs;
    PipelineBatch batch;
    sideBySide = std::make_unique<AoPass>(*device, *shaders);
    ssr = std::make_unique<SsrPass>(*device, *shaders);
    bloom = std::make_unique<BloomPass>(*device, *shaders);
    clusters = std::make_unique<ClusterSystem>(*device, *shaders, 2);
    // Begin only queues work and returns 0 once that is done; the pipelines arrive with Run.
    ASSERT_EQ(sideBySide->BeginInitialize(batch), 0);
    ASSERT_EQ(ssr->BeginInitialize(batch), 0);
    ASSERT_EQ(bloom->BeginInitialize(batch), 0);
    ASSERT_EQ(clusters->BeginInitialize(batch), 0);
    // Four occlusion pipelines, two reflection, two bloom and the cluster build.
    EXPECT_EQ(batch.Size(), 9u);
    // Finishing too early reports 1 but spoils nothing: the same two passes finish with 0 once the
    // batch has run.
    EXPECT_EQ(sideBySide->FinishInitialize(), 1);
    EXPECT_EQ(clusters->FinishInitialize(), 1);
    batch.Run();
    // Run empties the queue, which leaves nothing for the batch to make when it goes out of scope.
    EXPECT_EQ(batch.Size(), 0u);
    EXPECT_EQ(sideBySide->FinishInitialize(), 0);
    EXPECT_EQ(ssr->FinishInitialize(), 0);
    EXPECT_EQ(bloom->FinishInitialize(), 0);
    EXPECT_EQ(clusters->FinishInitialize(), 0);
    ExpectSameOcclusion(*sideBySide, expected);
}

TEST_F(PassPipelinesSideBySideTest, ABatchQueuesNothingForAMissingShaderAndMakesWhatIsLeftWhenItEnds)
{
    SideBySide const jobs;
    rhi::PipelineLayoutDesc empty;
    empty.label = u8"batch.test";
    rhi::PipelineLayout* layout = nullptr;
    ASSERT_EQ(device->CreatePipelineLayout(empty, layout), core::ErrorCode::Ok);
    // Gives `missing` a value that is not null and is never dereferenced, so the check below
    // proves that Queue itself cleared it.
    int stand = 0;
    rhi::RenderPipeline* missing = reinterpret_cast<rhi::RenderPipeline*>(&stand);
    // Made outside the block because the batch fills in this pass's pipelines as the block closes,
    // so the pass must outlive it.
    ssr = std::make_unique<SsrPass>(*device, *shaders);
    {
        PipelineBatch batch;
        FullscreenPipelineDesc desc;
        desc.shader = u8"no_such_shader";
        desc.label = u8"no_such_shader";
        desc.layout = layout;
        desc.format = TextureFormat::RGBA8Unorm;
        batch.Queue(*device, *shaders, desc, missing);
        EXPECT_EQ(missing, nullptr);
        // A shader that cannot be found takes no place in the batch, so the two entries counted
        // next belong to the reflection pass alone.
        EXPECT_EQ(batch.Size(), 0u);
        ASSERT_EQ(ssr->BeginInitialize(batch), 0);
        EXPECT_EQ(batch.Size(), 2u);
        EXPECT_EQ(ssr->FinishInitialize(), 1);
    }
    // The batch made the reflection pipelines as it went out of scope.
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(ssr->FinishInitialize(), 0);
    // Released only after the batch, whose description pointed at it, is gone.
    device->DestroyPipelineLayout(layout);
}

} // namespace
} // namespace foundation::render::testing
