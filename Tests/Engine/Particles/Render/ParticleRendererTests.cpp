// The particle renderer on lavapipe with validation: soft-dot billboards
// blended per mode as the CPU blends them, a trail ribbon where its CPU
// rasterisation lies, runs and their draws, the rings growing after a frame
// that needed more, pipelines after a reload or a colour-format change,
// depth groups for the frames in flight and texture groups that go idle.
// Without a device: the soft dot, the view block and the blend table.
#include "Engine/Particles/ParticleRenderer.h"
#include "Foundation/Render/Frame/RenderView.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Support/MeshRendererFixture.h"
#include "Foundation/Rhi/Null/NullBackend.h"
#include "Support/ForwardingDevice.h"
#include "Support/LogCapture.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine::particles
{
namespace
{

namespace core = foundation::core;
namespace frender = foundation::render;
using foundation::particles::ParticleBlendMode;
using frender::testing::PassKind;
using frender::testing::Unorm;

// Checks the data the shaders and pipelines are fed with, calling the functions directly, so it
// runs on machines where the device tests are skipped.
TEST(ParticleRendererData, TheSoftDotTheViewBlockAndTheBlendTable)
{
    std::vector<u8> pixels(64 * 64 * 4);
    FillSoftDotPixels(pixels.data());
    // Alpha is the fourth byte of a texel: (31, 31) lies at (31 * 64 + 31) * 4 + 3 = 8063.
    auto alpha = [&](int x, int y) { return int(pixels[size_t((y * 64 + x) * 4 + 3)]); };
    EXPECT_EQ(alpha(0, 0), 0);
    for (auto [x, y] : {std::pair{31, 31}, {32, 31}, {31, 32}, {32, 32}})
        EXPECT_EQ(alpha(x, y), 243) << x << ", " << y;
    // Counting the texels that aren't fully transparent, 2828 of 4096, pins the dot's extent,
    // which the centre and one corner alone would not. Red stays 255 even where alpha is 0, so the
    // shape lies in alpha.
    int nonZero = 0;
    for (int i = 0; i < 64 * 64; ++i)
    {
        nonZero += pixels[size_t(i * 4 + 3)] != 0 ? 1 : 0;
        EXPECT_EQ(pixels[size_t(i * 4)], 255);
    }
    EXPECT_EQ(nonZero, 2828);

    // The shader finds these values by byte offset, so their order, 10, 14, 11, is part of the
    // contract. Reordering the members would still compile but feed the shader wrong numbers.
    EXPECT_EQ(offsetof(ParticleViewUniforms, projection10), 128u);
    EXPECT_EQ(offsetof(ParticleViewUniforms, projection14), 132u);
    EXPECT_EQ(offsetof(ParticleViewUniforms, projection11), 136u);
    // A context without a view still has to give a usable block: 1, 0 and 0 are the fallback
    // values.
    frender::RenderRecordContext ctx;
    ParticleViewUniforms const bare = MakeParticleViewUniforms(ctx);
    EXPECT_EQ(bare.projection10, 1.0f);
    EXPECT_EQ(bare.projection14, 0.0f);
    EXPECT_EQ(bare.projection11, 0.0f);
    frender::RenderView view;
    frender::ViewCamera camera;
    // Three different values, so that two swapped members would show.
    camera.projection.m[10] = 0.25f;
    camera.projection.m[14] = 0.5f;
    camera.projection.m[11] = -1.0f;
    frender::ExtractedScene empty(core::DefaultAllocator());
    view.Bind(empty, camera, frender::ViewSettings{}, nullptr, rhi::TextureFormat::RGBA8Unorm, 64, 64);
    // The context borrows the view, which has to outlive the call below.
    ctx.view = &view;
    ParticleViewUniforms const seen = MakeParticleViewUniforms(ctx);
    EXPECT_EQ(seen.projection10, 0.25f);
    EXPECT_EQ(seen.projection14, 0.5f);
    EXPECT_EQ(seen.projection11, -1.0f);

    using F = rhi::BlendFactor;
    // The expected factors. Alpha mode gives source * a + target * (1 - a) in colour and a +
    // target * (1 - a) in alpha, so a = 0.5 over an opaque target stays at 0.5 + 0.5 = 1. The last
    // row's mode, 7, lies outside the four and has to fall back to alpha.
    struct Row
    {
        ParticleBlendMode mode;
        F colorSource, colorDestination, alphaSource, alphaDestination;
        char const* label;
    } const rows[] = {
        {ParticleBlendMode::Alpha, F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha, "particle.alpha"},
        {ParticleBlendMode::Additive, F::SrcAlpha, F::One, F::One, F::One, "particle.additive"},
        {ParticleBlendMode::Premultiplied, F::One, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha,
         "particle.premultiplied"},
        {ParticleBlendMode::Multiply, F::Dst, F::Zero, F::DstAlpha, F::Zero, "particle.multiply"},
        {ParticleBlendMode(7), F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha, "particle.alpha"},
    };
    for (Row const& row : rows)
    {
        ParticleRenderer::Blend const blend = ParticleRenderer::BlendFor(row.mode);
        EXPECT_EQ(blend.colorSource, row.colorSource) << row.label;
        EXPECT_EQ(blend.colorDestination, row.colorDestination) << row.label;
        EXPECT_EQ(blend.alphaSource, row.alphaSource) << row.label;
        EXPECT_EQ(blend.alphaDestination, row.alphaDestination) << row.label;
        EXPECT_EQ(blend.colorOperation, rhi::BlendOperation::Add);
        EXPECT_STREQ(ParticleRenderer::BlendLabel(row.mode), row.label);
    }
}

// Adds a particle renderer to the mesh fixture, with helpers that put records into its scene. The
// records hold plain pointers into the vectors below, so those vectors have to keep their contents
// until the frame is drawn.
class ParticleRendererTest : public frender::testing::MeshRendererTest
{
protected:
    void SetUp() override
    {
        MeshRendererTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function alone, so it is
        // tested here before the device is dereferenced.
        if (IsSkipped() || HasFatalFailure())
            return;
        particles = std::make_unique<ParticleRenderer>(*device, Shaders(), 2);
        ASSERT_EQ(particles->Initialize(), 0);
        // The helpers copy this id into their records, which ties the records to this renderer.
        particles->SetRendererId(2);
    }

    void TearDown() override
    {
        // The GPU may still be using the renderer's objects, so it is waited for before they go.
        // The renderer goes before the base tears down the device and shaders it was built on.
        // After a skip the device may be null.
        if (device != nullptr)
            device->WaitIdle();
        particles.reset();
        MeshRendererTest::TearDown();
    }

    // A quad of `size` at the centre, camera-facing.
    ParticleBillboardRenderData& Billboard(ParticleBlendMode mode, core::Float4 color, float size,
                                           rhi::TextureView* texture = nullptr, u32 count = 1)
    {
        // Makes `count` instances. Position and soft distance keep their initial values; a test
        // that needs others writes them through instances.back().
        instances.emplace_back(count);
        for (ParticleBillboardInstance& instance : instances.back())
        {
            instance.size = {size, size};
            instance.color = color;
            instance.uvRect = {0, 0, 1, 1};
        }
        ParticleBillboardRenderData* record = scene.Add<ParticleBillboardRenderData>();
        record->category = 2;
        record->rendererId = particles->RendererId();
        // Points into the inner vector's own buffer. Later calls may move the inner vectors when
        // the outer one grows, but a moved vector keeps its buffer, so earlier records stay valid.
        // Clearing `instances` ends them.
        record->instances = instances.back().data();
        record->instanceCount = count;
        record->texture = texture;
        record->blendMode = mode;
        return *record;
    }

    ParticleTrailRenderData& Trail(std::vector<TrailVertex> const& vertices, rhi::TextureView* texture)
    {
        // Keeps a copy, since callers pass temporary lists that are gone before the frame is
        // drawn.
        trails.push_back(vertices);
        ParticleTrailRenderData* record = scene.Add<ParticleTrailRenderData>();
        record->category = 2;
        record->rendererId = particles->RendererId();
        record->vertices = trails.back().data();
        record->vertexCount = u32(vertices.size());
        record->texture = texture;
        return *record;
    }

    frender::RenderRecordContext ParticleContext() const { return Context(PassKind::Transparent); }

    std::unique_ptr<ParticleRenderer> particles;
    std::vector<std::vector<ParticleBillboardInstance>> instances;
    std::vector<std::vector<TrailVertex>> trails;
};

// Works out the centre pixel for each blend mode by hand and compares it with the rendered one,
// within 2 of 255 for rounding.
TEST_F(ParticleRendererTest, ASoftDotBlendsOverGreyAsTheCpuBlendsIt)
{
    rhi::ClearColor const grey{0.5f, 0.5f, 0.5f, 1.0f};
    // The grey as the 8-bit target stores it, since that rounded value is what the blend reads
    // back.
    float const d = float(Unorm(0.5f)) / 255.0f;
    core::Float4 const tint{1.0f, 0.5f, 0.25f, 0.8f};
    // The tint's alpha times the dot's centre alpha: 0.8 * 243 / 255 is about 0.762. Alpha mode
    // then expects a red of 0.762 + 0.502 * 0.238, about 0.88.
    float const a = tint.w * 243.0f / 255.0f;
    struct Case
    {
        ParticleBlendMode mode;
        float expected[3];
        // Whether a corner, where the dot's alpha is 0, still shows the grey. Premultiplied and
        // Multiply don't scale the source colour by alpha, and the dot's texels are white there,
        // so these two change the corners as well.
        bool cornersKept;
    } const cases[] = {
        {ParticleBlendMode::Alpha,
         {tint.x * a + d * (1 - a), tint.y * a + d * (1 - a), tint.z * a + d * (1 - a)},
         true},
        {ParticleBlendMode::Additive, {tint.x * a + d, tint.y * a + d, tint.z * a + d}, true},
        {ParticleBlendMode::Premultiplied,
         {tint.x + d * (1 - a), tint.y + d * (1 - a), tint.z + d * (1 - a)},
         false},
        {ParticleBlendMode::Multiply, {tint.x * d, tint.y * d, tint.z * d}, false},
    };
    u32 frameIndex = 0;
    for (Case const& item : cases)
    {
        SCOPED_TRACE(ParticleRenderer::BlendLabel(item.mode));
        // The records point into `instances`, so the scene drops them before the vector is
        // cleared.
        scene.Reset();
        instances.clear();
        // Size 4 fills the camera's four metres, so the dot spans all 64 pixels and pixel (32, 32)
        // falls on a centre texel. With no texture given, the renderer uses its soft dot.
        Billboard(item.mode, tint, 4.0f);
        frender::testing::FrameResult const frame =
            FrameOf(*particles, PassKind::Transparent, ParticleContext(), frameIndex++ % 2, grey);
        ASSERT_EQ(frame.draws.Size(), 1u);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(frame.Pixel(32, 32)[c], Unorm(item.expected[c]), 2) << "channel " << c;
        if (item.cornersKept)
        {
            for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 63u}, {63u, 63u}})
                EXPECT_NEAR(frame.Pixel(x, y)[0], Unorm(0.5f), 1) << x << ", " << y;
        }
    }
}

// Draws the same particle twice over one depth texture, changing just its soft distance, so a
// difference in brightness comes from the fade.
TEST_F(ParticleRendererTest, ABillboardNearTheSceneDepthFadesOnlyWithASoftDistance)
{
    // A scene surface at z = 0 (device depth 5 / 9.9 with the camera above)
    // as the transparent pass offers it, and a particle 0.3 in front.
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::R32Float;
    desc.width = 64;
    desc.height = 64;
    desc.usage = rhi::TextureUsage::Sampled | rhi::TextureUsage::CopyDst;
    rhi::Texture* depth = nullptr;
    ASSERT_EQ(device->CreateTexture(desc, depth), core::ErrorCode::Ok);
    std::vector<float> plane(64 * 64, 5.0f / 9.9f);
    rhi::TransferBatch* batch = nullptr;
    rhi::Queue* queue = device->GetQueue(rhi::QueueType::Graphics, 0);
    ASSERT_EQ(queue->CreateTransferBatch(batch), rhi::kStatusOk);
    // The upload is tightly packed: 64 floats of 4 bytes make a row of 256 bytes, over 64 rows.
    batch->WriteTexture(depth,
                        core::Span<u8 const>(reinterpret_cast<u8 const*>(plane.data()), plane.size() * sizeof(float)),
                        rhi::TextureDataLayout{0, 64 * 4, 64}, rhi::Extent3D{64, 64, 1}, 0, 0);
    batch->Submit();
    queue->DestroyTransferBatch(batch);
    rhi::TextureViewDesc viewDesc;
    viewDesc.format = rhi::TextureFormat::R32Float;
    viewDesc.dimension = rhi::TextureViewDimension::D2;
    rhi::TextureView* depthView = nullptr;
    ASSERT_EQ(device->CreateTextureView(depth, viewDesc, depthView), core::ErrorCode::Ok);

    rhi::ClearColor const black{0, 0, 0, 1};
    int centre[2] = {};
    float const softDistances[2] = {0.0f, 0.6f};
    for (int k = 0; k < 2; ++k)
    {
        scene.Reset();
        instances.clear();
        Billboard(ParticleBlendMode::Alpha, {1, 1, 1, 1}, 4.0f);
        instances.back()[0].position = {0, 0, 0.3f};
        instances.back()[0].softDistance = softDistances[k];
        frender::RenderRecordContext ctx = ParticleContext();
        // The pass's depth reaches the renderer through the context, so it is set anew on the
        // context made for each round.
        ctx.auxTexture = depthView;
        frender::testing::FrameResult const frame = FrameOf(*particles, PassKind::Transparent, ctx, u32(k), black);
        ASSERT_EQ(frame.draws.Size(), 1u);
        centre[k] = frame.Pixel(32, 32)[0];
    }
    EXPECT_NEAR(centre[0], 243, 2) << "no soft distance: the dot's own alpha";
    // 243 / 4 is integer division, 60: the fade has to take more than three quarters of the
    // brightness.
    EXPECT_LT(centre[1], 243 / 4) << "0.6 fades it towards the surface";
    // Both frames sampled the depth texture, so the device has to finish before the view and then
    // its texture are destroyed.
    device->WaitIdle();
    device->DestroyTextureView(depthView);
    device->DestroyTexture(depth);
}

TEST_F(ParticleRendererTest, ATrailRibbonCoversItsRasterisedPixels)
{
    // x in -1..1, y in -0.5..0.5: with the camera's -2..2 over 64 pixels,
    // columns 16..47 and rows 24..39.
    core::Float4 const white{1, 1, 1, 1};
    TrailVertex const a{{-1, 0.5f, 0}, {0.5f, 0}, white}, b{{-1, -0.5f, 0}, {0.5f, 1}, white};
    TrailVertex const c{{1, 0.5f, 0}, {0.5f, 0}, white}, e{{1, -0.5f, 0}, {0.5f, 1}, white};
    // Two triangles, a b c and b e c, share the edge b to c and make the rectangle, so six
    // vertices are passed.
    Trail({a, b, c, b, e, c}, materials.WhiteTexture());
    // The first frame draws nothing but tells the renderer how much room is needed; the same
    // record is drawn one frame later.
    EXPECT_TRUE(FrameOf(*particles, PassKind::Transparent, ParticleContext(), 0).draws.IsEmpty())
        << "the trail ring is sized by the frames before";
    frender::testing::FrameResult const frame = FrameOf(*particles, PassKind::Transparent, ParticleContext(), 1);
    ASSERT_EQ(frame.draws.Size(), 1u);
    EXPECT_EQ(frame.draws[0].indexCount, 6u);
    EXPECT_EQ(frame.draws[0].indexFormat, rhi::IndexFormat::Uint32);
    int wrong = 0;
    for (u32 y = 0; y < 64; ++y)
        for (u32 x = 0; x < 64; ++x)
        {
            bool const inside = x >= 16 && x <= 47 && y >= 24 && y <= 39;
            // The pixels on both sides of each border are left out, so the check doesn't hang on
            // how a border pixel is filled.
            bool const edge = x == 15 || x == 16 || x == 47 || x == 48 || y == 23 || y == 24 || y == 39 || y == 40;
            if (edge)
                continue;
            // Adds one where a pixel is lit outside the ribbon or not fully lit inside it, so one
            // count covers both mistakes.
            wrong += (frame.Pixel(x, y)[0] == 255) != inside ? 1 : 0;
        }
    EXPECT_EQ(wrong, 0);
}

// Neighbouring billboards with the same blend mode and texture join into one draw. Each case lists
// its records and the instance count expected of each draw, in order.
TEST_F(ParticleRendererTest, RunsOfRecordsBecomeDraws)
{
    rhi::TextureView* const white = materials.WhiteTexture();
    core::Float4 const color{1, 1, 1, 1};
    struct Case
    {
        char const* what;
        std::function<void()> build;
        // In the first case the trail parts the billboards: two join, the trail is a draw of one
        // instance, and the last billboard stands alone, although it matches the first two. In the
        // second, an empty record doesn't part its neighbours: 5 + 0 + 3 = 8.
        std::vector<u32> instanceCounts;
    } const cases[] = {
        {"billboard(A), billboard(A), trail, billboard(A)",
         [&]
         {
             Billboard(ParticleBlendMode::Alpha, color, 1.0f, white);
             Billboard(ParticleBlendMode::Alpha, color, 1.0f, white);
             TrailVertex const v{{0, 0, 0}, {0.5f, 0}, color};
             Trail({v, {{1, 0, 0}, {0.5f, 1}, color}, {{0, 1, 0}, {0.5f, 0}, color}}, white);
             Billboard(ParticleBlendMode::Alpha, color, 1.0f, white);
         },
         {2, 1, 1}},
        {"counts 5, 0, 3",
         [&]
         {
             Billboard(ParticleBlendMode::Additive, color, 1.0f, nullptr, 5);
             Billboard(ParticleBlendMode::Additive, color, 1.0f, nullptr, 0);
             Billboard(ParticleBlendMode::Additive, color, 1.0f, nullptr, 3);
         },
         {8}},
        {"count 4 without instances, then 3",
         [&]
         {
             // A count without instance data has to be passed over rather than read, so just the
             // three that follow are drawn.
             Billboard(ParticleBlendMode::Alpha, color, 1.0f, nullptr, 4).instances = nullptr;
             Billboard(ParticleBlendMode::Alpha, color, 1.0f, nullptr, 3);
         },
         {3}},
        {"a blend change splits; 7 draws with the alpha pipeline", [&]
         {
             Billboard(ParticleBlendMode::Alpha, color, 1.0f, nullptr, 2);
             // Mode 7 draws with the alpha pipeline but is still a run of its own, since its value
             // differs from Alpha's: three draws, the first two sharing a pipeline.
             Billboard(ParticleBlendMode(7), color, 1.0f, nullptr, 2);
             Billboard(ParticleBlendMode::Multiply, color, 1.0f, nullptr, 2);
         },
         {2, 2, 2}},
    };
    u32 frameIndex = 0;
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.what);
        scene.Reset();
        instances.clear();
        trails.clear();
        item.build();
        // Once to size the trail ring.
        FrameOf(*particles, PassKind::Transparent, ParticleContext(), frameIndex++ % 2);
        frender::testing::FrameResult const frame =
            FrameOf(*particles, PassKind::Transparent, ParticleContext(), frameIndex++ % 2);
        ASSERT_EQ(frame.draws.Size(), item.instanceCounts.size());
        for (size_t i = 0; i < item.instanceCounts.size(); ++i)
            EXPECT_EQ(frame.draws[i].instanceCount, item.instanceCounts[i]) << "draw " << i;
        // The case is found by the word "splits" in its text, so that word has to stay when the
        // text is edited, or the pipeline checks are passed over silently.
        if (std::string(item.what).find("splits") != std::string::npos)
        {
            EXPECT_EQ(frame.draws[0].pipeline, frame.draws[1].pipeline);
            EXPECT_NE(frame.draws[0].pipeline, frame.draws[2].pipeline);
        }
    }
    core::Array<frender::ResolvedDraw> none;
    // An empty list of records has to leave the output empty.
    particles->Resolve(ParticleContext(), {}, none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(ParticleRendererTest, AFrameTooLargeForTheRingIsDrawnFromTheNextFrameOn)
{
    // The wait is the renderer's growth path: nothing is logged for it.
    foundation::testing::LogCapture log;
    // The changes of blend mode keep the three records in separate runs, so the large one can be
    // skipped while the two small ones are drawn.
    Billboard(ParticleBlendMode::Alpha, {1, 1, 1, 1}, 0.1f, nullptr, 10000);
    Billboard(ParticleBlendMode::Additive, {1, 1, 1, 1}, 0.1f, nullptr, 1);
    Billboard(ParticleBlendMode::Alpha, {1, 1, 1, 1}, 0.1f, nullptr, 1);
    frender::testing::FrameResult const first = FrameOf(*particles, PassKind::Transparent, ParticleContext(), 0);
    ASSERT_EQ(first.draws.Size(), 2u) << "the ring holds 3 instances: the large run is skipped";
    frender::testing::FrameResult const second = FrameOf(*particles, PassKind::Transparent, ParticleContext(), 1);
    ASSERT_EQ(second.draws.Size(), 3u);
    EXPECT_EQ(second.draws[0].instanceCount, 10000u);
    // The two frames ask for 10000 + 1 + 1 = 10002 instances; 16384 is the smallest power of two
    // that holds them, as 8192 falls short.
    EXPECT_EQ(particles->InstanceRing().SlotsPerFrame(), 16384u);
    for (foundation::testing::LoggedLine const& line : log.lines)
        EXPECT_LT(line.level, core::LogLevel::Warning) << line.category << ": " << line.message;
}

// Watches the retire queue's count: an old pipeline has to wait there rather than be destroyed
// while a frame may still use it.
TEST_F(ParticleRendererTest, AReloadOrAColourFormatChangeRebuildsThePipelineOnceAndRetiresTheOld)
{
    frender::GpuRetireQueue retire;
    retire.Initialize(device, 2);
    // The queue is a local of this test, so the renderer has to be given null again before the
    // test ends.
    particles->SetRetireQueue(&retire);
    rhi::RenderPipeline* const first = particles->EnsurePipeline(rhi::TextureFormat::RGBA8Unorm, ParticleBlendMode::Alpha);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(particles->EnsurePipeline(rhi::TextureFormat::RGBA8Unorm, ParticleBlendMode(7)), first)
        << "a value outside the modes shares the alpha slot";
    Shaders().InvalidateShader(u8"particle");
    // Invalidating alone builds nothing; this request does. The one after it gets the same
    // pointer, so the rebuild happens once.
    rhi::RenderPipeline* const reloaded =
        particles->EnsurePipeline(rhi::TextureFormat::RGBA8Unorm, ParticleBlendMode::Alpha);
    ASSERT_NE(reloaded, nullptr);
    EXPECT_EQ(particles->EnsurePipeline(rhi::TextureFormat::RGBA8Unorm, ParticleBlendMode::Alpha), reloaded);
    EXPECT_EQ(retire.PendingCount(), 1u) << "the old pipeline waits for the frames in flight";
    // A blend mode keeps one pipeline at a time, so asking for another format retires the RGBA one
    // and brings the count to 2.
    ASSERT_NE(particles->EnsurePipeline(rhi::TextureFormat::BGRA8Unorm, ParticleBlendMode::Alpha), nullptr);
    EXPECT_EQ(retire.PendingCount(), 2u);
    for (int i = 0; i < 3; ++i)
        retire.Tick();
    EXPECT_EQ(retire.PendingCount(), 0u);
    device->WaitIdle();
    retire.Flush();
    particles->SetRetireQueue(nullptr);
}

// Drives frames by hand and follows the renderer's counter. A depth group taken at 5 is still held
// at 6 and gone at 7; a texture group last used at 5 is kept until it has been idle for 120
// frames.
TEST_F(ParticleRendererTest, DepthGroupsLiveForTheFramesInFlightAndIdleTextureGroupsGo)
{
    for (int i = 0; i < 4; ++i)
    {
        particles->PrepareFrame(1, u32(i % 2));
        particles->FinishFrame();
    }
    // The fifth PrepareFrame, after four in the loop, so the counter reads 5, the number the later
    // expectations count from.
    particles->PrepareFrame(1, 0);
    ASSERT_EQ(particles->FrameCounter(), 5u);
    ASSERT_NE(particles->AcquireDepthBindGroup(particles->SoftDotView()), nullptr);
    ASSERT_NE(particles->EnsureTextureBindGroup(materials.WhiteTexture()), nullptr);
    particles->FinishFrame();
    particles->PrepareFrame(1, 1);
    particles->FinishFrame();
    EXPECT_EQ(particles->PendingBindGroupCount(), 1u) << "counter 6";
    device->WaitIdle();
    particles->PrepareFrame(1, 0);
    particles->FinishFrame();
    EXPECT_EQ(particles->PendingBindGroupCount(), 0u) << "counter 7";
    // No depth view gives no group, rather than a group with nothing bound.
    EXPECT_EQ(particles->AcquireDepthBindGroup(nullptr), nullptr);

    EXPECT_EQ(particles->TextureBindGroupCount(), 1u);
    // Runs the counter from 8 to 124, which is 119 past the last use at 5. One more frame makes
    // 125, the 120th, and the group goes.
    for (u32 frame = 8; frame < 5 + ParticleRenderer::kTextureGroupIdleFrames; ++frame)
    {
        particles->PrepareFrame(1, frame % 2);
        particles->FinishFrame();
    }
    EXPECT_EQ(particles->TextureBindGroupCount(), 1u) << "119 frames unused";
    device->WaitIdle();
    particles->PrepareFrame(1, 0);
    particles->FinishFrame();
    EXPECT_EQ(particles->TextureBindGroupCount(), 0u) << "120 frames unused";
}

// A null device that refuses the buffer of one label.
class RefusingDevice final : public foundation::testing::ForwardingDevice
{
public:
    using ForwardingDevice::ForwardingDevice;
    // Fails the one buffer whose label matches, leaving `out` untouched, and passes the others on,
    // so a test can choose the step at which Initialize breaks.
    core::ErrorCode CreateBuffer(rhi::BufferDesc const& desc, rhi::Buffer*& out) override
    {
        if (desc.label == refused)
            return core::ErrorCode::OutOfMemory;
        return ForwardingDevice::CreateBuffer(desc, out);
    }
    // The inner device is the test's.
    void Destroy() override {}
    core::StringView refused;
};

// Breaks Initialize at two different buffers, and in a third round at none, to show that Shutdown
// copes with a half-built renderer.
TEST(ParticleRendererSetUp, AFailedCreationFailsInitializeAndShutdownReleasesTheRest)
{
    rhi::Backend* backend = nullptr;
    ASSERT_EQ(rhi::null::CreateNullBackend(backend, core::DefaultAllocator()), core::ErrorCode::Ok);
    rhi::Device* inner = nullptr;
    backend->EnumerateAdapters()[0]->CreateDevice(rhi::DeviceDesc{}, inner);
    ASSERT_NE(inner, nullptr);
    for (char8_t const* label : {u8"particle.indices", u8"particle.trailindices", u8"none"})
    {
        // A new wrapper for each round over one inner device, which is why its Destroy does
        // nothing: the inner device has to last for the next round.
        RefusingDevice device(inner);
        device.refused = core::StringView(label);
        // Declared before the renderer and so destroyed after it, as the renderer is built on it.
        foundation::shaders::ShaderSystem shaders(device);
        ParticleRenderer renderer(device, shaders, 0);
        bool const fails = core::StringView(label) != core::StringView(u8"none");
        EXPECT_EQ(renderer.Initialize(), fails ? 1 : 0) << reinterpret_cast<char const*>(label);
        // The soft dot is missing when the first index buffer fails but present when the trail's
        // fails, so it is created between the two. Changing that order in Initialize changes this
        // expectation.
        EXPECT_EQ(renderer.SoftDotView() != nullptr, core::StringView(label) != core::StringView(u8"particle.indices"));
        renderer.Shutdown();
        EXPECT_EQ(renderer.SoftDotView(), nullptr);
    }
    // The wrappers and renderers ended with the loop, so the device can go, and after it the
    // backend whose adapter created it.
    inner->Destroy();
    backend->Destroy();
}

} // namespace
} // namespace engine::particles
