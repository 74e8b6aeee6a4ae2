/*
 * Drives the vector-graphics renderer through the NullRendererTest fixture and checks the results
 * on the CPU: slices, buffer contents, pipeline descriptions and the calls a RecordingPass
 * collects. The usual path is Make, then BeginFrame for a frame slot, Prepare to turn a VGBatch
 * into a slice, RenderLayers where layers are drawn, and Render to replay the slice into a pass.
 * BeginFrame is also the clock: growth, retirement and idle expiry advance when a slot begins
 * again, so the number and order of those calls are part of what several tests assert. The
 * projection, pass target and shader library tests call their subjects directly, without a batch.
 */
#include "Foundation/Gui/Hosting/VgShaders.h"
#include "Foundation/Vfs/NativeFileSystem.h"
#include "RecordingRenderer.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

#include <filesystem>

#include <cstring>
#include <new>

namespace foundation::vg::renderer::testing
{
namespace
{

using foundation::testing::LogCapture;

// Returns the mapped uniform memory of one frame slot, starting at a byte offset such as
// PreparedLayer::uniformOffset. The offset is added while the pointer is still u8; added after the
// cast to f32 it would move four times too far.
f32 const* UniformSlot(VGRenderer const& renderer, int frame, u32 offset)
{
    return reinterpret_cast<f32 const*>(static_cast<u8 const*>(renderer.UniformBuffer(frame)->Map()) + offset);
}

// Checks a column-major matrix with y pointing down: m[0] = 2 / w, m[5] = -2 / h, and the origin
// moves into m[12] and m[13]. For origin (10, 20) and size 200 x 100, m[12] = -1 - 2 * 10 / 200 =
// -1.1 and m[13] = 1 + 2 * 20 / 100 = 1.4.
TEST(VGRendererOrtho, ProjectionFloatsForTargetAndOrigin)
{
    struct Case
    {
        f32 ox, oy;
        u32 w, h;
        f32 f0, f5, f10, f12, f13, f14, f15;
    };
    Case const cases[] = {
        {0, 0, 200, 100, 0.01f, -0.02f, -0.5f, -1.0f, 1.0f, 0.5f, 1.0f},
        {10, 20, 200, 100, 0.01f, -0.02f, -0.5f, -1.1f, 1.4f, 0.5f, 1.0f},
    };
    for (Case const& c : cases)
    {
        f32 m[16];
        OrthoOffCenter(c.ox, c.oy, c.w, c.h, m);
        EXPECT_FLOAT_EQ(m[0], c.f0);
        EXPECT_FLOAT_EQ(m[5], c.f5);
        EXPECT_FLOAT_EQ(m[10], c.f10);
        EXPECT_FLOAT_EQ(m[12], c.f12);
        EXPECT_FLOAT_EQ(m[13], c.f13);
        EXPECT_FLOAT_EQ(m[14], c.f14);
        EXPECT_FLOAT_EQ(m[15], c.f15);
        // These entries are compared exactly, not within a tolerance, because they have to be
        // plain zeros rather than small rounding results.
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 11})
            EXPECT_EQ(m[i], 0.0f) << i;
        // The origin maps to the top-left corner of clip space.
        EXPECT_NEAR(m[0] * c.ox + m[12], -1.0f, 1e-6f);
        EXPECT_NEAR(m[5] * c.oy + m[13], 1.0f, 1e-6f);
    }
}

TEST_F(NullRendererTest, InvalidSlicesForEmptyBatchesAndZeroSizes)
{
    Make();
    renderer->BeginFrame(0);
    // A batch with a command but no vertices or indices has nothing to draw from, so Prepare
    // refuses it even though its command list is not empty.
    VGBatch commandsOnly;
    commandsOnly.m_commands.PushBack({});
    EXPECT_FALSE(renderer->Prepare(commandsOnly, 0, 64, 64).valid);
    VGBatch quad;
    AddQuad(quad, {0, 0, 10, 10});
    // A zero size would divide by zero in the projection and set an empty viewport.
    EXPECT_FALSE(renderer->Prepare(quad, 0, 0, 64).valid);
    EXPECT_FALSE(renderer->Prepare(quad, 0, 64, 0).valid);
    // The three refused calls must not use up uniform slots, since a frame has a fixed number of
    // them.
    EXPECT_EQ(renderer->UniformSlotsUsed(0), 0u);
    VGRenderSlice const slice = renderer->Prepare(quad, 0, 64, 64);
    ASSERT_TRUE(slice.valid);
    RecordingPass pass;
    // A viewport without width records no draw. The slice is not used up by this call: the next
    // Render draws it at 64 x 64.
    renderer->Render(pass, 0, 64, 0, slice);
    EXPECT_TRUE(pass.draws.empty());
    renderer->Render(pass, 64, 64, 0, slice);
    EXPECT_EQ(pass.draws.size(), 1u);
}

// Growth takes effect per frame slot. The Prepare that finds the buffers too small fails and
// raises the wanted capacity, and a slot picks up the larger buffers in its own next BeginFrame,
// because the GPU may still be reading the current ones.
TEST_F(NullRendererTest, OverCapacityBatchGrowsBuffersAndDrawsFromEachSlotsNextUse)
{
    Make();
    LogCapture log;
    VGBatch big;
    // 200000 vertices exceed the starting capacity of 131072 (2^17) but fit in the next power of
    // two, 262144 (2^18).
    big.m_vertices.Resize(200000);
    big.m_indices.Resize(6, 0u);
    big.m_commands.PushBack({0, 6});
    renderer->BeginFrame(0);
    EXPECT_FALSE(renderer->Prepare(big, 0, 64, 64).valid);
    EXPECT_EQ(renderer->VertexCapacity(), 262144u);
    renderer->BeginFrame(1);
    EXPECT_EQ(renderer->FrameCapacity(1), 262144u);
    EXPECT_TRUE(renderer->Prepare(big, 1, 64, 64).valid);
    // Slot 0 has not begun again since the growth, so it still has its old buffers although slot 1
    // already draws from larger ones.
    EXPECT_EQ(renderer->FrameCapacity(0), 131072u);
    renderer->BeginFrame(0);
    EXPECT_TRUE(renderer->Prepare(big, 0, 64, 64).valid);
    // Growing is normal operation and logs no warning, even though one frame lost the batch.
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "VG").empty());

    VGBatch huge;
    // Past the ceiling of 2097152 (2^21) growing cannot help, so the batch is refused without
    // raising the capacity. The number in the warning, 2100001, is one more than the batch's own
    // vertex count.
    huge.m_vertices.Resize(2100000);
    huge.m_indices.Resize(6, 0u);
    huge.m_commands.PushBack({0, 6});
    renderer->BeginFrame(1);
    EXPECT_FALSE(renderer->Prepare(huge, 1, 64, 64).valid);
    EXPECT_FALSE(renderer->Prepare(huge, 1, 64, 64).valid);
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "VG");
    // Two refused calls in the same frame give one warning, so a surface that stays too large does
    // not flood the log with one line per Prepare.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "UI draw list needs 2100001 vertices, past the 2097152 ceiling - the surface will not "
                           "fully render this frame");
    EXPECT_EQ(renderer->VertexCapacity(), 262144u);
}

TEST_F(NullRendererTest, TheLastUniformSlotWorksAndExhaustionLogsOnce)
{
    Make();
    LogCapture log;
    TestImage white(1, 1, Opaque(1, 1));
    VGBatch quad;
    AddQuad(quad, {0, 0, 10, 10});
    quad.m_textures.PushBack(&white);
    renderer->BeginFrame(0);
    VGRenderSlice last;
    // Each Prepare of this layerless batch takes one 256-byte uniform slot, so 256 calls fill
    // slots 0 to 255 and the last one starts at byte 255 * 256 = 65280.
    for (int i = 0; i < 256; ++i)
        last = renderer->Prepare(quad, 0, 64, 64);
    EXPECT_TRUE(last.valid);
    EXPECT_EQ(last.uniformOffset, 255u * 256u);
    EXPECT_FALSE(renderer->Prepare(quad, 0, 64, 64).valid);
    EXPECT_FALSE(renderer->Prepare(quad, 0, 64, 64).valid);
    std::vector<std::string> const warnings = log.Messages(core::LogLevel::Warning, "VG");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "uniform slots full (256 per frame), dropping surfaces and layers this frame");
    RecordingPass pass;
    // Running out of slots drops the later batches only. A slice prepared before that still
    // renders, and its offset reaches the pass unchanged as the dynamic offset.
    renderer->Render(pass, 64, 64, 0, last);
    ASSERT_EQ(pass.offsetsSeen.size(), 1u);
    EXPECT_EQ(pass.offsetsSeen[0], 255u * 256u);
}

// A fractional clip is rounded inwards so that no pixel outside it is touched: 10.5 goes up to 11,
// the far edge 10.5 + 20 = 30.5 goes down to 30, which leaves a width of 19. The result is then
// limited to the 64 x 64 viewport.
TEST_F(NullRendererTest, ScissorsFollowTheClipRectangle)
{
    Make();
    struct Case
    {
        core::Rectangle clip;
        u32 mode;
        bool withStencil;
        RecordedScissor expected;
    };
    // Mode 0 ignores the clip rectangle and mode 1 scissors to it. Mode 2 clips through the
    // stencil and uses the rectangle only when scissorWithStencil is set; otherwise the scissor
    // covers the whole viewport. An empty clip becomes an all-zero scissor, not the full viewport.
    Case const cases[] = {
        {{10.5f, 10.5f, 20, 20}, 1, false, {11, 11, 19, 19}},
        {{10, 10, 0, 20}, 1, false, {0, 0, 0, 0}},
        {{-5, -5, 500, 500}, 1, false, {0, 0, 64, 64}},
        {{4, 4, 8, 8}, 0, false, {0, 0, 64, 64}},
        {{4, 4, 8, 8}, 2, true, {4, 4, 8, 8}},
        {{4, 4, 8, 8}, 2, false, {0, 0, 64, 64}},
    };
    for (Case const& c : cases)
    {
        VGBatch batch;
        VGCommand command;
        command.clipRect = c.clip;
        command.clipMode = c.mode;
        command.scissorWithStencil = c.withStencil;
        AddQuad(batch, {0, 0, 10, 10}, command);
        renderer->BeginFrame(0);
        VGRenderSlice const slice = renderer->Prepare(batch, 0, 64, 64);
        RecordingPass pass;
        renderer->Render(pass, 64, 64, 0, slice);
        ASSERT_EQ(pass.scissors.size(), 1u);
        RecordedScissor const s = pass.scissors[0];
        EXPECT_EQ(s.x, c.expected.x);
        EXPECT_EQ(s.y, c.expected.y);
        EXPECT_EQ(s.width, c.expected.width);
        EXPECT_EQ(s.height, c.expected.height);
    }
    // The viewport offset moves the scissor with it.
    core::Rectangle const moved = VGRenderer::ComputeScissor({10.5f, 10.5f, 20, 20}, 100, 50, 64, 64);
    EXPECT_EQ(moved.x, 111.0f);
    EXPECT_EQ(moved.y, 61.0f);
}

TEST_F(NullRendererTest, BlendModesAboveThreeDrawAsNormal)
{
    Make();
    VGCommand normal;
    VGCommand odd;
    // 7 has no named blend mode here. It has to share the pipeline of Normal instead of making one
    // of its own or indexing past the known modes.
    odd.blendMode = VGBlendMode(7);
    VGCommand screen;
    screen.blendMode = VGBlendMode::Screen;
    EXPECT_EQ(renderer->PipelineFor(odd), renderer->PipelineFor(normal));
    EXPECT_NE(renderer->PipelineFor(screen), renderer->PipelineFor(normal));
    // Reads what the device recorded last, so it depends on Screen's pipeline being the most
    // recent one created. Normal's was already requested by the first check; asking for another
    // new variant in between would make this look at the wrong descriptor.
    EXPECT_EQ(device->lastPipeline.fragment->colorTargets[0].blend->color.dstFactor, rhi::BlendFactor::OneMinusSrc);
}

// Without a stencil attachment the three stencil phases and stencil clipping (clipMode 2) cannot
// be drawn correctly, so those four commands are left out and counted as skipped. The plain
// command still draws, and no stencil reference is set.
TEST_F(NullRendererTest, WithoutStencilTheStencilCommandsAreSkippedAndCounted)
{
    Make(false);
    EXPECT_FALSE(renderer->StencilFillsSupported());
    VGBatch batch;
    VGCommand write;
    write.fillPhase = VGFillPhase::StencilWrite;
    VGCommand cover;
    cover.fillPhase = VGFillPhase::Cover;
    VGCommand resolve;
    resolve.fillPhase = VGFillPhase::ClipResolve;
    VGCommand clipped;
    clipped.clipMode = 2;
    VGCommand plain;
    for (VGCommand const& command : {write, cover, resolve, clipped, plain})
        AddQuad(batch, {0, 0, 10, 10}, command);
    renderer->BeginFrame(0);
    VGRenderSlice const slice = renderer->Prepare(batch, 0, 64, 64);
    RecordingPass pass;
    renderer->Render(pass, 64, 64, 0, slice);
    EXPECT_EQ(renderer->LastRenderStats().skipped, 4u);
    EXPECT_EQ(renderer->LastRenderStats().draws, 1u);
    EXPECT_EQ(pass.draws.size(), 1u);
    EXPECT_TRUE(pass.references.empty());
}

// The stencil byte is split in two: bit 0x80 marks the clip area and the low bits 0x7F hold the
// winding of the path being filled. The masks in each row keep one part from disturbing the other.
TEST_F(NullRendererTest, StencilStatesRowByRow)
{
    Make();
    using rhi::CompareFunction;
    using rhi::StencilOperation;
    struct Case
    {
        StencilRole role;
        bool clipped;
        bool enabled;
        CompareFunction compare;
        u8 read, write;
        StencilOperation fail, frontPass, backPass;
        bool colour;
    };
    StencilOperation const K = StencilOperation::Keep;
    // Nonzero winding counts up on front faces and down on back faces, so opposite turns cancel;
    // even-odd inverts the low bits on each crossing. Both write through 0x7F and leave the clip
    // bit alone. Cover paints where the winding is nonzero and clears it in the same draw, which
    // leaves the buffer ready for the next path.
    Case const cases[] = {
        {StencilRole::Color, false, false, CompareFunction::Always, 0xFF, 0xFF, K, K, K, true},
        {StencilRole::Color, true, true, CompareFunction::Equal, 0x80, 0x00, K, K, K, true},
        {StencilRole::WindingNonZero, false, true, CompareFunction::Always, 0x80, 0x7F, K,
         StencilOperation::IncrementWrap, StencilOperation::DecrementWrap, false},
        {StencilRole::WindingNonZero, true, true, CompareFunction::Equal, 0x80, 0x7F, K,
         StencilOperation::IncrementWrap, StencilOperation::DecrementWrap, false},
        {StencilRole::WindingEvenOdd, false, true, CompareFunction::Always, 0x80, 0x7F, K, StencilOperation::Invert,
         StencilOperation::Invert, false},
        {StencilRole::WindingEvenOdd, true, true, CompareFunction::Equal, 0x80, 0x7F, K, StencilOperation::Invert,
         StencilOperation::Invert, false},
        {StencilRole::Cover, false, true, CompareFunction::NotEqual, 0x7F, 0x7F, StencilOperation::Zero,
         StencilOperation::Zero, StencilOperation::Zero, true},
        {StencilRole::Cover, true, true, CompareFunction::Less, 0xFF, 0xFF, K, StencilOperation::Replace,
         StencilOperation::Replace, true},
        {StencilRole::ClipWrite, false, true, CompareFunction::NotEqual, 0x7F, 0xFF, StencilOperation::Zero,
         StencilOperation::Replace, StencilOperation::Replace, false},
        {StencilRole::ClipWrite, true, true, CompareFunction::NotEqual, 0x7F, 0xFF, StencilOperation::Zero,
         StencilOperation::Replace, StencilOperation::Replace, false},
        {StencilRole::ClipReset, false, true, CompareFunction::Always, 0xFF, 0xFF, K, StencilOperation::Replace,
         StencilOperation::Replace, false},
    };
    for (Case const& c : cases)
    {
        rhi::RenderPipeline* pipeline = nullptr;
        // The variant made here belongs to the test, which destroys it at the end of each turn.
        // The output pointer is an argument because the return value is the status, with 0 for
        // success.
        ASSERT_EQ(renderer->CreatePipelineVariant(modules[0], modules[1], c.role, pipeline, VGBlendMode::Normal,
                                                  c.clipped, false),
                  0);
        // Holds for the plain Color row too, although its stencil test is off: a pipeline has to
        // declare the depth-stencil format of the pass it is used in.
        ASSERT_TRUE(device->lastHasDepthStencil);
        rhi::DepthStencilState const& s = device->lastDepthStencil;
        // Gives each row its own number in a failure message, for example ClipWrite with and
        // without clipping differ by one.
        SCOPED_TRACE(int(c.role) * 2 + int(c.clipped));
        EXPECT_EQ(s.format, rhi::TextureFormat::Depth24PlusStencil8);
        EXPECT_FALSE(s.depthTestEnabled);
        EXPECT_FALSE(s.depthWriteEnabled);
        EXPECT_EQ(s.stencilEnabled, c.enabled);
        EXPECT_EQ(s.stencilFront.compare, c.compare);
        EXPECT_EQ(s.stencilBack.compare, c.compare);
        EXPECT_EQ(s.stencilReadMask, c.read);
        EXPECT_EQ(s.stencilWriteMask, c.write);
        EXPECT_EQ(s.stencilFront.failOp, c.fail);
        // Depth testing is off, so this operation should not run; it is still set to the fail
        // operation so that the state is fully defined.
        EXPECT_EQ(s.stencilFront.depthFailOp, c.fail);
        EXPECT_EQ(s.stencilFront.passOp, c.frontPass);
        EXPECT_EQ(s.stencilBack.passOp, c.backPass);
        EXPECT_EQ(device->lastWriteMask, c.colour ? rhi::ColorWriteMask::All : rhi::ColorWriteMask::None);
        device->DestroyRenderPipeline(pipeline);
    }
}

TEST_F(NullRendererTest, StencilReferencesFollowClipModeAndResolvePhase)
{
    Make();
    VGBatch batch;
    VGCommand write;
    write.fillPhase = VGFillPhase::StencilWrite;
    // The value 5 must not reach the pass: the reference follows from the phase and the clip mode,
    // and the recorded list starts with 0.
    write.stencilRef = 5;
    VGCommand resolve;
    resolve.fillPhase = VGFillPhase::ClipResolve;
    VGCommand clipped;
    clipped.clipMode = 2;
    VGCommand cover;
    cover.fillPhase = VGFillPhase::Cover;
    for (VGCommand const& command : {write, resolve, clipped, cover})
        AddQuad(batch, {0, 0, 10, 10}, command);
    renderer->BeginFrame(0);
    VGRenderSlice const slice = renderer->Prepare(batch, 0, 64, 64);
    RecordingPass pass;
    renderer->Render(pass, 64, 64, 0, slice);
    EXPECT_EQ(pass.draws.size(), 4u);
    // Four draws set three references. The unclipped write uses 0, the resolve writes the clip bit
    // 0x80, the clipped draw compares with the same 0x80 and so needs no new call, and the
    // unclipped cover goes back to 0.
    EXPECT_EQ(pass.references, (std::vector<u32>{0u, 0x80u, 0u}));
}

TEST_F(NullRendererTest, BoxCommandsDrawFromTheBoxRange)
{
    Make();
    VGBatch batch;
    AddQuad(batch, {0, 0, 10, 10});
    // Box vertices live in their own array and are placed after the ordinary ones in the frame's
    // vertex buffer. The two quads give 8 vertices of 44 bytes, so the box range starts at byte
    // 352.
    batch.m_boxVertices.Resize(12);
    VGCommand box;
    box.drawMode = VGDrawMode::Box;
    // Counts from the start of the box range, not of the whole buffer, and picks the second six of
    // the twelve box vertices.
    box.first = 6;
    box.count = 6;
    batch.m_commands.PushBack(box);
    AddQuad(batch, {0, 0, 10, 10});
    renderer->BeginFrame(0);
    VGRenderSlice const slice = renderer->Prepare(batch, 0, 64, 64);
    EXPECT_EQ(slice.boxVertexOffset, 8u * 44u);
    RecordingPass pass;
    renderer->Render(pass, 64, 64, 0, slice);
    ASSERT_EQ(pass.draws.size(), 3u);
    EXPECT_FALSE(pass.draws[1].indexed);
    EXPECT_EQ(pass.draws[1].first, 6u);
    // The vertex buffer is bound again at each change between quads and boxes. Without the last
    // rebind to 0, the indexed quad after the box would read box vertices.
    EXPECT_EQ(pass.vertexOffsets, (std::vector<u64>{0, 8u * 44u, 0}));
}

// Two batches of one frame: one layer each, the second layer in the second batch.
TEST_F(NullRendererTest, LayerInItsTargetAndCompositeCoordinates)
{
    Make();
    // The first quad belongs to layer 0 and is drawn into the layer's own target; the composite
    // quad belongs to the main pass and samples that target.
    VGBatch batch;
    VGCommand inside;
    inside.layer = 0;
    AddQuad(batch, {20, 10, 100, 30}, inside);
    VGLayer layer;
    layer.bounds = {20, 10, 100, 30};
    batch.m_layers.PushBack(layer);
    VGCommand composite;
    composite.drawMode = VGDrawMode::Composite;
    composite.compositeLayer = 0;
    AddQuad(batch, {20, 10, 100, 30}, composite);
    renderer->BeginFrame(0);
    VGRenderSlice const slice = renderer->Prepare(batch, 0, 256, 256);
    ASSERT_EQ(slice.layerCount, 1);
    PreparedLayer const& prepared = renderer->PreparedLayers()[0];
    EXPECT_TRUE(prepared.valid);
    EXPECT_EQ(prepared.pixelWidth, 100u);
    EXPECT_EQ(prepared.pixelHeight, 30u);
    // The target is rounded up from 100 x 30 to 128 x 64, so the layer fills only part of its
    // texture. Code that samples it has to scale by the used part.
    EXPECT_EQ(prepared.targetWidth, 128u);
    EXPECT_EQ(prepared.targetHeight, 64u);
    // Slot 0 holds the batch's main projection, so the layer's own projection lands in slot 1, at
    // byte 256.
    EXPECT_EQ(prepared.uniformOffset, 256u);
    auto const* vertices = reinterpret_cast<VGRenderVertex const*>(renderer->VertexBuffer(0)->Map());
    // Prepare rewrites the composite quad's texture coordinates to the used part of the target:
    // 100 / 128 = 0.78125 and 30 / 64 = 0.46875. Its vertices are 4 to 7, after the four of the
    // quad inside the layer.
    f32 const expected[4][2] = {{0, 0}, {100.0f / 128, 0}, {100.0f / 128, 30.0f / 64}, {0, 30.0f / 64}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(vertices[4 + i].uv[0], expected[i][0]);
        EXPECT_FLOAT_EQ(vertices[4 + i].uv[1], expected[i][1]);
    }
    f32 const* block = UniformSlot(*renderer, 0, prepared.uniformOffset);
    // The projection spans the layer's 100 pixels, not the 128 of the target, and is shifted by
    // the layer's origin: x = 20 gives 0.02 * 20 - 1.4 = -1, the left edge.
    EXPECT_FLOAT_EQ(block[0], 2.0f / 100);
    EXPECT_FLOAT_EQ(block[12], -1.0f - 2.0f * 20 / 100);

    rhi::CommandPool* pool = nullptr;
    ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, pool), core::ErrorCode::Ok);
    rhi::CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), rhi::kStatusOk);
    // Layers are drawn before the main pass, because the composite in Render samples the targets
    // filled here.
    renderer->RenderLayers(*encoder, 0, slice);
    EXPECT_EQ(renderer->LastLayerStats().layers, 1u);
    EXPECT_EQ(renderer->LastLayerStats().draws, 1u);
    EXPECT_EQ(device->TexturesLabelled("VG layer"), 1u);
    EXPECT_EQ(device->TexturesLabelled("VG layer stencil"), 1u);
    EXPECT_EQ(device->TexturesLabelled("VG layer MSAA"), 0u);
    RecordingPass pass;
    renderer->Render(pass, 256, 256, 0, slice);
    // Only the composite counts in the main pass; the quad inside the layer was already drawn by
    // RenderLayers.
    EXPECT_EQ(renderer->LastRenderStats().draws, 1u);
    EXPECT_EQ(pass.groups.back(), renderer->LayerTargets()[0].bindGroup);
    pool->DestroyEncoder(encoder);
    device->DestroyCommandPool(pool);
}

// A layer takes one slot for its projection and two more when it blurs. A layer that cannot get
// all its slots is invalid as a whole, and so are its children.
TEST_F(NullRendererTest, LayersClippedToParentsAndUniformBudget)
{
    Make();
    struct Case
    {
        u32 usedSlots;
        core::Rectangle bounds;
        f32 blur, backdrop;
        bool valid;
        // Slots taken by the parent layer. It is checked through the child's uniform offset, so it
        // matters in the rows where the child is valid.
        u32 slots;
        bool childValid;
    };
    // With 254 slots before it, the batch's main block takes slot 254: 255 used.
    Case const cases[] = {
        {0, {200, 200, 100, 100}, 0, 0, true, 1, true}, // clipped to 56 x 56
        {0, {300, 10, 10, 10}, 0, 0, false, 0, false},  // outside the target
        {0, {10, 10, 20, 20}, 0, 4, true, 3, true},     // backdrop blur: projection and two blur blocks
        {254, {10, 10, 20, 20}, 2, 0, false, 0, false}, // needs three, has one
        {254, {10, 10, 20, 20}, 0, 0, true, 1, false},  // takes the last one
    };
    for (Case const& c : cases)
    {
        renderer->BeginFrame(0);
        VGBatch filler;
        AddQuad(filler, {0, 0, 1, 1});
        for (u32 i = 0; i < c.usedSlots; ++i)
            renderer->Prepare(filler, 0, 256, 256);
        VGBatch batch;
        VGCommand inside;
        inside.layer = 0;
        AddQuad(batch, {0, 0, 5, 5}, inside);
        VGLayer layer;
        layer.bounds = c.bounds;
        layer.blur = c.blur;
        layer.backdropBlur = c.backdrop;
        batch.m_layers.PushBack(layer);
        VGLayer child;
        child.parent = 0;
        child.bounds = {0, 0, 256, 256};
        batch.m_layers.PushBack(child);
        u32 const before = c.usedSlots;
        VGRenderSlice const slice = renderer->Prepare(batch, 0, 256, 256);
        ASSERT_TRUE(slice.valid);
        // PreparedLayers covers the frame, so a slice's layers are found from firstLayer on. The
        // parent index, 0 within the batch, is turned into the same frame-wide numbering.
        PreparedLayer const& prepared = renderer->PreparedLayers()[usize(slice.firstLayer)];
        PreparedLayer const& nested = renderer->PreparedLayers()[usize(slice.firstLayer) + 1];
        EXPECT_EQ(prepared.valid, c.valid);
        EXPECT_EQ(nested.depth, 1);
        EXPECT_EQ(nested.parent, slice.firstLayer);
        EXPECT_EQ(nested.valid, c.childValid);
        if (!c.childValid)
            continue;
        // The child is clipped to its parent and takes the next slot.
        EXPECT_EQ(nested.origin.x, prepared.origin.x);
        EXPECT_EQ(nested.size.x, prepared.size.x);
        // The child follows the main block and its parent's slots. With the backdrop blur and no
        // filler that is slot 0 + 1 + 3 = 4, at byte 1024.
        EXPECT_EQ(nested.uniformOffset, (before + 1 + c.slots) * 256u) << before;
        if (c.bounds.x == 200)
        {
            EXPECT_EQ(prepared.pixelWidth, 56u);
        }
        if (c.backdrop > 0)
        {
            // The two blur passes use neighbouring blocks: the first steps one texel along x, the
            // second one texel along y. Steps are in units of the 64-pixel target, and h[2] = 20 /
            // 64 is the part of it the layer uses.
            f32 const* h = UniformSlot(*renderer, 0, prepared.blurUniformOffset);
            f32 const* v = UniformSlot(*renderer, 0, prepared.blurUniformOffset + 256);
            EXPECT_FLOAT_EQ(h[0], 1.0f / 64);
            EXPECT_FLOAT_EQ(h[1], 0.0f);
            EXPECT_FLOAT_EQ(v[1], 1.0f / 64);
            EXPECT_FLOAT_EQ(h[2], 20.0f / 64);
            EXPECT_FLOAT_EQ(h[4], 4.0f);
            EXPECT_FLOAT_EQ(h[5], 12.0f);
        }
    }
}

// Targets are reused only within their frame slot, and their age is counted in that slot's
// BeginFrame calls.
TEST_F(NullRendererTest, LayerTargetsIdleOutOnTheirOwnSlot)
{
    Make();
    // Frame k = 1 of slot 0 uses the target.
    renderer->BeginFrame(0);
    ASSERT_EQ(renderer->AcquireLayerTarget(0, 64, 64, false), 0);
    // In use, the same size is another target; of another slot, never shared.
    EXPECT_EQ(renderer->AcquireLayerTarget(0, 64, 64, false), 1);
    EXPECT_EQ(renderer->AcquireLayerTarget(1, 64, 64, false), 2);
    renderer->BeginFrame(0);
    EXPECT_EQ(renderer->AcquireLayerTarget(0, 64, 64, false), 0);
    // Target 1 has the same size and is free in this frame, yet a new target is made: the last
    // argument has to match as well.
    EXPECT_EQ(renderer->AcquireLayerTarget(0, 64, 64, true), 3);
    // Targets 0 and 3 were last used in frame 2, target 1 in frame 1.
    auto const slotZero = [this]
    {
        usize count = 0;
        for (LayerTarget const& target : renderer->LayerTargets())
            count += target.frameSlot == 0 ? 1 : 0;
        return count;
    };
    for (int frame = 3; frame <= 124; ++frame)
    {
        renderer->BeginFrame(0);
        // A target goes in the 122nd BeginFrame after the frame that last used it. Target 1, used
        // in frame 1, is gone in frame 123; targets 0 and 3, used in frame 2, are gone in frame
        // 124.
        usize const expected = frame < 123 ? 3 : (frame == 123 ? 2 : 0);
        ASSERT_EQ(slotZero(), expected) << frame;
    }
    // Slot 1 never began a frame, so its target did not age. It was index 2 and is now index 0:
    // indices from AcquireLayerTarget do not stay good across a BeginFrame that removes targets.
    ASSERT_EQ(renderer->LayerTargets().Size(), 1u);
    EXPECT_EQ(renderer->LayerTargets()[0].frameSlot, 1);
}

TEST_F(NullRendererTest, TextureCacheUploadsOncePerImageAndRenewsInstances)
{
    Make(true, 2);
    // Raw storage lets the test end one image and build another at the same address, which a heap
    // allocation could not promise. The batch keeps its pointer and now names the new object, so
    // an address alone cannot identify a cached image.
    alignas(TestImage) unsigned char storage[sizeof(TestImage)];
    auto* image = ::new (storage) TestImage(4, 4, Opaque(4, 4));
    VGBatch batch;
    AddQuad(batch, {0, 0, 10, 10});
    batch.m_textures.PushBack(image);
    renderer->BeginFrame(0);
    ASSERT_TRUE(renderer->Prepare(batch, 0, 64, 64).valid);
    ASSERT_TRUE(renderer->Prepare(batch, 0, 64, 64).valid);
    EXPECT_EQ(device->TexturesLabelled("VGRenderer cached texture"), 1u);
    EXPECT_EQ(renderer->CachedTextureCount(), 1u);

    // A new image at the freed address is a new instance: a fresh texture, the old one retired.
    image->~TestImage();
    image = ::new (storage) TestImage(4, 4, Opaque(4, 4));
    renderer->BeginFrame(1);
    ASSERT_TRUE(renderer->Prepare(batch, 1, 64, 64).valid);
    EXPECT_EQ(device->TexturesLabelled("VGRenderer cached texture"), 2u);
    EXPECT_EQ(renderer->RetiredTextureCount(), 1u);
    usize const destroyed = device->texturesDestroyed;
    renderer->BeginFrame(0);
    // With two frames in flight the retired texture has to outlast one more BeginFrame, since the
    // other slot may still be sampling it. The second BeginFrame after retirement destroys it.
    EXPECT_EQ(renderer->RetiredTextureCount(), 1u);
    renderer->BeginFrame(1);
    EXPECT_EQ(renderer->RetiredTextureCount(), 0u);
    EXPECT_EQ(device->texturesDestroyed, destroyed + 1);
    renderer->ClearTextureCache();
    image->~TestImage();
}

TEST_F(NullRendererTest, ImagesWithoutUsablePixelsMakeNoTexture)
{
    Make();
    struct Case
    {
        u32 width, height;
        usize bytes;
        image::PixelFormat format;
    };
    image::PixelFormat const rgba = image::PixelFormat::RGBA8;
    // A 4 x 4 image needs 4 * 4 * 4 = 64 bytes, so 63 is one short. 16385 is one past the largest
    // accepted side, tested for width and height with enough bytes, so the size alone is what
    // fails.
    Case const cases[] = {
        {0, 4, 64, rgba},           {4, 0, 64, rgba},
        {4, 4, 63, rgba},           {16385, 1, 16385 * 4, rgba},
        {1, 16385, 16385 * 4, rgba}, {4, 4, 0, rgba},
        // Three bytes a pixel would go up as rows of a four-byte texture.
        {4, 4, 48, image::PixelFormat::RGB8},
    };
    for (Case const& c : cases)
    {
        TestImage image(c.width, c.height, std::vector<u8>(c.bytes, 0xFF), c.format);
        EXPECT_EQ(renderer->GetOrCreateCachedTexture(&image), nullptr) << c.width << "x" << c.height;
    }
    EXPECT_EQ(device->TexturesLabelled("VGRenderer cached texture"), 0u);
    // Shows that the refusals above come from the images and not from a device that creates
    // nothing.
    TestImage good(4, 4, Opaque(4, 4));
    EXPECT_NE(renderer->GetOrCreateCachedTexture(&good), nullptr);
    renderer->ClearTextureCache();
}

TEST_F(NullRendererTest, ExternalTexturesRetireWhatTheyReplaceAndKeepTheCallersView)
{
    Make(true, 2);
    TestImage image(4, 4, Opaque(4, 4));
    rhi::Texture* texture = nullptr;
    rhi::TextureDesc desc = rhi::TextureDesc::RenderTarget(rhi::TextureFormat::RGBA8Unorm, 4, 4, 1, u8"caller");
    ASSERT_EQ(device->CreateTexture(desc, texture), core::ErrorCode::Ok);
    rhi::TextureView* view = nullptr;
    ASSERT_EQ(device->CreateTextureView(texture, rhi::TextureViewDesc{}, view), core::ErrorCode::Ok);

    VGBatch batch;
    AddQuad(batch, {0, 0, 10, 10});
    batch.m_textures.PushBack(&image);
    renderer->BeginFrame(0);
    renderer->Prepare(batch, 0, 64, 64);
    // Makes the owned texture and its bind group exist first, so that registering the view has
    // something to retire.
    ASSERT_NE(renderer->GetBindGroupForTexture(0, 0, VGGradientSpread::Pad), nullptr);
    usize const destroyed = device->texturesDestroyed;
    renderer->RegisterExternalTexture(&image, view);
    EXPECT_TRUE(renderer->IsExternalTextureRegistered(&image));
    // Frames in flight may still sample the owned texture: it waits.
    EXPECT_EQ(device->texturesDestroyed, destroyed);
    EXPECT_EQ(renderer->RetiredTextureCount(), 1u);
    renderer->BeginFrame(1);
    renderer->BeginFrame(0);
    EXPECT_EQ(device->texturesDestroyed, destroyed + 1);
    // Eviction passes external entries over.
    renderer->EvictCachedTexture(&image);
    EXPECT_TRUE(renderer->IsExternalTextureRegistered(&image));
    renderer->Prepare(batch, 0, 64, 64);
    EXPECT_NE(renderer->GetBindGroupForTexture(0, 0, VGGradientSpread::Repeat), nullptr);

    renderer->UnregisterExternalTexture(&image);
    EXPECT_FALSE(renderer->IsExternalTextureRegistered(&image));
    // An external entry is retired too when it is removed, since frames in flight may still use it
    // through the renderer. The caller's view itself is not destroyed with it.
    EXPECT_EQ(renderer->RetiredTextureCount(), 1u);
    renderer->BeginFrame(1);
    renderer->BeginFrame(0);
    EXPECT_EQ(renderer->RetiredTextureCount(), 0u);

    // An external image whose instance changed draws with nothing until registered again.
    alignas(TestImage) unsigned char storage[sizeof(TestImage)];
    auto* changing = ::new (storage) TestImage(4, 4, Opaque(4, 4));
    renderer->RegisterExternalTexture(changing, view);
    EXPECT_NE(renderer->GetOrCreateCachedTexture(changing), nullptr);
    changing->~TestImage();
    changing = ::new (storage) TestImage(4, 4, Opaque(4, 4));
    // The new image has good pixels, but they are not uploaded in place of the external view. The
    // caller has to register the view again for the new instance.
    EXPECT_EQ(renderer->GetOrCreateCachedTexture(changing), nullptr);
    renderer->RegisterExternalTexture(changing, view);
    EXPECT_NE(renderer->GetOrCreateCachedTexture(changing), nullptr);
    renderer->ClearTextureCache();
    for (rhi::TextureView* gone : device->destroyedViews)
        EXPECT_NE(gone, view);
    changing->~TestImage();
    // The caller created the view and the texture and destroys them here, the view first, after
    // the renderer has dropped its entries.
    device->DestroyTextureView(view);
    device->DestroyTexture(texture);
}

TEST_F(NullRendererTest, OwnedTexturesNoBatchNamesRetireAfterTheIdleFrames)
{
    Make(true, 1);
    TestImage image(4, 4, Opaque(4, 4));
    VGBatch batch;
    AddQuad(batch, {0, 0, 10, 10});
    batch.m_textures.PushBack(&image);
    renderer->BeginFrame(0);
    renderer->Prepare(batch, 0, 64, 64);
    VGBatch plain;
    AddQuad(plain, {0, 0, 10, 10});
    // The image is named in frame 1 and not again. These are frames 2 to 121, through which it
    // stays cached; frame 122 retires it, and with one frame in flight frame 123 destroys it.
    for (int frame = 0; frame < 120; ++frame)
    {
        renderer->BeginFrame(0);
        renderer->Prepare(plain, 0, 64, 64);
    }
    EXPECT_EQ(renderer->CachedTextureCount(), 1u);
    renderer->BeginFrame(0);
    EXPECT_EQ(renderer->CachedTextureCount(), 0u);
    EXPECT_EQ(renderer->RetiredTextureCount(), 1u);
    renderer->BeginFrame(0);
    EXPECT_EQ(renderer->RetiredTextureCount(), 0u);
}

TEST_F(NullRendererTest, SlotMinusOneBindsTheWhitePixel)
{
    Make();
    TestImage white(1, 1, Opaque(1, 1));
    VGBatch batch;
    VGCommand command;
    // Slot -1 means no texture and resolves to slot 0 of the batch's list. A batch with untextured
    // commands therefore has to keep its white pixel first, or the colours would be multiplied by
    // some other image.
    command.texture = -1;
    AddQuad(batch, {0, 0, 10, 10}, command);
    batch.m_textures.PushBack(&white);
    renderer->BeginFrame(0);
    VGRenderSlice const slice = renderer->Prepare(batch, 0, 64, 64);
    RecordingPass pass;
    renderer->Render(pass, 64, 64, 0, slice);
    ASSERT_EQ(pass.groups.size(), 1u);
    EXPECT_EQ(pass.groups[0], renderer->GetBindGroupForTexture(0, 0, VGGradientSpread::Pad));
    EXPECT_NE(pass.groups[0], nullptr);
}

TEST_F(NullRendererTest, PassTargetsWithoutStencilFormats)
{
    // The device refuses every stencil format tried, so there is no usable target. The
    // configuration then falls back to one sample and no stencil format instead of promising
    // attachments that cannot be made.
    device->refusedFormats = {rhi::TextureFormat::Depth24PlusStencil8, rhi::TextureFormat::Depth32FloatStencil8,
                              rhi::TextureFormat::Stencil8};
    VGPassTargets none;
    none.Configure(*device, 4);
    EXPECT_EQ(none.StencilFormat(), rhi::TextureFormat::Undefined);
    EXPECT_FALSE(none.IsValid());
    VGTargetConfig const config = none.ConfigFor(VGBlendSpace::Encoded);
    EXPECT_EQ(config.samples, 1u);
    EXPECT_EQ(config.stencilFormat, rhi::TextureFormat::Undefined);
    EXPECT_EQ(config.blendSpace, VGBlendSpace::Encoded);
    EXPECT_FALSE(none.Create(rhi::TextureFormat::BGRA8UnormSrgb, 64, 64));

    // Refusing only the first choice moves on to Depth32FloatStencil8 and keeps the requested four
    // samples.
    device->refusedFormats = {rhi::TextureFormat::Depth24PlusStencil8};
    VGPassTargets targets;
    targets.Configure(*device, 4);
    EXPECT_EQ(targets.StencilFormat(), rhi::TextureFormat::Depth32FloatStencil8);
    EXPECT_EQ(targets.ConfigFor(VGBlendSpace::Linear).samples, 4u);
    // Resize needs an earlier successful Create, which supplies the colour format.
    EXPECT_FALSE(targets.Resize(32, 32));
    ASSERT_TRUE(targets.Create(rhi::TextureFormat::BGRA8UnormSrgb, 64, 64));
    EXPECT_TRUE(targets.Matches(64, 64));
    EXPECT_FALSE(targets.NeedsResize(64, 64));
    // A zero side, as with a minimised window, does not ask for a resize, because textures of that
    // size cannot be created.
    EXPECT_FALSE(targets.NeedsResize(0, 32));
    EXPECT_TRUE(targets.NeedsResize(32, 32));
    EXPECT_TRUE(targets.Resize(32, 32));
    EXPECT_TRUE(targets.Matches(32, 32));
    // One texture of each kind comes from Create and one from Resize; the failed Create on the
    // first object added none.
    EXPECT_EQ(device->TexturesLabelled("VG MSAA color"), 2u);
    EXPECT_EQ(device->TexturesLabelled("VG stencil"), 2u);
    VGPassTargets unconfigured;
    EXPECT_EQ(unconfigured.ConfigFor(VGBlendSpace::Linear).samples, 1u);
}

} // namespace
} // namespace foundation::vg::renderer::testing

namespace foundation::vg::renderer::testing
{
namespace
{

// Loading from a folder without shader files has to fail and leave every module null, so that
// callers can rely on IsUsable and never meet a half-filled set.
TEST_F(NullRendererTest, ShaderLibraryOverAnEmptyDataRootIsNotUsable)
{
    std::string const folder = foundation::testing::MakeTemporaryFolder("vg-shaders");
    ASSERT_FALSE(folder.empty());
    vfs::NativeFileSystem files(core::StringView(reinterpret_cast<char8_t const*>(folder.data()), folder.size()),
                                core::DefaultAllocator());
    gui::VgShaderLibrary library;
    EXPECT_FALSE(library.Load(*device, files));
    gui::VgShaderSet const& set = library.Set();
    EXPECT_FALSE(set.IsUsable());
    for (rhi::ShaderModule* module : {set.vertex, set.pixel, set.gradRadial, set.gradConic, set.distanceField,
                                      set.shadow, set.boxVertex, set.boxPixel, set.layer, set.blurVertex,
                                      set.blurPixel})
        EXPECT_EQ(module, nullptr);
    // A failed EXPECT does not leave the test, so the folder is removed in that case too. An
    // ASSERT placed after the folder is made would return early and leave it behind.
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace foundation::vg::renderer::testing
