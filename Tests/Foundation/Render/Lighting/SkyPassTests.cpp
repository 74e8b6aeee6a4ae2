// The sky pass on lavapipe with validation on: the environment cube times the
// background intensity where the scene depth is still the far plane, nothing
// where geometry is; the block's bytes, the slots and the pipeline cache.
#include "Foundation/Render/Lighting/ShadowSystem.h"
#include "Foundation/Render/Lighting/SkyPass.h"
#include "Foundation/Render/Support/PassFixture.h"

namespace foundation::render
{
namespace
{

using namespace testing;

constexpr u32 kSize = 64;

// Each test gets a SkyPass for two frames in flight, plus cubes to use as its environment. The
// fixture owns the cubes and frees them once the pass that refers to their views is gone.
class SkyPassTest : public PassTest
{
public:
    void SetUp() override
    {
        PassTest::SetUp();
        if (device == nullptr)
            return;
        sky = std::make_unique<SkyPass>(*device, *shaders, 2);
        ASSERT_EQ(sky->Initialize(), 0);
    }

    void ReleasePasses() override
    {
        // The slots of the pass keep environment views, so the pass is destroyed before the cubes,
        // and each view before the texture it looks into.
        sky.reset();
        for (Cube& cube : m_cubes)
        {
            device->DestroyTextureView(cube.view);
            device->DestroyTexture(cube.texture);
        }
    }

    struct Cube
    {
        rhi::Texture* texture = nullptr;
        rhi::TextureView* view = nullptr;
    };

    // A 4 x 4 RGBA16Float cube of one colour on every face, uploaded and sampled.
    Cube UniformCube(f32 r, f32 g, f32 b)
    {
        // Four halves per texel, 16 texels per face and 6 faces make 384 values. One face is 64
        // halves or 128 bytes, the step used in the upload below, and one row is 32 bytes.
        std::vector<u16> faces(4 * 4 * 4 * 6);
        for (usize i = 0; i < faces.size(); i += 4)
        {
            faces[i] = FloatToHalf(r);
            faces[i + 1] = FloatToHalf(g);
            faces[i + 2] = FloatToHalf(b);
            faces[i + 3] = FloatToHalf(1.0f);
        }
        rhi::TextureDesc desc;
        desc.format = rhi::TextureFormat::RGBA16Float;
        desc.width = 4;
        desc.height = 4;
        desc.arrayLayers = 6;
        desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
        desc.label = u8"test cube";
        Cube cube;
        // The checks here are EXPECT because a gtest ASSERT returns without a value, which a
        // function returning a Cube cannot do.
        EXPECT_EQ(device->CreateTexture(desc, cube.texture), core::ErrorCode::Ok);
        rhi::TextureViewDesc view;
        // The texture is a plain array of six layers; it is this view that lets a shader sample it
        // by direction.
        view.dimension = rhi::TextureViewDimension::Cube;
        view.arrayLayerCount = 6;
        EXPECT_EQ(device->CreateTextureView(cube.texture, view, cube.view), core::ErrorCode::Ok);
        rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
        rhi::TransferBatch* batch = nullptr;
        EXPECT_EQ(queue->CreateTransferBatch(batch), rhi::kStatusOk);
        for (u32 face = 0; face < 6; ++face)
            batch->WriteTexture(cube.texture,
                                core::Span<u8 const>(reinterpret_cast<u8 const*>(faces.data()) + face * 128, 128),
                                rhi::TextureDataLayout{0, 32, 4}, rhi::Extent3D{4, 4, 1}, 0, face);
        EXPECT_EQ(batch->Submit(), rhi::kStatusOk);
        queue->DestroyTransferBatch(batch);
        // The caller gets a copy of the two pointers only; the entry in m_cubes is what
        // ReleasePasses destroys, so tests must not free a cube themselves.
        m_cubes.push_back(cube);
        return cube;
    }

    std::unique_ptr<SkyPass> sky;

private:
    std::vector<Cube> m_cubes;
};

TEST_F(SkyPassTest, SlotsAndNothingWithoutEnvironment)
{
    // No environment: the pipeline is made, nothing is declared.
    graph->BeginFrame(0);
    sky->DeclareSky(*graph, SkyDeclaration{});
    EXPECT_NE(sky->Pipeline(), nullptr);
    EXPECT_TRUE(graph->Passes().IsEmpty());
    graph->EndFrame();

    // Views from 16 on (probe faces among them) have no fixed slot: they get
    // slots of their own instead of sharing one with an earlier view.
    struct Case
    {
        u32 frame, view, slot;
    };
    // A fixed slot is view times frames in flight plus frame modulo frames in flight: view 15 in
    // frame 1 gives 15 * 2 + 1 = 31. Views 16 and 17 both answer kSlots, which marks the lack of a
    // fixed slot.
    Case const cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 16, SkyPass::kSlots}, {3, 17, SkyPass::kSlots}, {0, 15, 30},
                          {1, 15, 31}};
    for (Case const& c : cases)
        EXPECT_EQ(sky->SlotFor(c.frame, c.view), c.slot) << c.frame << " " << c.view;
    SkyPass four(*device, *shaders, 4);
    // With four frames in flight the stride becomes 4, so the last view with a fixed slot ends at
    // 15 * 4 + 3 = 63.
    EXPECT_EQ(four.SlotFor(3, 15), 63u);
}

// The declarations carry no environment, so they add no sky pass, yet each still brings the
// pipeline in line with the sample count. That is enough to follow how replaced pipelines are
// counted and let go.
TEST_F(SkyPassTest, SampleCountChangesRetirePipelinesForThreeFrames)
{
    SkyDeclaration d;
    graph->BeginFrame(0);
    sky->DeclareSky(*graph, d);
    rhi::RenderPipeline* const single = sky->Pipeline();
    ASSERT_NE(single, nullptr);
    graph->EndFrame();
    graph->BeginFrame(1);
    d.frameIndex = 1;
    d.sampleCount = 4;
    sky->DeclareSky(*graph, d);
    EXPECT_NE(sky->Pipeline(), nullptr);
    d.sampleCount = 1;
    sky->DeclareSky(*graph, d);
    // Going to 4 samples retires the first pipeline, and going back to 1 retires the second. The
    // first is not taken up again, as only the current pipeline is kept for reuse.
    EXPECT_EQ(sky->RetiredCount(), 2u);
    // A sample count of 0 is treated as 1, so it matches the current pipeline and retires nothing.
    d.sampleCount = 0;
    sky->DeclareSky(*graph, d);
    EXPECT_EQ(sky->RetiredCount(), 2u);
    // Both pipelines were retired in frame 1. They must outlast frames 2 and 3, which could
    // overlap GPU work still using them, and be gone in frame 4.
    u32 const expected[] = {2, 2, 0};
    for (u32 frame = 2; frame <= 4; ++frame)
    {
        // Frame 1 is still open when the loop starts, so each round closes the previous frame
        // first; the EndFrame after the loop closes frame 4.
        graph->EndFrame();
        graph->BeginFrame(int(frame));
        d.frameIndex = frame;
        sky->DeclareSky(*graph, d);
        EXPECT_EQ(sky->RetiredCount(), expected[frame - 2]) << frame;
    }
    graph->EndFrame();
}

TEST_F(SkyPassTest, ABrokenReloadKeepsThePipelineOnlyForTheTargetsItWasMadeFor)
{
    Cube const cube = UniformCube(0.5f, 0.5f, 0.5f);
    graph->BeginFrame(0);
    SkyDeclaration d;
    d.color = graph->CreateTransient(u8"color", rendergraph::RGTextureDesc(rhi::TextureFormat::RGBA16Float, 64, 64));
    d.motion = graph->CreateTransient(u8"motion", rendergraph::RGTextureDesc(rhi::TextureFormat::RG16Float, 64, 64));
    d.depth = graph->CreateTransient(u8"depth", rendergraph::RGTextureDesc(rhi::TextureFormat::Depth32Float, 64, 64));
    d.environment = graph->ImportTarget(u8"env", cube.texture, cube.view, rhi::ResourceState::ShaderRead,
                                        rhi::ResourceState::ShaderRead);
    d.environmentView = cube.view;
    d.viewportWidth = 64;
    d.viewportHeight = 64;
    // This first declaration builds the pipeline from the working shader; without it there would
    // be nothing to fall back on after the reload.
    sky->DeclareSky(*graph, d);
    rhi::RenderPipeline* const made = sky->Pipeline();
    ASSERT_NE(made, nullptr);
    // The new source returns an undeclared name and cannot compile. Invalidating the shader makes
    // the next declaration try it.
    shaders->RegisterSource(u8"sky", shaders::ShaderStage::Fragment, u8"float4 main() : SV_Target0 { return nothing; }",
                            u8"main", core::Optional<shaders::ShaderFlags>{});
    shaders->InvalidateShader(u8"sky");
    struct Case
    {
        u32 samples;
        rhi::TextureFormat color;
        bool declared;
    };
    // The same targets keep drawing with the old shader; others would need a pipeline that cannot be made.
    Case const cases[] = {{1, rhi::TextureFormat::RGBA16Float, true},
                          {4, rhi::TextureFormat::RGBA16Float, false},
                          {1, rhi::TextureFormat::RGBA8Unorm, false}};
    for (Case const& c : cases)
    {
        d.sampleCount = c.samples;
        // Only the declared format changes while the colour target stays RGBA16Float. The mismatch
        // does no harm because the pass is refused before anything is recorded.
        d.colorFormat = c.color;
        u32 const before = graph->PassCount();
        sky->DeclareSky(*graph, d);
        EXPECT_EQ(graph->PassCount() - before, c.declared ? 1u : 0u) << c.samples << " samples";
        // A refused declaration must not drop the old pipeline either, so that the original
        // targets could go on using it.
        EXPECT_EQ(sky->Pipeline(), made);
    }
    graph->EndFrame();
}

TEST_F(SkyPassTest, WritesEnvironmentWhereDepthIsFar)
{
    // A uniform cube, every face (0.2, 0.4, 0.6).
    Cube const uniform = UniformCube(0.2f, 0.4f, 0.6f);
    rhi::Texture* const cube = uniform.texture;
    rhi::TextureView* const cubeSample = uniform.view;

    OwnedTexture color = MakeTexture(rhi::TextureFormat::RGBA16Float, kSize, kSize,
                                     rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc);
    OwnedTexture motion = MakeTexture(rhi::TextureFormat::RG16Float, kSize, kSize, rhi::TextureUsage::RenderTarget);
    OwnedTexture depth = MakeTexture(rhi::TextureFormat::Depth32Float, kSize, kSize, rhi::TextureUsage::DepthStencil);
    rhi::BufferDesc desc;
    desc.size = kSize * kSize * 8;
    desc.usage = rhi::BufferUsage::CopyDst;
    desc.memory = rhi::MemoryLocation::GpuToCpu;
    desc.label = u8"sky readback";
    rhi::Buffer* readback = nullptr;
    ASSERT_EQ(device->CreateBuffer(desc, readback), core::ErrorCode::Ok);
    // Geometry: the tile-clear triangle written at depth 0.5 over the left half.
    ShadowSystem shadows(*device, 1);
    shadows.SetShaderSystem(shaders);
    rhi::RenderPipeline* geometry = shadows.TileClearPipeline();
    ASSERT_NE(geometry, nullptr);

    // Keeps a copy of what was declared inside the lambda, so that the block can be compared with
    // it after the frame.
    SkyDeclaration declared;
    Frame(
        [&](RGHandle)
        {
            RGHandle const colorHandle = graph->ImportTarget(
                u8"hdr", color.texture, color.view, rhi::ResourceState::CopySrc, rhi::ResourceState::Undefined);
            RGHandle const motionHandle = graph->ImportTarget(u8"motion", motion.texture, motion.view);
            RGHandle const depthHandle = graph->ImportTarget(u8"depth", depth.texture, depth.view);
            RGHandle const environment = graph->ImportTarget(u8"env", cube, cubeSample, rhi::ResourceState::ShaderRead,
                                                             rhi::ResourceState::ShaderRead);
            // Depth is cleared to 0, which is the far plane here. The draw then raises the left
            // half to 0.5, and only the right half is left for the sky.
            rendergraph::PassBuilder(*graph->AddPass(u8"scene", rendergraph::RGPassType::Render))
                .SetColorTarget(0, colorHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store,
                                rhi::ClearColor{0.25f, 0.5f, 0.75f, 1.0f})
                .SetColorTarget(1, motionHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store)
                .SetDepthTarget(depthHandle, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.0f)
                .NeverCull()
                .SetExecute(
                    [geometry](rhi::RenderPassEncoder& encoder)
                    {
                        // Equal minimum and maximum depth put every fragment at 0.5, whatever z
                        // the vertex shader gives. The shadow test takes the same pipeline from 1
                        // down to 0, so its depth test has to pass in both directions.
                        encoder.SetViewport(0.0f, 0.0f, 32.0f, 64.0f, 0.5f, 0.5f);
                        encoder.SetScissor(0, 0, 32, 64);
                        encoder.SetPipeline(geometry);
                        encoder.Draw(3, 1, 0, 0);
                    });
            SkyDeclaration d;
            d.color = colorHandle;
            d.motion = motionHandle;
            d.depth = depthHandle;
            d.environment = environment;
            d.environmentView = cubeSample;
            d.inverseViewProjection = core::Inverse(Float4x4::PerspectiveFovRH(1.2f, 1.0f, 0.1f, 100.0f));
            d.motionMatrix = Float4x4::PerspectiveFovRH(1.2f, 1.0f, 0.1f, 100.0f);
            d.backgroundIntensity = 2.0f;
            d.sunDirection = {0.0f, 0.0f, 1.0f};
            d.sunAngularSize = 20.0f;
            d.sunColor = {1.0f, 1.0f, 1.0f};
            // At zero intensity the sun adds nothing to the colour, so the pixels depend on the
            // cube alone; the other sun values are there to be found in the block.
            d.sunIntensity = 0.0f;
            d.viewportWidth = kSize;
            d.viewportHeight = kSize;
            d.environmentKey = 1;
            d.cameraPosition = {1.0f, 2.0f, 3.0f};
            d.jitter = {0.25f, -0.25f};
            d.previousJitter = {0.125f, 0.5f};
            sky->DeclareSky(*graph, d);
            declared = d;
            RGHandle const out = graph->ImportBuffer(u8"sky out", readback);
            rhi::Texture* texture = color.texture;
            rendergraph::PassBuilder(*graph->AddPass(u8"sky copy", rendergraph::RGPassType::Copy))
                .HasSideEffects()
                .CopySrc(colorHandle)
                .CopyDst(out)
                .SetCopyExecute(
                    [texture, readback](rhi::CommandEncoder& commands)
                    {
                        rhi::BufferTextureCopyRegion region;
                        region.bytesPerRow = kSize * 8;
                        region.rowsPerImage = kSize;
                        region.extent = {kSize, kSize, 1};
                        commands.CopyTextureToBuffer(texture, readback, region);
                    });
        });
    auto const* texels = static_cast<u16 const*>(readback->Map());
    // The expected value follows the same roundings as the texel: 0.2 is stored as a half in the
    // cube, doubled by the background intensity, then stored as a half in the target. That allows
    // an exact comparison.
    f32 const skyColor[3] = {AsHalf(AsHalf(0.2f) * 2.0f), AsHalf(AsHalf(0.4f) * 2.0f), AsHalf(AsHalf(0.6f) * 2.0f)};
    f32 const kept[3] = {0.25f, 0.5f, 0.75f};
    // Counting first gives one failure instead of up to 64 * 64 * 3 = 12288. The value printed
    // with it is red at (48, 32), the middle of the sky half.
    u32 mismatches = 0;
    for (u32 y = 0; y < kSize; ++y)
        for (u32 x = 0; x < kSize; ++x)
        {
            f32 const* want = x < 32 ? kept : skyColor;
            for (u32 c = 0; c < 3; ++c)
                mismatches += HalfToFloat(texels[(y * kSize + x) * 4 + c]) == want[c] ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0u) << "centre " << HalfToFloat(texels[(32 * kSize + 48) * 4]);
    readback->Unmap();

    // The block as the shader read it, word by word.
    f32 words[52] = {};
    std::memcpy(words, &sky->LastBlock(), sizeof(words));
    // Comparing bytes also shows that the matrix reaches the block in its own element order,
    // without a transpose.
    EXPECT_EQ(std::memcmp(&words[0], declared.inverseViewProjection.Data(), 64), 0);
    EXPECT_EQ(std::memcmp(&words[16], declared.motionMatrix.Data(), 64), 0);
    // In fours: camera position and background intensity, sun direction and angular size, sun
    // colour and intensity, then the current and previous jitter. Each scalar fills the fourth
    // word after its vector.
    f32 const tail[] = {1.0f, 2.0f, 3.0f, 2.0f, 0.0f,  0.0f,   1.0f,   20.0f,
                        1.0f, 1.0f, 1.0f, 0.0f, 0.25f, -0.25f, 0.125f, 0.5f};
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(words[32 + i], tail[i]) << i;
    EXPECT_EQ(words[48], device->NeedsClipSpaceYFlip() ? -1.0f : 1.0f);
    // Starts at 1 so that zeros can only come from the block, and compares integers because a
    // float comparison would let negative zero through.
    u32 zeros[3] = {1, 1, 1};
    std::memcpy(zeros, &words[49], 12);
    EXPECT_EQ(zeros[0] | zeros[1] | zeros[2], 0u);
    EXPECT_EQ(sky->Slot(0).environmentView, cubeSample);

    device->DestroyBuffer(readback);
}

TEST_F(SkyPassTest, AnotherEnvironmentViewRebuildsTheSlotsGroup)
{
    Cube const red = UniformCube(0.25f, 0.0f, 0.0f);
    Cube const blue = UniformCube(0.0f, 0.0f, 0.5f);
    struct Case
    {
        u32 frame;
        Cube const* cube;
        // The rows change the view under the same key, then the key under the same view, then the
        // view again. Both have to be stored in the slot, and the pixels must follow the view in
        // every case.
        u64 key;
        int red, blue;
    };
    // With two frames in flight frames 0, 2, 4 and 6 all draw view 0 through slot 0.
    Case const cases[] = {{0, &red, 1, 64, 0}, {2, &blue, 1, 0, 128}, {4, &blue, 2, 0, 128}, {6, &red, 2, 64, 0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.frame);
        Frame(
            [&](RGHandle back)
            {
                RGHandle const motion = graph->CreateTransient(
                    u8"motion", rendergraph::RGTextureDesc(rhi::TextureFormat::RG16Float, kWidth, kHeight));
                RGHandle const depth = graph->CreateTransient(
                    u8"depth", rendergraph::RGTextureDesc(rhi::TextureFormat::Depth32Float, kWidth, kHeight));
                // The pass draws nothing; its clears alone set depth to the far plane everywhere,
                // so the sky covers the whole picture, including the pixel read below.
                rendergraph::PassBuilder(*graph->AddPass(u8"clear", rendergraph::RGPassType::Render))
                    .SetColorTarget(0, back, rhi::LoadOp::Clear, rhi::StoreOp::Store)
                    .SetColorTarget(1, motion, rhi::LoadOp::Clear, rhi::StoreOp::Store)
                    .SetDepthTarget(depth, rhi::LoadOp::Clear, rhi::StoreOp::Store, 0.0f)
                    .NeverCull()
                    .SetExecute([](rhi::RenderPassEncoder&) {});
                SkyDeclaration d;
                d.color = back;
                d.motion = motion;
                d.depth = depth;
                d.environment = graph->ImportTarget(u8"env", c.cube->texture, c.cube->view,
                                                    rhi::ResourceState::ShaderRead, rhi::ResourceState::ShaderRead);
                d.environmentView = c.cube->view;
                // The back buffer is an 8-bit target, so the declared format has to say so for the
                // pipeline to match it.
                d.colorFormat = rhi::TextureFormat::RGBA8Unorm;
                d.inverseViewProjection = core::Inverse(Float4x4::PerspectiveFovRH(1.2f, 16.0f / 9.0f, 0.1f, 100.0f));
                d.viewportWidth = kWidth;
                d.viewportHeight = kHeight;
                d.frameIndex = c.frame;
                d.environmentKey = c.key;
                sky->DeclareSky(*graph, d);
            },
            c.frame);
        EXPECT_EQ(sky->Slot(0).environmentView, c.cube->view);
        EXPECT_EQ(sky->Slot(0).environmentKey, c.key);
        u8 const* centre = Pixel(kWidth / 2, kHeight / 2);
        EXPECT_NEAR(centre[0], c.red, 1) << "the sky of the slot's current environment";
        EXPECT_NEAR(centre[2], c.blue, 1);
    }
}

} // namespace
} // namespace foundation::render
