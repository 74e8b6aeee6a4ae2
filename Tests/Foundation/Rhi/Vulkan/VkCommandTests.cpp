// Command recording on the device: draws, bundles, dispatches, copies,
// mipmaps and queries, each read back from the GPU.
#include "Foundation/Rhi/Vulkan/VkBarriers.h"
#include "Foundation/Rhi/Vulkan/VkCommandEncoder.h"
#include "Foundation/Rhi/Vulkan/VkCommandPool.h"
#include "VulkanTestShaders.h"
#include "VulkanTestSupport.h"

#include <algorithm>
#include <cmath>

namespace foundation::rhi::vk::testing
{
namespace
{

// Everything about the target follows from this size: a row is 64 * 4 = 256 bytes, the whole
// picture 4096 pixels and the half that kUpperHalf covers 2048. The rows carry no padding, which
// lets finishAndRead copy the readback buffer into a pixel vector in one piece.
constexpr u32 kSize = 64;
constexpr u32 kRowPitch = kSize * 4;
constexpr ClearColor kClear{0.0f, 0.0f, 1.0f, 1.0f};
// Pushed to the fragment shader as 16 bytes. The target stores 0.5 as 0.5 * 255 = 127.5, and
// kColourPixel expects that to round up to 128.
constexpr f32 kColour[4] = {1.0f, 0.5f, 0.0f, 1.0f};

// Four bytes in the order an RGBA8 texel has in memory, so readback bytes can be copied straight
// over an array of these. The defaulted comparison is what std::count and the comparison of whole
// pictures use.
struct Rgba
{
    u8 r, g, b, a;
    friend bool operator==(Rgba const&, Rgba const&) = default;
};

std::ostream& operator<<(std::ostream& out, Rgba const& c)
{
    // A u8 would be streamed as a character, so each channel is widened to int to make a failed
    // expectation print numbers.
    return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

constexpr Rgba kClearPixel{0, 0, 255, 255};
constexpr Rgba kColourPixel{255, 128, 0, 255};

// Draws into a 64 x 64 RGBA8 target with the fixtures' triangle pipeline and
// reads the target back through the encoder's own copy.
class VkDrawTest : public VulkanTest
{
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // The base fixture can leave the device null. Nothing below works without it, and TearDown
        // makes the same check.
        if (m_device == nullptr)
            return;
        m_vertexShader = makeShader(SpirV(kTriangleVert));
        m_fragmentShader = makeShader(SpirV(kSolidColorFrag));
        // One range of 16 bytes for the fragment stage, exactly the four floats of kColour that
        // bindTriangleState pushes.
        m_layout = makePipelineLayout({}, {PushConstantRange{ShaderStage::Fragment, 0, 16}});
        // Has to come after the shaders and the layout, because makePipeline reads all three from
        // the members.
        m_pipeline = makePipeline(true, nullptr);
        ASSERT_NE(m_pipeline, nullptr);
        m_target = makeTexture(TextureFormat::RGBA8Unorm, kSize, kSize,
                               TextureUsage::RenderTarget | TextureUsage::CopySrc | TextureUsage::CopyDst);
        ASSERT_EQ(m_device->CreateTextureView(m_target, TextureViewDesc{}, m_view), ErrorCode::Ok);
        // CPU-readable memory for one tightly packed picture of 256 * 64 = 16384 bytes. The tests
        // that call finishAndRead reuse it for each picture.
        m_readback = makeBuffer(u64(kRowPitch) * kSize, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
        m_pool = makePool();
        ASSERT_NE(m_pool, nullptr);
    }
    void TearDown() override
    {
        if (m_device != nullptr)
        {
            // The pool goes first because its command buffers refer to the resources below, and
            // the view goes before its texture. Some members may still be null here: m_vertices is
            // in any test that never calls setVertices, and the rest can be when SetUp stopped
            // early.
            m_device->DestroyCommandPool(m_pool);
            m_device->DestroyBuffer(m_readback);
            m_device->DestroyBuffer(m_vertices);
            m_device->DestroyTextureView(m_view);
            m_device->DestroyTexture(m_target);
            m_device->DestroyRenderPipeline(m_pipeline);
            m_device->DestroyPipelineLayout(m_layout);
            m_device->DestroyShaderModule(m_vertexShader);
            m_device->DestroyShaderModule(m_fragmentShader);
        }
        // The base comes last, since the calls above still need m_device.
        VulkanTest::TearDown();
    }

    // Positions of three floats, one RGBA8 target, optionally a depth format.
    RenderPipeline* makePipeline(bool fragment, DepthStencilState const* depth)
    {
        // The descriptor only holds spans over these locals, so they must stay alive until
        // CreateRenderPipeline returns. That is why the colour target is declared out here and not
        // inside the fragment block, whose state is copied into the descriptor. The stride of 12
        // bytes is three packed floats.
        VertexAttribute const position{VertexFormat::Float32x3, 0, 0};
        VertexBufferLayout const buffer{12, VertexStepMode::Vertex, Span<VertexAttribute const>(&position, 1)};
        ColorTargetState const target{TextureFormat::RGBA8Unorm, {}, ColorWriteMask::All};
        RenderPipelineDesc desc;
        desc.layout = m_layout;
        desc.vertexModule = m_vertexShader;
        desc.vertexBuffers = Span<VertexBufferLayout const>(&buffer, 1);
        if (fragment)
        {
            FragmentState state;
            state.fragmentModule = m_fragmentShader;
            state.colorTargets = Span<ColorTargetState const>(&target, 1);
            desc.fragment = state;
        }
        if (depth != nullptr)
            desc.depthStencil = *depth;
        // Stays null if creation fails. The expectation records the failure without stopping, so
        // the caller has to check the result, as SetUp does.
        RenderPipeline* pipeline = nullptr;
        EXPECT_EQ(m_device->CreateRenderPipeline(desc, pipeline), ErrorCode::Ok);
        return pipeline;
    }

    // A host-visible buffer holding `values`.
    template <class T>
    Buffer* upload(std::vector<T> const& values, BufferUsage usage)
    {
        // The size is in bytes: two 20-byte indirect records make a buffer of 40. T must be
        // trivially copyable because the values are copied as raw memory. The caller owns the
        // result, which is null if the buffer could not be made.
        Buffer* buffer = makeBuffer(values.size() * sizeof(T), usage, MemoryLocation::CpuToGpu);
        if (buffer != nullptr)
        {
            std::memcpy(buffer->Map(), values.data(), values.size() * sizeof(T));
            buffer->Unmap();
        }
        return buffer;
    }

    // Clip-space triangles, three floats per vertex; +y is up on screen.
    void setVertices(std::vector<f32> const& positions)
    {
        // Replaces the buffer of an earlier call, so the GPU must be done with that one. On the
        // first call the member is still null. TearDown destroys the last buffer set.
        m_device->DestroyBuffer(m_vertices);
        m_vertices = upload(positions, BufferUsage::Vertex);
    }

    RenderPassDesc targetPass(bool bundlesOnly = false)
    {
        // Only the view, the clear colour and the bundle flag are set here; the load and store
        // operations keep the descriptor's defaults. The tests rely on the pass clearing to
        // kClear, as pixels outside the triangle are compared with kClearPixel.
        RenderPassDesc desc;
        desc.colorAttachments[0].view = m_view;
        desc.colorAttachments[0].clearValue = kClear;
        desc.colorAttachmentCount = 1;
        // Vulkan has to know when a pass begins whether its contents come from secondary command
        // buffers, so a pass that calls ExecuteBundles asks for it here.
        desc.bundlesOnly = bundlesOnly;
        return desc;
    }

    // The pass's draw state: pipeline, viewport, scissor, vertices and colour.
    template <class Encoder>
    void bindTriangleState(Encoder& encoder)
    {
        // A template so that a render pass and a bundle recorder get identical state, which the
        // comparison of their pixels depends on. Viewport and scissor are left to setViewport,
        // because a bundle takes its size from its descriptor.
        encoder.SetPipeline(m_pipeline);
        encoder.SetVertexBuffer(0, m_vertices, 0);
        encoder.SetPushConstants(ShaderStage::Fragment, 0, sizeof(kColour), kColour);
    }
    static void setViewport(RenderPassEncoder& pass)
    {
        // Both are dynamic state and must be set before a direct draw. The depth range of 0 to 1
        // leaves a vertex depth such as 0.25 unchanged.
        pass.SetViewport(0, 0, f32(kSize), f32(kSize), 0, 1);
        pass.SetScissor(0, 0, kSize, kSize);
    }

    // Starts a recording with the target ready to be drawn to. The encoder belongs to the caller
    // until finishAndRead, or the test itself, destroys it.
    CommandEncoder* begin()
    {
        CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
        // Coming from Undefined drops the old contents, which is fine because the pass clears
        // them. It also makes the start the same for a second recording in one test, when the
        // target was last left as a copy source.
        encoder->TransitionTexture(m_target, ResourceState::Undefined, ResourceState::RenderTarget);
        return encoder;
    }

    // Copies the target after the recorded work, runs everything and returns the pixels.
    std::vector<Rgba> finishAndRead(CommandEncoder* encoder)
    {
        // The render pass must have ended before this call, because neither the transition nor the
        // copy may be recorded inside it. The barrier also makes the copy wait for the colour
        // writes.
        encoder->TransitionTexture(m_target, ResourceState::RenderTarget, ResourceState::CopySrc);
        BufferTextureCopyRegion region;
        region.bytesPerRow = kRowPitch;
        region.rowsPerImage = kSize;
        region.extent = {kSize, kSize, 1};
        encoder->CopyTextureToBuffer(m_target, m_readback, region);
        // The buffer may only be mapped and the pool only be reset once the GPU has finished, so
        // both come after this wait.
        runAndWait(encoder);
        // The encoder was passed by value, so the caller's own pointer is not cleared and must not
        // be used again.
        m_pool->DestroyEncoder(encoder);
        std::vector<Rgba> pixels(kSize * kSize);
        std::memcpy(pixels.data(), m_readback->Map(), pixels.size() * sizeof(Rgba));
        m_pool->Reset();
        return pixels;
    }

    // Row-major with row 0 at the top of the picture: pixel (32, 8) is element 8 * 64 + 32 = 544.
    // The coordinates are not checked against the size.
    static Rgba at(std::vector<Rgba> const& pixels, u32 x, u32 y) { return pixels[y * kSize + x]; }

    ShaderModule* m_vertexShader = nullptr;
    ShaderModule* m_fragmentShader = nullptr;
    PipelineLayout* m_layout = nullptr;
    RenderPipeline* m_pipeline = nullptr;
    Texture* m_target = nullptr;
    TextureView* m_view = nullptr;
    Buffer* m_readback = nullptr;
    Buffer* m_vertices = nullptr;
    CommandPool* m_pool = nullptr;
};

// Covers the upper half of the target exactly: y from 0 up to the top edge.
std::vector<f32> const kUpperHalf = {-1.0f, 0.0f, 0.5f, 3.0f, 0.0f, 0.5f, -1.0f, 3.0f, 0.5f};

TEST_F(VkDrawTest, ATriangleDrawnWithDynamicRenderingReadsBackInsideAndOutside)
{
    // The corners are (-1, 0), (3, 0) and (-1, 3). The slanted edge passes x = 1.67 at y = 1,
    // outside the screen's right border, so the visible part is the full upper rectangle and not a
    // triangle.
    setVertices(kUpperHalf);
    // The counters belong to the device and keep growing, so tests compare the difference between
    // two snapshots and not the totals.
    DeviceCounterSnapshot const before = m_device->Counters();
    CommandEncoder* encoder = begin();
    RenderPassEncoder* pass = encoder->BeginRenderPass(targetPass());
    ASSERT_NE(pass, nullptr);
    setViewport(*pass);
    bindTriangleState(*pass);
    pass->Draw(3, 1, 0, 0);
    pass->End();
    std::vector<Rgba> const pixels = finishAndRead(encoder);

    // Clip-space +y is the top of the picture: the flipped viewport needs no flip in the shader.
    EXPECT_EQ(at(pixels, 32, 8), kColourPixel);
    EXPECT_EQ(at(pixels, 0, 0), kColourPixel);
    // The last covered pixel. The centre of row 31 lies at clip-space y = 1 - 31.5 / 32, about
    // 0.016, just above the triangle's lower edge; the centre of row 32 lies as far below it.
    EXPECT_EQ(at(pixels, 63, 31), kColourPixel);
    EXPECT_EQ(at(pixels, 32, 40), kClearPixel);
    EXPECT_EQ(at(pixels, 0, 63), kClearPixel);
    // Exactly 32 rows of 64 pixels, or 2048. The count catches a stray or missing pixel at the
    // edge that the single samples above could miss.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kColourPixel), std::ptrdiff_t(kSize * kSize / 2));
    DeviceCounterSnapshot const after = m_device->Counters();
    EXPECT_EQ(after.renderPasses - before.renderPasses, 1u);
    EXPECT_EQ(after.draws - before.draws, 1u);
    EXPECT_EQ(after.pipelineBinds - before.pipelineBinds, 1u);
}

// Draws the picture once directly and once through a bundle, then compares all 4096 pixels, so any
// state the bundle loses shows up as a difference.
TEST_F(VkDrawTest, TheSameDrawFromABundleGivesTheSamePixels)
{
    setVertices(kUpperHalf);
    CommandEncoder* direct = begin();
    RenderPassEncoder* pass = direct->BeginRenderPass(targetPass());
    setViewport(*pass);
    bindTriangleState(*pass);
    pass->Draw(3, 1, 0, 0);
    pass->End();
    std::vector<Rgba> const expected = finishAndRead(direct);

    // Taken after the direct draw has run, so the differences below belong to the bundle alone.
    DeviceCounterSnapshot const before = m_device->Counters();
    CommandEncoder* encoder = begin();
    RenderBundleDesc bundleDesc;
    // The formats have to match the attachments of the pass that later runs the bundle, because a
    // Vulkan secondary command buffer is recorded against them before that pass begins.
    bundleDesc.colorFormats[0] = TextureFormat::RGBA8Unorm;
    bundleDesc.colorFormatCount = 1;
    // Zero has to work as single-sampled, because the bundle runs in a pass on a target with one
    // sample.
    bundleDesc.sampleCount = 0;
    // Vulkan's secondary command buffers inherit no dynamic state: the bundle sets its own viewport.
    bundleDesc.viewportWidth = kSize;
    bundleDesc.viewportHeight = kSize;
    RenderBundleEncoder* recorder = encoder->CreateRenderBundleEncoder(bundleDesc);
    ASSERT_NE(recorder, nullptr);
    bindTriangleState(*recorder);
    recorder->Draw(3, 1, 0, 0);
    RenderBundle* bundle = recorder->Finish();
    ASSERT_NE(bundle, nullptr);
    // Finishing twice must hand back the same bundle and not record or allocate another.
    EXPECT_EQ(recorder->Finish(), bundle);
    // The bundle keeps its own counts while it is recorded. They reach the device's counters when
    // a pass executes it, which is why the draw total has not moved yet.
    RecordedCounts const& counts = static_cast<VkRenderBundleImpl*>(bundle)->counts();
    EXPECT_EQ(counts.draws, 1u);
    EXPECT_EQ(counts.pipelineBinds, 1u);
    EXPECT_EQ(m_device->Counters().draws, before.draws) << "a bundle counts when it runs";

    pass = encoder->BeginRenderPass(targetPass(true));
    // A null entry in the list and an empty list must both be skipped. The single draw and single
    // pipeline bind counted below show that they add nothing.
    RenderBundle* const bundles[] = {bundle, nullptr};
    pass->ExecuteBundles(Span<RenderBundle* const>(bundles, 2));
    pass->ExecuteBundles(Span<RenderBundle* const>());
    pass->End();
    EXPECT_EQ(finishAndRead(encoder), expected);
    DeviceCounterSnapshot const after = m_device->Counters();
    EXPECT_EQ(after.draws - before.draws, 1u);
    EXPECT_EQ(after.pipelineBinds - before.pipelineBinds, 1u);
}

TEST_F(VkDrawTest, IndexedIndirectDrawsReadRecordsTwentyBytesApartByDefault)
{
    // The upper half from the first record, the lower half from the second (indices 3-5, base vertex 3).
    std::vector<f32> positions = kUpperHalf;
    // The second triangle mirrors the first downwards: (-1, 0), (3, 0), (-1, -3). Its winding is
    // the opposite one, so the picture is only filled if the pipeline culls neither.
    for (f32 value : {-1.0f, 0.0f, 0.5f, 3.0f, 0.0f, 0.5f, -1.0f, -3.0f, 0.5f})
        positions.push_back(value);
    setVertices(positions);
    // Both halves use the indices 0, 1, 2. The second record starts at index 3 and adds base
    // vertex 3, so it fetches vertices 3, 4 and 5. If the base vertex were ignored, the upper half
    // would be drawn twice.
    Buffer* indices = upload(std::vector<u16>{0, 1, 2, 0, 1, 2}, BufferUsage::Index);
    struct Record
    {
        // The field order is that of Vulkan's indexed indirect command, which the GPU reads
        // straight from the buffer. Five 32-bit fields give the 20 bytes asserted below.
        u32 indexCount, instanceCount, firstIndex;
        i32 baseVertex;
        u32 firstInstance;
    };
    static_assert(sizeof(Record) == 20);
    Buffer* records = upload(std::vector<Record>{{3, 1, 0, 0, 0}, {3, 1, 3, 3, 0}}, BufferUsage::Indirect);
    DeviceCounterSnapshot const before = m_device->Counters();
    CommandEncoder* encoder = begin();
    RenderPassEncoder* pass = encoder->BeginRenderPass(targetPass());
    setViewport(*pass);
    bindTriangleState(*pass);
    pass->SetIndexBuffer(indices, IndexFormat::Uint16, 0);
    // Two records with a stride of 0, which stands for the packed 20 bytes. At 16 bytes the second
    // record would begin at the first one's firstInstance and read its 0 as the index count.
    pass->DrawIndexedIndirect(records, 0, 2, 0);
    // A null buffer must record nothing and count nothing, whatever draw count comes with it.
    // Otherwise the total below would be 7 and not 2.
    pass->DrawIndexedIndirect(nullptr, 0, 5, 0);
    pass->End();
    std::vector<Rgba> const pixels = finishAndRead(encoder);
    EXPECT_EQ(m_device->Counters().draws - before.draws, 2u);
    // Read 16 bytes apart, the second record would draw nothing.
    EXPECT_EQ(at(pixels, 32, 8), kColourPixel);
    EXPECT_EQ(at(pixels, 32, 56), kColourPixel);
    // All 4096 pixels are covered, so there is also no gap along the edge that the two triangles
    // share.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kColourPixel), std::ptrdiff_t(kSize * kSize));
    m_device->DestroyBuffer(records);
    m_device->DestroyBuffer(indices);
}

TEST_F(VkDrawTest, AVertexOnlyPipelineWritesDepthAlone)
{
    DepthStencilState depthState;
    depthState.format = TextureFormat::Depth32Float;
    depthState.depthTestEnabled = true;
    depthState.depthWriteEnabled = true;
    // With the clear depth of 1.0, the triangle at 0.25 passes the test and its depth is written.
    depthState.depthCompare = CompareFunction::Less;
    // A fragment state without a module: no fragment stage and no colour target.
    VertexAttribute const position{VertexFormat::Float32x3, 0, 0};
    VertexBufferLayout const buffer{12, VertexStepMode::Vertex, Span<VertexAttribute const>(&position, 1)};
    RenderPipelineDesc desc;
    desc.layout = m_layout;
    desc.vertexModule = m_vertexShader;
    desc.vertexBuffers = Span<VertexBufferLayout const>(&buffer, 1);
    FragmentState noFragment;
    // An entry point name alone must not bring in a fragment stage. Without a module the state has
    // to act as if there were none.
    noFragment.fragmentEntryPoint = u8"main";
    desc.fragment = noFragment;
    desc.depthStencil = depthState;
    RenderPipeline* depthOnly = nullptr;
    ASSERT_EQ(m_device->CreateRenderPipeline(desc, depthOnly), ErrorCode::Ok);

    Texture* depth =
        makeTexture(TextureFormat::Depth32Float, kSize, kSize, TextureUsage::DepthStencil | TextureUsage::CopySrc);
    TextureView* depthView = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(depth, TextureViewDesc{}, depthView), ErrorCode::Ok);
    setVertices({-1.0f, 0.0f, 0.25f, 3.0f, 0.0f, 0.25f, -1.0f, 3.0f, 0.25f});
    // Taken straight from the pool and not through begin(), because this test never uses the
    // colour target and so has nothing to transition there.
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
    encoder->TransitionTexture(depth, ResourceState::Undefined, ResourceState::DepthWrite);
    RenderPassDesc passDesc;
    // The attachment is optional, so a default one has to be put in place before its fields can be
    // set.
    passDesc.depthStencilAttachment = RenderPassDepthStencilAttachment{};
    passDesc.depthStencilAttachment->view = depthView;
    passDesc.depthStencilAttachment->depthClearValue = 1.0f;
    RenderPassEncoder* pass = encoder->BeginRenderPass(passDesc);
    // With no colour attachment, the render area has to come from the depth view.
    EXPECT_EQ(renderAreaOf(passDesc).width, kSize);
    setViewport(*pass);
    pass->SetPipeline(depthOnly);
    pass->SetVertexBuffer(0, m_vertices, 0);
    pass->Draw(3, 1, 0, 0);
    pass->End();
    // The encoder tracks layouts as it records, so this can be checked before anything has run on
    // the GPU. It is the layout the texture will have at this point of the command stream.
    EXPECT_EQ(static_cast<VkTextureImpl*>(depth)->getSubresourceLayout(0, 0),
              VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
    encoder->TransitionTexture(depth, ResourceState::DepthWrite, ResourceState::CopySrc);
    runAndWait(encoder);
    m_pool->DestroyEncoder(encoder);

    // A Depth32Float texel is one 4-byte float, so the picture is 64 * 64 * 4 = 16384 bytes. The
    // size is asserted before the copy, because the copy takes its length from the bytes returned.
    std::vector<u8> const bytes =
        readTexture(depth, 0, 0, VK_IMAGE_ASPECT_DEPTH_BIT, kSize, kSize, u64(kSize) * kSize * 4);
    ASSERT_EQ(bytes.size(), usize(kSize) * kSize * 4);
    std::vector<f32> values(kSize * kSize);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    // Row 8 lies in the drawn upper half and holds the triangle's depth; row 56 lies below it and
    // still holds the clear value.
    EXPECT_FLOAT_EQ(values[8 * kSize + 32], 0.25f);
    EXPECT_FLOAT_EQ(values[56 * kSize + 32], 1.0f);
    m_device->DestroyTextureView(depthView);
    m_device->DestroyTexture(depth);
    m_device->DestroyRenderPipeline(depthOnly);
}

TEST_F(VkDrawTest, APassWithoutAttachmentsRendersOnePixel)
{
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(m_pool->CreateEncoder(encoder), kStatusOk);
    RenderPassDesc nothing;
    // Vulkan does not allow an empty render area, so a pass with nothing to take a size from falls
    // back to 1 x 1.
    EXPECT_EQ(renderAreaOf(nothing).width, 1u);
    EXPECT_EQ(renderAreaOf(nothing).height, 1u);
    RenderPassEncoder* pass = encoder->BeginRenderPass(nothing);
    ASSERT_NE(pass, nullptr);
    pass->End();
    // The render area is the first colour view's: here a view of mip 1.
    TextureDesc mips;
    mips.format = TextureFormat::RGBA8Unorm;
    mips.width = 64;
    mips.height = 32;
    mips.mipLevels = 2;
    mips.usage = TextureUsage::RenderTarget;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(mips, texture), ErrorCode::Ok);
    TextureViewDesc level1;
    // Mip 1 of the 64 x 32 texture is 32 x 16. An area taken from the texture and not from the
    // view would be too large for the attachment.
    level1.baseMipLevel = 1;
    TextureView* view = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, level1, view), ErrorCode::Ok);
    RenderPassDesc smaller;
    smaller.colorAttachments[0].view = view;
    // Neither loaded nor stored, because this test checks only the area and that the pass runs;
    // its pixels are never read.
    smaller.colorAttachments[0].loadOp = LoadOp::DontCare;
    smaller.colorAttachments[0].storeOp = StoreOp::Discard;
    smaller.colorAttachmentCount = 1;
    EXPECT_EQ(renderAreaOf(smaller).width, 32u);
    EXPECT_EQ(renderAreaOf(smaller).height, 16u);
    // A group without barriers must be accepted and do nothing.
    encoder->Barrier(BarrierGroup{});
    // Moves just mip 1 of layer 0. Level 0 stays undefined, which is fine because no pass here
    // touches it.
    TextureBarrier const toTarget{texture, ResourceState::Undefined, ResourceState::RenderTarget, 1, 1, 0, 1};
    BarrierGroup group;
    group.textures = Span<TextureBarrier const>(&toTarget, 1);
    encoder->Barrier(group);
    encoder->BeginRenderPass(smaller)->End();
    runAndWait(encoder);
    m_pool->DestroyEncoder(encoder);
    m_device->DestroyTextureView(view);
    m_device->DestroyTexture(texture);
}

// Stands in for VK_EXT_mesh_shader, which lavapipe lacks, to see what the pass hands it.
struct MeshCalls
{
    // Counts calls, while the other two fields only hold what the latest indirect call passed. A
    // test must therefore check them before it makes the next call.
    u32 direct = 0;
    u32 stride = 0;
    u32 count = 0;
};
// Global because Vulkan's entry points carry no user pointer through which a spy could find its
// record. The mesh test resets it before installing the spies.
MeshCalls g_meshCalls;
// The signature and calling convention must match Vulkan's function pointer type exactly, since
// the pass calls it through such a pointer.
void VKAPI_CALL SpyDrawMeshTasks(VkCommandBuffer, u32, u32, u32)
{
    ++g_meshCalls.direct;
}
void VKAPI_CALL SpyDrawMeshTasksIndirect(VkCommandBuffer, VkBuffer, VkDeviceSize, u32 count, u32 stride)
{
    g_meshCalls.count = count;
    g_meshCalls.stride = stride;
}
void VKAPI_CALL SpyDrawMeshTasksIndirectCount(VkCommandBuffer, VkBuffer, VkDeviceSize, VkBuffer, VkDeviceSize,
                                              u32 maxCount, u32 stride)
{
    // Keeps the upper limit, because the real count sits in a GPU buffer that the CPU does not see
    // while recording.
    g_meshCalls.count = maxCount;
    g_meshCalls.stride = stride;
}

TEST_F(VkDrawTest, MeshDrawsUseTwelveByteRecordsByDefaultAndCountAsDraws)
{
    // The contents never matter: the spies record no GPU command, so nothing reads these 64 bytes.
    Buffer* records = makeBuffer(64, BufferUsage::Indirect, MemoryLocation::GpuOnly);
    CommandEncoder* encoder = begin();
    RenderPassEncoder* pass = encoder->BeginRenderPass(targetPass());
    MeshShaderPassExt* mesh = pass->AsMeshShaderExt();
    ASSERT_NE(mesh, nullptr);
    // Without the extension's entry points mesh draws record and count nothing.
    DeviceCounterSnapshot const before = m_device->Counters();
    // Empty entry points imitate a device without the extension. The mesh interface is still
    // handed out then, so its methods have to cope with missing functions themselves.
    static_cast<VkRenderPassEncoderImpl*>(pass)->setMeshDrawEntryPoints(VkMeshDrawEntryPoints{});
    mesh->DrawMeshTasks(1, 1, 1);
    mesh->DrawMeshTasksIndirect(records, 0, 4, 0);
    EXPECT_EQ(m_device->Counters().draws, before.draws);

    g_meshCalls = MeshCalls{};
    static_cast<VkRenderPassEncoderImpl*>(pass)->setMeshDrawEntryPoints(
        {SpyDrawMeshTasks, SpyDrawMeshTasksIndirect, SpyDrawMeshTasksIndirectCount});
    mesh->DrawMeshTasks(2, 1, 1);
    EXPECT_EQ(g_meshCalls.direct, 1u);
    // A stride of 0 must reach Vulkan as 12, the size of three u32 group counts. The call further
    // down with an explicit 16 has to pass through unchanged.
    mesh->DrawMeshTasksIndirect(records, 0, 3, 0);
    EXPECT_EQ(g_meshCalls.stride, kDrawMeshTasksIndirectStride);
    EXPECT_EQ(g_meshCalls.stride, 12u);
    EXPECT_EQ(g_meshCalls.count, 3u);
    mesh->DrawMeshTasksIndirect(records, 0, 2, 16);
    EXPECT_EQ(g_meshCalls.stride, 16u);
    // The draw count would be read from byte 48 of the same buffer, with 5 as its limit. The limit
    // is also what the counters add, as the real count is unknown while recording.
    mesh->DrawMeshTasksIndirectCount(records, 0, records, 48, 5, 0);
    EXPECT_EQ(g_meshCalls.stride, 12u);
    EXPECT_EQ(g_meshCalls.count, 5u);
    mesh->DrawMeshTasksIndirect(nullptr, 0, 7, 0);
    // One direct draw plus indirect counts of 3, 2 and 5 gives 11. The call with a null buffer
    // adds none of its 7. The check comes before the run, so these draws are counted as they are
    // recorded.
    EXPECT_EQ(m_device->Counters().draws - before.draws, 1u + 3u + 2u + 5u);
    pass->End();
    runAndWait(encoder);
    m_pool->DestroyEncoder(encoder);
    m_device->DestroyBuffer(records);
}

TEST_F(VkDrawTest, QueriesResolveTimestampsOcclusionAndPipelineStatistics)
{
    setVertices(kUpperHalf);
    QuerySet* timestamps = nullptr;
    QuerySet* occlusion = nullptr;
    QuerySet* statistics = nullptr;
    ASSERT_EQ(m_device->CreateQuerySet({QueryType::Timestamp, 2, {}}, timestamps), ErrorCode::Ok);
    ASSERT_EQ(m_device->CreateQuerySet({QueryType::Occlusion, 2, {}}, occlusion), ErrorCode::Ok);
    // Six 64-bit counters make 48 bytes. On a device that reports another size the set stays null,
    // and all the statistics calls below must then do nothing.
    bool const withStatistics = m_device->QueryResultSize(QueryType::PipelineStatistics) == 48;
    if (withStatistics)
    {
        ASSERT_EQ(m_device->CreateQuerySet({QueryType::PipelineStatistics, 1, {}}, statistics), ErrorCode::Ok);
    }
    Buffer* results = makeBuffer(256, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);

    CommandEncoder* encoder = begin();
    // Vulkan requires queries to be reset before they are used, and the reset has to be recorded
    // outside a render pass.
    encoder->ResetQuerySet(timestamps, 0, 2);
    encoder->ResetQuerySet(occlusion, 0, 2);
    encoder->ResetQuerySet(statistics, 0, 1);
    encoder->WriteTimestamp(timestamps, 0);
    // Started before the pass and ended after it, because Vulkan does not let a query begin
    // outside a render pass and end inside one.
    encoder->BeginPipelineStatisticsQuery(statistics, 0);
    RenderPassDesc passDesc = targetPass();
    // The pass is told up front which query set its occlusion queries will write to.
    passDesc.occlusionQuerySet = occlusion;
    RenderPassEncoder* pass = encoder->BeginRenderPass(passDesc);
    setViewport(*pass);
    bindTriangleState(*pass);
    pass->BeginOcclusionQuery(occlusion, 0);
    pass->Draw(3, 1, 0, 0);
    pass->EndOcclusionQuery(occlusion, 0);
    // Nothing is drawn between begin and end, so this query must resolve to 0. It also shows that
    // the first query's samples do not leak into the second.
    pass->BeginOcclusionQuery(occlusion, 1);
    pass->EndOcclusionQuery(occlusion, 1);
    pass->WriteTimestamp(timestamps, 1);
    pass->End();
    encoder->EndPipelineStatisticsQuery(statistics, 0);
    // Results are 8-byte values, so offsets divide by 8 to give indices into the array below:
    // timestamps at 8 become values 1 and 2, occlusion at 24 becomes 3 and 4, and statistics at 64
    // become 8 to 13. Resolving has to happen outside the pass.
    encoder->ResolveQuerySet(timestamps, 0, 2, results, 8);
    encoder->ResolveQuerySet(occlusion, 0, 2, results, 24);
    encoder->ResolveQuerySet(statistics, 0, 1, results, 64);
    encoder->ResolveQuerySet(nullptr, 0, 1, results, 0);
    runAndWait(encoder);
    m_pool->DestroyEncoder(encoder);

    // 32 values of 8 bytes are exactly the 256 bytes of the results buffer.
    u64 values[32];
    std::memcpy(values, results->Map(), sizeof(values));
    EXPECT_GT(values[1], 0u) << "the first timestamp";
    EXPECT_GE(values[2], values[1]) << "timestamps only grow";
    // Without precise occlusion only "some" and "none" are promised.
    EXPECT_GT(values[3], 0u) << "samples of the drawn half";
    EXPECT_EQ(values[4], 0u) << "samples of the empty query";
    if (withStatistics)
    {
        PipelineStatistics const decoded = m_device->DecodePipelineStatistics(&values[8]);
        EXPECT_EQ(decoded.inputAssemblyVertices, 3u);
        EXPECT_EQ(decoded.inputAssemblyPrimitives, 1u);
        EXPECT_GE(decoded.vertexShaderInvocations, 3u);
        // At least one invocation for each of the 2048 covered pixels. Only a lower bound is
        // tested because an implementation may run more, as it may for vertices.
        EXPECT_GE(decoded.fragmentShaderInvocations, u64(kSize * kSize / 2));
        EXPECT_EQ(decoded.computeShaderInvocations, 0u);
    }
    m_device->DestroyBuffer(results);
    m_device->DestroyQuerySet(timestamps);
    m_device->DestroyQuerySet(occlusion);
    m_device->DestroyQuerySet(statistics);
}

using VkCommandTest = VulkanTest;

TEST_F(VkCommandTest, AComputeDispatchWritesABufferThatReadsBack)
{
    ShaderModule* shader = makeShader(SpirV(kFillBufferComp));
    BindGroupLayoutEntry const entry = BindGroupLayoutEntry::StorageBuffer(0, ShaderStage::Compute, false, 4);
    BindGroupLayoutDesc groupLayoutDesc;
    groupLayoutDesc.entries = Span<BindGroupLayoutEntry const>(&entry, 1);
    BindGroupLayout* groupLayout = nullptr;
    ASSERT_EQ(m_device->CreateBindGroupLayout(groupLayoutDesc, groupLayout), ErrorCode::Ok);
    // The pushed value is a single u32, the base that the shader adds to each element.
    PipelineLayout* layout = makePipelineLayout({groupLayout}, {PushConstantRange{ShaderStage::Compute, 0, 4}});
    ComputePipelineDesc pipelineDesc;
    pipelineDesc.layout = layout;
    pipelineDesc.module = shader;
    ComputePipeline* pipeline = nullptr;
    ASSERT_EQ(m_device->CreateComputePipeline(pipelineDesc, pipeline), ErrorCode::Ok);

    constexpr u32 kCount = 256;
    Buffer* output = makeBuffer(kCount * 4, BufferUsage::Storage | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    Buffer* readback = makeBuffer(kCount * 4, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);
    BindGroupEntry const binding = BindGroupEntry::BufferEntry(output, 0, 0);
    BindGroupDesc groupDesc;
    groupDesc.layout = groupLayout;
    groupDesc.entries = Span<BindGroupEntry const>(&binding, 1);
    BindGroup* group = nullptr;
    ASSERT_EQ(m_device->CreateBindGroup(groupDesc, group), ErrorCode::Ok);

    DeviceCounterSnapshot const before = m_device->Counters();
    CommandPool* pool = makePool();
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
    // The old contents are not needed, so the buffer starts from Undefined. The matching
    // transition after the pass makes the shader's writes visible to the copy.
    encoder->TransitionBuffer(output, ResourceState::Undefined, ResourceState::ShaderWrite);
    ComputePassEncoder* pass = encoder->BeginComputePass(u8"fill");
    // Nothing binds before a pipeline is set.
    pass->SetBindGroup(0, group, Span<u32 const>());
    // The pipeline has to come first, since the bind group call before it is dropped. Only the
    // repeated call counts, which is why one bind group bind is expected and not two.
    pass->SetPipeline(pipeline);
    pass->SetBindGroup(0, group, Span<u32 const>());
    u32 const base = 1000;
    pass->SetPushConstants(ShaderStage::Compute, 0, 4, &base);
    // 256 / 64 = 4 workgroups, each filling 64 values. The check of all 256 values below would
    // fail if the shader's group size were smaller.
    pass->Dispatch(kCount / 64, 1, 1);
    pass->ComputeBarrier();
    // A null argument buffer must be skipped without counting, which leaves the dispatch total at
    // 1.
    pass->DispatchIndirect(nullptr, 0);
    pass->End();
    encoder->TransitionBuffer(output, ResourceState::ShaderWrite, ResourceState::CopySrc);
    encoder->CopyBufferToBuffer(output, 0, readback, 0, kCount * 4);
    // A copy from a null buffer must be ignored. If it were not, it would hit the first value of
    // the readback.
    encoder->CopyBufferToBuffer(nullptr, 0, readback, 0, 4);
    runAndWait(encoder);
    pool->DestroyEncoder(encoder);

    std::vector<u32> values(kCount);
    std::memcpy(values.data(), readback->Map(), kCount * 4);
    // Each element depends on its index, from 1000 for the first to 1000 + 3 * 255 = 1765 for the
    // last, so a shifted, repeated or missing workgroup is noticed.
    for (u32 i = 0; i < kCount; ++i)
        ASSERT_EQ(values[i], base + 3 * i) << "value " << i;
    DeviceCounterSnapshot const after = m_device->Counters();
    EXPECT_EQ(after.computePasses - before.computePasses, 1u);
    EXPECT_EQ(after.dispatches - before.dispatches, 1u);
    EXPECT_EQ(after.pipelineBinds - before.pipelineBinds, 1u);
    EXPECT_EQ(after.bindGroupBinds - before.bindGroupBinds, 1u);

    m_device->DestroyCommandPool(pool);
    m_device->DestroyBindGroup(group);
    m_device->DestroyBuffer(readback);
    m_device->DestroyBuffer(output);
    m_device->DestroyComputePipeline(pipeline);
    m_device->DestroyPipelineLayout(layout);
    m_device->DestroyBindGroupLayout(groupLayout);
    m_device->DestroyShaderModule(shader);
}

TEST_F(VkCommandTest, MipmapsOfAFiveByThreeTextureHalveToOneByOneFromWhatAPassDrew)
{
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    // Odd sides are halved rounding down and never fall below 1: 5 x 3, then 2 x 1, then 1 x 1.
    desc.width = 5;
    desc.height = 3;
    desc.mipLevels = 3;
    desc.usage = TextureUsage::RenderTarget | TextureUsage::CopySrc | TextureUsage::CopyDst | TextureUsage::Sampled;
    Texture* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
    TextureView* level0 = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(texture, TextureViewDesc{}, level0), ErrorCode::Ok);
    // One slot of 256 bytes per mip. The largest level needs only 5 * 3 * 4 = 60 bytes, so slots
    // cannot overlap.
    Buffer* readback = makeBuffer(3 * 256, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);

    CommandPool* pool = makePool();
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
    encoder->TransitionTexture(texture, ResourceState::Undefined, ResourceState::RenderTarget);
    RenderPassDesc clear;
    clear.colorAttachments[0].view = level0;
    // With one colour everywhere, the smaller levels must match it exactly, however the uneven
    // sides are weighted. The zero alpha checks that this channel is filtered too and not forced
    // to opaque.
    clear.colorAttachments[0].clearValue = ClearColor{1.0f, 0.0f, 1.0f, 0.0f};
    clear.colorAttachmentCount = 1;
    // The pass draws nothing; clearing its attachment is what writes level 0.
    encoder->BeginRenderPass(clear)->End();
    // Level 0 was last written by the pass, not by a transfer: generation waits on any writer.
    VkImageMemoryBarrier2 const source = mipmapSourceBarrier(*static_cast<VkTextureImpl*>(texture));
    EXPECT_EQ(source.srcStageMask, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT);
    EXPECT_EQ(source.srcAccessMask, VK_ACCESS_2_MEMORY_WRITE_BIT);
    EXPECT_EQ(source.oldLayout, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    EXPECT_EQ(source.newLayout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    EXPECT_EQ(source.subresourceRange.levelCount, 1u);
    EXPECT_EQ(source.subresourceRange.layerCount, VK_REMAINING_ARRAY_LAYERS);
    encoder->GenerateMipmaps(texture);
    auto* vkTexture = static_cast<VkTextureImpl*>(texture);
    // Generation must leave all levels in the same transfer source layout. The copies below depend
    // on that, as no transition is recorded before them.
    EXPECT_TRUE(vkTexture->hasUniformLayout());
    EXPECT_EQ(vkTexture->getSubresourceLayout(2, 0), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    u32 const widths[] = {5, 2, 1};
    u32 const heights[] = {3, 1, 1};
    for (u32 mip = 0; mip < 3; ++mip)
    {
        BufferTextureCopyRegion region;
        region.bufferOffset = mip * 256;
        region.bytesPerRow = widths[mip] * 4;
        region.rowsPerImage = heights[mip];
        region.mipLevel = mip;
        region.extent = {widths[mip], heights[mip], 1};
        encoder->CopyTextureToBuffer(texture, readback, region);
    }
    encoder->GenerateMipmaps(nullptr);
    runAndWait(encoder);
    pool->DestroyEncoder(encoder);

    u8 const* bytes = static_cast<u8 const*>(readback->Map());
    for (u32 mip = 0; mip < 3; ++mip)
    {
        for (u32 texel = 0; texel < widths[mip] * heights[mip]; ++texel)
        {
            u8 const* rgba = bytes + mip * 256 + texel * 4;
            EXPECT_EQ(rgba[0], 255) << "mip " << mip << ", texel " << texel;
            EXPECT_EQ(rgba[1], 0) << "mip " << mip << ", texel " << texel;
            EXPECT_EQ(rgba[2], 255) << "mip " << mip << ", texel " << texel;
            EXPECT_EQ(rgba[3], 0) << "mip " << mip << ", texel " << texel;
        }
    }
    m_device->DestroyCommandPool(pool);
    m_device->DestroyBuffer(readback);
    m_device->DestroyTextureView(level0);
    m_device->DestroyTexture(texture);
}

// Each level of an even-sided chain is the box average of the level above,
// taken in linear light for an sRGB format (alpha always linear), computed
// here in double from the texels the GPU stored one level up.
TEST_F(VkCommandTest, MipmapsAverageEachTwoByTwoOfTheLevelAboveInLinearLight)
{
    // The two halves of the standard sRGB curve, on values from 0 to 1. Both have a straight part
    // near black, with the thresholds matching each other's side of the curve.
    auto toLinear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    auto toSrgb = [](double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; };
    u32 const widths[] = {8, 4, 2, 1};
    u32 const heights[] = {4, 2, 1, 1};
    for (TextureFormat const format : {TextureFormat::RGBA8Unorm, TextureFormat::RGBA8UnormSrgb})
    {
        SCOPED_TRACE(u32(format));
        bool const srgb = format == TextureFormat::RGBA8UnormSrgb;
        TextureDesc desc;
        desc.format = format;
        desc.width = 8;
        desc.height = 4;
        desc.mipLevels = 4;
        desc.usage = TextureUsage::CopySrc | TextureUsage::CopyDst | TextureUsage::Sampled;
        Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(desc, texture), ErrorCode::Ok);
        // 8 * 4 texels of 4 bytes, or 128 bytes of varied data, so that averaging the wrong texels
        // changes the result.
        std::vector<u8> const texels = Pattern(8 * 4 * 4, 11);
        Buffer* source = makeBuffer(texels.size(), BufferUsage::CopySrc, MemoryLocation::CpuToGpu);
        std::memcpy(source->Map(), texels.data(), texels.size());
        source->Unmap();
        Buffer* readback = makeBuffer(4 * 256, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);

        CommandPool* pool = makePool();
        CommandEncoder* encoder = nullptr;
        ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
        // Covers all levels, although only level 0 is uploaded. Generation starts from this
        // copy-destination state here, where the test above started from a render target.
        encoder->TransitionTexture(texture, ResourceState::Undefined, ResourceState::CopyDst);
        BufferTextureCopyRegion upload;
        upload.bytesPerRow = 8 * 4;
        upload.rowsPerImage = 4;
        upload.extent = {8, 4, 1};
        encoder->CopyBufferToTexture(source, texture, upload);
        encoder->GenerateMipmaps(texture);
        for (u32 mip = 0; mip < 4; ++mip)
        {
            BufferTextureCopyRegion region;
            region.bufferOffset = mip * 256;
            region.bytesPerRow = widths[mip] * 4;
            region.rowsPerImage = heights[mip];
            region.mipLevel = mip;
            region.extent = {widths[mip], heights[mip], 1};
            encoder->CopyTextureToBuffer(texture, readback, region);
        }
        runAndWait(encoder);
        pool->DestroyEncoder(encoder);

        u8 const* bytes = static_cast<u8 const*>(readback->Map());
        // Level 0 must come back byte for byte, because the expected values of mip 1 are computed
        // from the bytes that were read back.
        ASSERT_TRUE(std::equal(texels.begin(), texels.end(), bytes));
        for (u32 mip = 1; mip < 4; ++mip)
        {
            // Reading the stored bytes of the level above, and not a running exact result, keeps
            // rounding from adding up from mip to mip. One step of tolerance is then enough at
            // each level.
            u8 const* above = bytes + (mip - 1) * 256;
            u32 const aboveWidth = widths[mip - 1];
            u32 const aboveHeight = heights[mip - 1];
            for (u32 y = 0; y < heights[mip]; ++y)
            {
                for (u32 x = 0; x < widths[mip]; ++x)
                {
                    for (u32 c = 0; c < 4; ++c)
                    {
                        // Only the colour channels of an sRGB format follow the curve. The mean of
                        // 0 and 255 is then about 187.5 when taken in linear light, against 127.5
                        // without the curve.
                        bool const curve = srgb && c < 3;
                        double sum = 0.0;
                        u32 count = 0;
                        // The bounds matter where one side has already reached 1: going from 2 x 1
                        // to 1 x 1 there is no second row, so two texels are summed and count is
                        // 2, not 4.
                        for (u32 sy = 2 * y; sy < 2 * y + 2 && sy < aboveHeight; ++sy)
                        {
                            for (u32 sx = 2 * x; sx < 2 * x + 2 && sx < aboveWidth; ++sx)
                            {
                                double const v = above[(sy * aboveWidth + sx) * 4 + c] / 255.0;
                                sum += curve ? toLinear(v) : v;
                                ++count;
                            }
                        }
                        double const mean = sum / count;
                        double const expected = (curve ? toSrgb(mean) : mean) * 255.0;
                        double const actual = bytes[mip * 256 + (y * widths[mip] + x) * 4 + c];
                        // One step either way: the filter's weights are fixed point.
                        EXPECT_NEAR(actual, expected, 1.0 + 1e-6)
                            << "mip " << mip << ", texel " << x << "," << y << ", channel " << c;
                    }
                }
            }
        }
        m_device->DestroyCommandPool(pool);
        m_device->DestroyBuffer(readback);
        m_device->DestroyBuffer(source);
        m_device->DestroyTexture(texture);
    }
}

TEST_F(VkCommandTest, CopiesBlitsAndResolvesMoveTexelsBetweenBuffersAndTextures)
{
    // 5 x 2 texels in rows of 32 bytes: the row length in texels must come from bytesPerRow.
    constexpr u32 kWidth = 5;
    constexpr u32 kHeight = 2;
    // A row holds 5 * 4 = 20 bytes of texels and 12 of padding. The pitch equals 8 texels, so code
    // that used the width of 5 instead would read the second row from the wrong place.
    constexpr u32 kPitch = 32;
    std::vector<u8> const pattern = Pattern(kPitch * kHeight, 7);
    Buffer* source = makeBuffer(pattern.size(), BufferUsage::CopySrc, MemoryLocation::CpuToGpu);
    std::memcpy(source->Map(), pattern.data(), pattern.size());
    source->Unmap();
    TextureUsage const copies = TextureUsage::CopySrc | TextureUsage::CopyDst;
    Texture* first = makeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, copies);
    Texture* second = makeTexture(TextureFormat::RGBA8Unorm, kWidth, kHeight, copies);
    Texture* small = makeTexture(TextureFormat::RGBA8Unorm, 1, 1, copies);
    Buffer* readback = makeBuffer(512, BufferUsage::CopyDst, MemoryLocation::GpuToCpu);

    TextureDesc multisampled;
    multisampled.format = TextureFormat::RGBA8Unorm;
    multisampled.width = 4;
    multisampled.height = 4;
    multisampled.sampleCount = 4;
    multisampled.usage = TextureUsage::RenderTarget | TextureUsage::CopySrc;
    Texture* msaa = nullptr;
    ASSERT_EQ(m_device->CreateTexture(multisampled, msaa), ErrorCode::Ok);
    TextureView* msaaView = nullptr;
    ASSERT_EQ(m_device->CreateTextureView(msaa, TextureViewDesc{}, msaaView), ErrorCode::Ok);
    Texture* resolved = makeTexture(TextureFormat::RGBA8Unorm, 4, 4, copies);

    CommandPool* pool = makePool();
    CommandEncoder* encoder = nullptr;
    ASSERT_EQ(pool->CreateEncoder(encoder), kStatusOk);
    // Five textures change state in one call, the multisampled one to a different state from the
    // rest, so each entry must be applied by itself.
    TextureBarrier const toCopyDst[] = {{first, ResourceState::Undefined, ResourceState::CopyDst},
                                        {second, ResourceState::Undefined, ResourceState::CopyDst},
                                        {small, ResourceState::Undefined, ResourceState::CopyDst},
                                        {resolved, ResourceState::Undefined, ResourceState::CopyDst},
                                        {msaa, ResourceState::Undefined, ResourceState::RenderTarget}};
    BarrierGroup group;
    group.textures = Span<TextureBarrier const>(toCopyDst, 5);
    encoder->Barrier(group);
    BufferTextureCopyRegion upload;
    upload.bytesPerRow = kPitch;
    upload.rowsPerImage = kHeight;
    upload.extent = {kWidth, kHeight, 1};
    encoder->CopyBufferToTexture(source, first, upload);
    // A null destination must be skipped and leave the rest of the recording usable.
    encoder->CopyBufferToTexture(source, nullptr, upload);
    // Both the texture copy and the blit below read from this texture, so one transition serves
    // the two.
    encoder->TransitionTexture(first, ResourceState::CopyDst, ResourceState::CopySrc);
    TextureCopyRegion whole;
    whole.extent = {kWidth, kHeight, 1};
    encoder->CopyTextureToTexture(first, second, whole);
    encoder->Blit(first, small);
    RenderPassDesc clear;
    clear.colorAttachments[0].view = msaaView;
    // All four samples of each pixel get the same green, so the resolved texels can be compared
    // exactly.
    clear.colorAttachments[0].clearValue = ClearColor{0.0f, 1.0f, 0.0f, 1.0f};
    clear.colorAttachmentCount = 1;
    encoder->BeginRenderPass(clear)->End();
    encoder->TransitionTexture(msaa, ResourceState::RenderTarget, ResourceState::CopySrc);
    encoder->ResolveTexture(msaa, resolved);
    TextureBarrier const toCopySrc[] = {{second, ResourceState::CopyDst, ResourceState::CopySrc},
                                        {small, ResourceState::CopyDst, ResourceState::CopySrc},
                                        {resolved, ResourceState::CopyDst, ResourceState::CopySrc}};
    group.textures = Span<TextureBarrier const>(toCopySrc, 3);
    encoder->Barrier(group);
    // The readback buffer has three separate areas: the 5 x 2 copy at byte 0 (64 bytes), the
    // blitted texel at 128 (4 bytes) and the resolved 4 x 4 texture at 256 (64 bytes). The struct
    // is reused, so each copy has to set offset, pitch, rows and extent again.
    BufferTextureCopyRegion back;
    back.bytesPerRow = kPitch;
    back.rowsPerImage = kHeight;
    back.extent = {kWidth, kHeight, 1};
    encoder->CopyTextureToBuffer(second, readback, back);
    back.bufferOffset = 256;
    back.bytesPerRow = 16;
    back.rowsPerImage = 4;
    back.extent = {4, 4, 1};
    encoder->CopyTextureToBuffer(resolved, readback, back);
    back.bufferOffset = 128;
    back.bytesPerRow = 4;
    back.rowsPerImage = 1;
    back.extent = {1, 1, 1};
    encoder->CopyTextureToBuffer(small, readback, back);
    runAndWait(encoder);
    pool->DestroyEncoder(encoder);

    u8 const* bytes = static_cast<u8 const*>(readback->Map());
    // Only the 20 texel bytes of each row are compared. The copy does not write the padding, so
    // its contents mean nothing.
    for (u32 row = 0; row < kHeight; ++row)
        EXPECT_EQ(0, std::memcmp(bytes + row * kPitch, pattern.data() + row * kPitch, kWidth * 4)) << "row " << row;
    // The blit averages the whole 5 x 2 source into one texel.
    u8 const* blitted = bytes + 128;
    for (u32 channel = 0; channel < 4; ++channel)
    {
        // A weighted mean can never leave the range of its inputs. Testing against the lowest and
        // highest value of each channel therefore works without knowing the filter's exact
        // weights.
        u32 lowest = 255;
        u32 highest = 0;
        for (u32 texel = 0; texel < kWidth * kHeight; ++texel)
        {
            // The index steps by the pitch and not the width: texel 7 is row 1, column 2, so it
            // starts at byte 32 + 8 = 40.
            u32 const value = pattern[(texel / kWidth) * kPitch + (texel % kWidth) * 4 + channel];
            lowest = value < lowest ? value : lowest;
            highest = value > highest ? value : highest;
        }
        EXPECT_GE(blitted[channel], lowest);
        EXPECT_LE(blitted[channel], highest);
    }
    for (u32 texel = 0; texel < 16; ++texel)
    {
        u8 const* rgba = bytes + 256 + texel * 4;
        EXPECT_TRUE(rgba[0] == 0 && rgba[1] == 255 && rgba[2] == 0 && rgba[3] == 255) << "resolved texel " << texel;
    }
    m_device->DestroyCommandPool(pool);
    m_device->DestroyTextureView(msaaView);
    for (Texture** texture : {&first, &second, &small, &msaa, &resolved})
        m_device->DestroyTexture(*texture);
    m_device->DestroyBuffer(readback);
    m_device->DestroyBuffer(source);
}

TEST_F(VkCommandTest, PoolsRecycleTheirCommandBuffersAtReset)
{
    CommandPool* pool = makePool();
    auto* vkPool = static_cast<VkCommandPoolImpl*>(pool);
    CommandEncoder* first = nullptr;
    CommandEncoder* second = nullptr;
    ASSERT_EQ(pool->CreateEncoder(first), kStatusOk);
    ASSERT_EQ(pool->CreateEncoder(second), kStatusOk);
    // Labels are recorded here to show that they leave the encoder usable; the command buffer must
    // still finish and run.
    first->InsertDebugLabel(u8"marker", 1, 0, 0, 1);
    first->BeginDebugLabel(u8"a label longer than nothing", 0, 1, 0, 1);
    first->EndDebugLabel();
    // From here the recorded commands can be run without the encoder, but the buffer still belongs
    // to the pool and lasts until the reset.
    CommandBuffer* finished = first->Finish();
    ASSERT_NE(finished, nullptr);
    // A finished command buffer outlives its encoder.
    pool->DestroyEncoder(first);
    EXPECT_EQ(first, nullptr);
    // Must complete before the reset below, because Vulkan does not allow a pool to be reset while
    // one of its command buffers is still running.
    runAndWait({finished});
    // The second encoder is dropped unfinished; its buffer still comes back.
    pool->DestroyEncoder(second);
    RenderBundleDesc bundleDesc;
    bundleDesc.colorFormatCount = 1;
    bundleDesc.colorFormats[0] = TextureFormat::RGBA8Unorm;
    // The bundle recorder is never finished or destroyed by the test. The pool has to take its
    // secondary command buffer back by itself.
    ASSERT_NE(pool->CreateRenderBundleEncoder(bundleDesc), nullptr);
    // Destroying the encoders does not free their buffers at once; they stay out of use until the
    // reset.
    EXPECT_EQ(vkPool->freePrimaryCount(), 0u);
    pool->Reset();
    // Both primaries return, the one that ran and the one that was dropped. The secondary of the
    // bundle recorder is kept in a list of its own.
    EXPECT_EQ(vkPool->freePrimaryCount(), 2u);
    EXPECT_EQ(vkPool->freeSecondaryCount(), 1u);
    CommandEncoder* again = nullptr;
    ASSERT_EQ(pool->CreateEncoder(again), kStatusOk);
    // One fewer than before, so the new encoder took a recycled buffer and did not allocate a
    // third. Running it shows that a recycled buffer can be recorded again.
    EXPECT_EQ(vkPool->freePrimaryCount(), 1u);
    runAndWait(again);
    pool->DestroyEncoder(again);
    m_device->DestroyCommandPool(pool);
    // Destroying takes the pointer by reference and clears it. The vkPool alias is not cleared and
    // must not be used past this point.
    EXPECT_EQ(pool, nullptr);
}

} // namespace
} // namespace foundation::rhi::vk::testing
