/*
 * Checks a four-sample resolve pass by drawing one triangle with a known edge and comparing the
 * resolved texels with values worked out by hand. Set-up builds the fill pipeline, the forward
 * pass clears and fills five multisampled targets, and the pass under test is declared on top of
 * them in the same graph. FrameShown then runs the frame and leaves the images in `shown`, in the
 * order in which the callback returned their handles. Tests that only look at declarations open a
 * frame themselves and clear its passes before ending it, so nothing is drawn.
 */
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Passes/MsaaResolvePass.h"
#include "Foundation/Render/Support/ScreenPassFixture.h"

#include <cmath>

namespace foundation::render::testing
{
namespace
{

// Pixel 20's centre: its samples at x offsets 0.375 and 0.125 (0 and 2 of
// the standard four) lie left of it, 0.875 and 0.625 right.
constexpr f32 kEdge = 20.5f;

// A triangle over everything left of the edge, writing one value per target;
// the edge leans by `slope` NDC units in x per NDC unit of y.
constexpr char kFillVertex[] = R"(
struct FillConstants { float edgeNdc; float slope; };
[[vk::push_constant]] ConstantBuffer<FillConstants> Push;
float4 main(uint id : SV_VertexID) : SV_Position
{
    float2 corners[3] = { float2(-9.0, -3.0), float2(Push.edgeNdc - 3.0 * Push.slope, -3.0),
                          float2(Push.edgeNdc + 3.0 * Push.slope, 3.0) };
    return float4(corners[id], 0.5, 1.0);
}
)";

// These values survive their formats without loss: the first two targets hold exact binary
// fractions, and 0.8 and 0.6 are 204/255 and 153/255. A mismatch after the resolve therefore comes
// from picking or averaging samples, not from storing them.
constexpr char kFillPixel[] = R"(
struct Targets
{
    float2 normal : SV_Target0;
    float2 velocity : SV_Target1;
    float2 material : SV_Target2;
    float4 albedo : SV_Target3;
};
Targets main(float4 position : SV_Position)
{
    Targets o;
    o.normal = float2(0.75, 0.5);
    o.velocity = float2(-0.125, 0.25);
    o.material = float2(0.8, 0.6);
    o.albedo = float4(1.0, 0.5, 0.0, 1.0);
    return o;
}
)";

// Apart from the albedo's alpha, every channel in use differs from the triangle's value, so a
// resolved texel tells which sample it came from. Averaging the normal over half coverage would
// give (0.5, 0.0), which is neither (0.75, 0.5) nor (0.25, -0.5).
struct Cleared
{
    static constexpr rhi::ClearColor normal{0.25f, -0.5f, 0.0f, 0.0f};
    static constexpr rhi::ClearColor velocity{0.0625f, 0.125f, 0.0f, 0.0f};
    static constexpr rhi::ClearColor material{0.2f, 0.4f, 0.0f, 0.0f};
    static constexpr rhi::ClearColor albedo{0.0f, 0.0f, 1.0f, 1.0f};
};

class MsaaResolvePassTest : public ScreenPassTest
{
public:
    void SetUp() override
    {
        ScreenPassTest::SetUp();
        // The base set-up can leave no device; nothing below may run then, since each step needs
        // one.
        if (device == nullptr)
            return;
        // Registered before the pipeline is described, because GetVariant below looks both stages
        // up by this name.
        RegisterShader("test_msaa_fill", kFillVertex, kFillPixel);
        pass = std::make_unique<MsaaResolvePass>(*device, *shaders);
        ASSERT_EQ(pass->Initialize(), 0);
        // Eight bytes at offset 0 for the vertex stage: the two floats of FillConstants. The draw
        // in DeclareForward pushes the same range, so the three must change together.
        rhi::PushConstantRange const push{rhi::ShaderStage::Vertex, 0, 8, 0};
        rhi::PipelineLayoutDesc layout;
        layout.pushConstantRanges = {&push, 1};
        ASSERT_EQ(device->CreatePipelineLayout(layout, m_fillLayout), core::ErrorCode::Ok);
        rhi::ColorTargetState targets[4];
        // Same order as SV_Target0 to SV_Target3 in the pixel shader and as the colour targets
        // bound in DeclareForward.
        TextureFormat const formats[4] = {TextureFormat::RG16Float, TextureFormat::RG16Float, TextureFormat::RG8Unorm,
                                          TextureFormat::RGBA8Unorm};
        for (u32 i = 0; i < 4; ++i)
            targets[i].format = formats[i];
        rhi::DepthStencilState depth;
        depth.format = TextureFormat::Depth32Float;
        // The test has to be on for depth to be written at all; comparing with Always then lets
        // the triangle's 0.5 replace the cleared 0 whatever the depth convention.
        depth.depthTestEnabled = true;
        depth.depthWriteEnabled = true;
        depth.depthCompare = rhi::CompareFunction::Always;
        rhi::RenderPipelineDesc pipeline;
        pipeline.layout = m_fillLayout;
        pipeline.vertexModule = shaders->GetVariant(u8"test_msaa_fill", shaders::ShaderStage::Vertex, 0);
        pipeline.fragment = rhi::FragmentState{
            shaders->GetVariant(u8"test_msaa_fill", shaders::ShaderStage::Fragment, 0), {}, {targets, 4}};
        // Without culling the winding of the three corners does not matter.
        pipeline.primitive.cullMode = rhi::CullMode::None;
        pipeline.depthStencil = depth;
        // Must equal the sample count of the targets that DeclareForward creates.
        pipeline.sampleCount = 4;
        pipeline.label = u8"test_msaa_fill";
        ASSERT_EQ(device->CreateRenderPipeline(pipeline, m_fill), core::ErrorCode::Ok);
    }

    void ReleasePasses() override
    {
        // The pass goes first, while the queue it may have been given still exists; the queue is
        // flushed next, and the device objects made by SetUp go last.
        pass.reset();
        retire.Flush();
        device->DestroyRenderPipeline(m_fill);
        device->DestroyPipelineLayout(m_fillLayout);
    }

    // The five multisampled forward targets: cleared, then the triangle.
    MsaaResolveTargets DeclareForward(f32 slope = 0.0f)
    {
        // Every target is kW by kH with four samples, since the attachments of one pass must agree
        // in size and sample count.
        auto target = [&](char const* name, TextureFormat format)
        {
            rendergraph::RGTextureDesc desc(format, kW, kH);
            desc.sampleCount = 4;
            return graph->CreateTransient(Text(name), desc);
        };
        MsaaResolveTargets ms;
        ms.normal = target("ms.normal", TextureFormat::RG16Float);
        ms.velocity = target("ms.velocity", TextureFormat::RG16Float);
        ms.material = target("ms.material", TextureFormat::RG8Unorm);
        ms.albedo = target("ms.albedo", TextureFormat::RGBA8Unorm);
        ms.depth = target("ms.depth", TextureFormat::Depth32Float);
        // Maps a pixel coordinate to NDC: 0 becomes -1 and kW becomes 1. With a slope of 0 the
        // edge stands at x = kEdge in every row.
        f32 const constants[2] = {kEdge / f32(kW) * 2.0f - 1.0f, slope};
        // A local copy, so that the callback captures the pointer and the constants by value and
        // needs neither this fixture nor this stack frame when the graph calls it.
        rhi::RenderPipeline* fill = m_fill;
        // Depth is cleared to 0, the far end when depth is reversed, so any covered sample is
        // nearer than an uncovered one. NeverCull keeps the draw even in frames where a test reads
        // only some of the targets.
        PassBuilder(*graph->AddPass(u8"forward", RGPassType::Render))
            .SetColorTarget(0, ms.normal, rhi::LoadOp::Clear, rhi::StoreOp::Store, Cleared::normal)
            .SetColorTarget(1, ms.velocity, rhi::LoadOp::Clear, rhi::StoreOp::Store, Cleared::velocity)
            .SetColorTarget(2, ms.material, rhi::LoadOp::Clear, rhi::StoreOp::Store, Cleared::material)
            .SetColorTarget(3, ms.albedo, rhi::LoadOp::Clear, rhi::StoreOp::Store, Cleared::albedo)
            .SetDepthTarget(ms.depth, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.0f)
            .NeverCull()
            .SetExecute(
                [fill, constants](rhi::RenderPassEncoder& encoder)
                {
                    encoder.SetPipeline(fill);
                    encoder.SetPushConstants(rhi::ShaderStage::Vertex, 0, 8, constants);
                    // No vertex buffer is bound: the shader picks its corner by vertex index.
                    encoder.Draw(3, 1, 0, 0);
                });
        return ms;
    }

    // Draws with an upright edge and resolves in the same frame. Width and height reach only the
    // resolve; the multisampled targets stay kW by kH.
    MsaaResolveTargets Resolve(TextureFormat depthFormat = TextureFormat::Depth32Float, u32 width = kW, u32 height = kH)
    {
        MsaaResolveTargets const ms = DeclareForward();
        return pass->DeclareResolve(*graph, ms.depth, ms.normal, ms.velocity, ms.material, ms.albedo, depthFormat,
                                    width, height);
    }

    std::unique_ptr<MsaaResolvePass> pass;
    // Only the reload test initialises this and hands it to the pass.
    GpuRetireQueue retire;

private:
    rhi::PipelineLayout* m_fillLayout = nullptr;
    rhi::RenderPipeline* m_fill = nullptr;
};

// Compares only the first `channels` values, so for two-channel formats neither the filler in the
// image nor the zeros that pad `want` matter.
void ExpectNear(std::array<f32, 4> const& got, std::array<f32, 4> const& want, u32 channels, f32 tolerance,
                char const* what)
{
    for (u32 i = 0; i < channels; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

TEST_F(MsaaResolvePassTest, FourSamplesResolveToTheNearestSampleAndTheMeanAlbedo)
{
    FrameShown(
        [&]
        {
            MsaaResolveTargets const r = Resolve();
            return std::vector<RGHandle>{r.depth, r.normal, r.velocity, r.material, r.albedo};
        });
    // Stops the test before the loop below indexes images that were not read back.
    ASSERT_EQ(shown.size(), 5u);
    // Covered, edge and uncovered pixels: the edge pixel's two covered
    // samples are nearer (reversed depth 0.5 over the cleared 0), so it takes
    // the triangle's depth, normal, velocity and material, and half of each albedo.
    struct Case
    {
        u32 x;
        f32 depth;
        std::array<f32, 4> normal, velocity, material, albedo;
    };
    Case const cases[] = {
        {19, 0.5f, {0.75f, 0.5f}, {-0.125f, 0.25f}, {0.8f, 0.6f}, {1.0f, 0.5f, 0.0f, 1.0f}},
        {20, 0.5f, {0.75f, 0.5f}, {-0.125f, 0.25f}, {0.8f, 0.6f}, {0.5f, 0.25f, 0.5f, 1.0f}},
        {21, 0.0f, {0.25f, -0.5f}, {0.0625f, 0.125f}, {0.2f, 0.4f}, {0.0f, 0.0f, 1.0f, 1.0f}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.x);
        // The edge is upright, so the top, middle and bottom rows must agree.
        for (u32 y : {0u, kH / 2, kH - 1})
        {
            // Exact, because depth is picked from a sample and not blended: a mean at pixel 20
            // would give 0.25 instead of 0.5.
            EXPECT_FLOAT_EQ(shown[0].At(c.x, y)[0], c.depth);
            ExpectNear(shown[1].At(c.x, y), c.normal, 2, 1e-3f, "normal");
            ExpectNear(shown[2].At(c.x, y), c.velocity, 2, 1e-3f, "velocity");
            // One step of an 8-bit channel is allowed for rounding; 0.25, for one, falls at 63.75
            // of 255.
            ExpectNear(shown[3].At(c.x, y), c.material, 2, 1.0f / 255.0f, "material");
            ExpectNear(shown[4].At(c.x, y), c.albedo, 4, 1.0f / 255.0f, "albedo");
        }
    }
    // One declaration leaves one cached bind group.
    EXPECT_EQ(pass->CachedGroups(), 1u);
}


// A leaning edge crosses pixels with every coverage from none to all four
// samples. At Vulkan's standard four sample positions each resolved albedo
// is the box average of its samples (covered ones the triangle's colour,
// the rest the clear colour), worked out here from the line; any covered
// sample is nearest (the cleared depth is the far 0), so it also gives the
// pixel the triangle's depth and normal.
TEST_F(MsaaResolvePassTest, ALeaningEdgeResolvesAlbedoToTheBoxAverageOfItsSamples)
{
    // x = kEdge + lean x (y - kH / 2) in pixels, y downwards.
    f32 const slopeNdc = 0.05625f;
    // NDC y points up the image here.
    f64 const lean = -f64(slopeNdc) * f64(kW) / f64(kH);
    FrameShown(
        [&]
        {
            MsaaResolveTargets const ms = DeclareForward(slopeNdc);
            MsaaResolveTargets const r = pass->DeclareResolve(*graph, ms.depth, ms.normal, ms.velocity, ms.material,
                                                              ms.albedo, TextureFormat::Depth32Float, kW, kH);
            return std::vector<RGHandle>{r.depth, r.normal, r.albedo};
        });
    ASSERT_EQ(shown.size(), 3u);
    // Offsets from the pixel's top left corner, x then y.
    f64 const positions[4][2] = {{0.375, 0.125}, {0.875, 0.375}, {0.125, 0.625}, {0.625, 0.875}};
    u32 seen[5] = {};
    for (u32 y = 0; y < kH; ++y)
        for (u32 x = 0; x < kW; ++x)
        {
            u32 covered = 0;
            bool ambiguous = false;
            for (auto const& p : positions)
            {
                // Where the edge crosses this sample's own row. An NDC unit is kW / 2 pixels
                // across and kH / 2 down, so the lean is the slope times kW / kH, negated because
                // pixel rows count downwards.
                f64 const edge = kEdge + lean * (y + p[1] - kH / 2.0);
                // A sample within a thousandth of a pixel of the line could fall on either side by
                // rounding, so its whole pixel is left out.
                ambiguous = ambiguous || std::fabs(x + p[0] - edge) < 1e-3;
                covered += x + p[0] < edge ? 1 : 0;
            }
            if (ambiguous)
                continue;
            ++seen[covered];
            // Three covered samples give a share of 0.75 and an expected albedo of (0.75, 0.375,
            // 0.25, 1).
            f32 const share = f32(covered) / 4.0f;
            std::array<f32, 4> const albedo = {share * 1.0f, share * 0.5f, 1.0f - share, 1.0f};
            SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y << ", " << covered << " covered");
            ExpectNear(shown[2].At(x, y), albedo, 4, 1.01f / 255.0f, "albedo");
            EXPECT_FLOAT_EQ(shown[0].At(x, y)[0], covered > 0 ? 0.5f : 0.0f);
            ExpectNear(shown[1].At(x, y), covered > 0 ? std::array<f32, 4>{0.75f, 0.5f} : std::array<f32, 4>{0.25f, -0.5f},
                       2, 1e-3f, "normal");
        }
    // Keeps the loop above from passing for lack of partly covered pixels: each of one, two and
    // three covered samples must have turned up more than 20 times.
    for (u32 count = 1; count < 4; ++count)
        EXPECT_GT(seen[count], 20u) << count << " covered samples";
}

TEST_F(MsaaResolvePassTest, AZeroSizedViewReturnsFiveInvalidHandles)
{
    // One zero dimension is enough to make the view empty, so each is tried alone and then both.
    for (auto [w, h] : {std::pair<u32, u32>{0, kH}, {kW, 0}, {0, 0}})
    {
        graph->BeginFrame(0);
        MsaaResolveTargets const ms = DeclareForward();
        MsaaResolveTargets const r = pass->DeclareResolve(*graph, ms.depth, ms.normal, ms.velocity, ms.material,
                                                          ms.albedo, TextureFormat::Depth32Float, w, h);
        for (RGHandle handle : {r.depth, r.normal, r.velocity, r.material, r.albedo})
        {
            // An index of all ones with generation 0 is the invalid handle; returning the
            // multisampled inputs instead would fail here.
            EXPECT_EQ(handle.index, 0xFFFFFFFFu);
            EXPECT_EQ(handle.generation, 0u);
        }
        EXPECT_FALSE(PassDeclared("msaa.resolve"));
        graph->ClearPasses();
        graph->EndFrame();
    }
}

TEST_F(MsaaResolvePassTest, AReloadRebuildsThePipelineAndADepthFormatChangeRetiresTheOldOne)
{
    pass->SetRetireQueue(&retire);
    // Initialised before the first frame, so the queue is ready by the time the pass first has a
    // pipeline to give up.
    retire.Initialize(device, 2);
    FrameShown([&] { return std::vector<RGHandle>{Resolve().depth}; });
    rhi::RenderPipeline* const first = pass->Pipeline();
    ASSERT_NE(first, nullptr);

    // A second declaration with the same format and version keeps it.
    FrameShown([&] { return std::vector<RGHandle>{Resolve().depth}; }, 1);
    EXPECT_EQ(pass->Pipeline(), first);
    // Taken before the format change, so that the check below counts only what that change adds.
    u64 const pending = retire.PendingCount();

    // A new depth format: the old pipeline waits in the retire queue.
    graph->BeginFrame(2);
    MsaaResolveTargets const ms = DeclareForward();
    MsaaResolveTargets const r = pass->DeclareResolve(*graph, ms.depth, ms.normal, ms.velocity, ms.material,
                                                      ms.albedo, TextureFormat::Depth32FloatStencil8, kW, kH);
    // The declaration alone swaps the pipeline; this frame is cleared without being drawn.
    EXPECT_TRUE(r.depth.IsValid());
    EXPECT_EQ(pass->PipelineDepthFormat(), TextureFormat::Depth32FloatStencil8);
    EXPECT_EQ(retire.PendingCount(), pending + 1);
    graph->ClearPasses();
    graph->EndFrame();

    // A reload makes a new pipeline at the next declaration.
    shaders->InvalidateShader(u8"msaa_resolve");
    // Resolve also goes back to its default Depth32Float here, so the format recorded by the pass
    // must change a second time.
    FrameShown([&] { return std::vector<RGHandle>{Resolve().depth}; }, 3);
    EXPECT_NE(pass->Pipeline(), nullptr);
    EXPECT_EQ(pass->PipelineDepthFormat(), TextureFormat::Depth32Float);
    // Pixel (0, 0) lies left of the edge, so 0.5 shows that the rebuilt pipeline really drew.
    EXPECT_FLOAT_EQ(shown[0].At(0, 0)[0], 0.5f);
}

} // namespace
} // namespace foundation::render::testing
