/*
 * Uploads data through the uniform rings, the mesh cache and the retire queue on a real Vulkan
 * device and reads it back through shaders. The fixture builds small probe pipelines: draws write
 * one word per pixel into a 1024 x 1 integer target that is copied to a mapped buffer, and a
 * compute shader copies uniform blocks into a storage buffer. Every probe goes through Submit,
 * which waits for the GPU, so the results can be read and temporary objects destroyed straight
 * after. Where no suitable device opens, the tests are skipped.
 */
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Geometry/Mesh.h"
#include "Foundation/Render/Frame/Renderer.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/Render/Mesh/GpuMeshCache.h"
#include "Foundation/Rhi/Device.h"
#include "Support/GpuWorkTimeout.h"
#include "Support/ValidatedVulkanDevice.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

// Each include pastes a list of SPIR-V words between the braces, so the shaders are part of the
// test binary and no file is loaded at run time.
inline constexpr u32 kWordProbe[] = {
#include "WordProbe.spv.inc"
};
inline constexpr u32 kIndexProbe[] = {
#include "IndexProbe.spv.inc"
};
inline constexpr u32 kWordOut[] = {
#include "WordOut.spv.inc"
};
inline constexpr u32 kRingProbe[] = {
#include "RingProbe.spv.inc"
};

// Views the words as bytes, since a shader module takes its code as a byte span. Nothing is
// copied, which is fine for the constant arrays above because they live as long as the program.
template <usize N>
core::Span<u8 const> SpirV(u32 const (&words)[N])
{
    return {reinterpret_cast<u8 const*>(words), N * sizeof(u32)};
}

// Words read back per probe: the width of the 1 x N target.
constexpr u32 kProbeWidth = 1024;
// Size of one uniform block, 64 words. Vulkan never requires more than 256 bytes of alignment for
// a dynamic uniform offset, so blocks laid end to end can each be bound.
constexpr u64 kBlock = 256;

std::vector<u32> Words(void const* data, u64 bytes)
{
    // Rounds down, so up to three bytes at the end would be left out; the data compared here is
    // made of whole words.
    std::vector<u32> words(bytes / 4);
    std::memcpy(words.data(), data, words.size() * 4);
    return words;
}

// Probes on a validated device that read GPU memory the way shaders and draws do: vertex words through vertex fetch,
// indices through indexed draws, uniform blocks through a dynamic-offset binding.
class LavapipeRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string reason;
        // A skip returns from SetUp with device still null, and TearDown runs all the same, which
        // is why it checks the pointer.
        if (!m_gpu.Open(reason))
            GTEST_SKIP() << reason;
        device = m_gpu.device;
        m_queue = device->GetQueue(rhi::QueueType::Graphics, 0);
        ASSERT_NE(m_queue, nullptr);
        ASSERT_EQ(device->CreateCommandPool(rhi::QueueType::Graphics, m_pool), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateFence(0, m_fence), core::ErrorCode::Ok);
        // Comes last because the probes need the device to be open.
        MakeProbes();
    }

    void TearDown() override
    {
        if (device != nullptr)
        {
            // Nothing below may be destroyed while the GPU could still be using it.
            device->WaitIdle();
            device->DestroyBuffer(m_readback);
            // Dependent objects go first: the view before its texture, the pipelines before their
            // layouts, the ring's pipeline layout before its bind group layout.
            device->DestroyTextureView(m_targetView);
            device->DestroyTexture(m_target);
            device->DestroyRenderPipeline(m_wordPipeline);
            device->DestroyRenderPipeline(m_indexPipeline);
            device->DestroyComputePipeline(m_ringPipeline);
            device->DestroyPipelineLayout(m_emptyLayout);
            device->DestroyPipelineLayout(m_ringLayout);
            device->DestroyBindGroupLayout(m_ringGroupLayout);
            for (rhi::ShaderModule*& module : m_modules)
                device->DestroyShaderModule(module);
            device->DestroyFence(m_fence);
            device->DestroyCommandPool(m_pool);
        }
        // The device goes last, after everything created from it.
        m_gpu.Close();
    }

    rhi::ShaderModule* Module(core::Span<u8 const> code)
    {
        rhi::ShaderModuleDesc desc;
        desc.code = code;
        desc.entryPoint = u8"main";
        rhi::ShaderModule* module = nullptr;
        EXPECT_EQ(device->CreateShaderModule(desc, module), core::ErrorCode::Ok);
        // The fixture keeps every module and destroys them in TearDown, so callers can pass the
        // result straight into a pipeline description.
        m_modules.push_back(module);
        return module;
    }

    // Builds a pipeline that draws points into the integer target. The probes differ only in their
    // vertex shader and vertex buffers; the fragment shader that writes the word is the same.
    rhi::RenderPipeline* PointPipeline(rhi::ShaderModule* vertex, core::Span<rhi::VertexBufferLayout const> buffers)
    {
        // An unsigned integer format carries all 32 bits through unchanged, where a float or
        // normalised target would convert them.
        rhi::ColorTargetState const color{rhi::TextureFormat::R32Uint};
        rhi::RenderPipelineDesc desc;
        desc.layout = m_emptyLayout;
        desc.vertexModule = vertex;
        desc.vertexBuffers = buffers;
        desc.fragment = rhi::FragmentState{Module(SpirV(kWordOut)), {}, {&color, 1}};
        // With points, one vertex covers one pixel, so each vertex can deliver exactly one word.
        desc.primitive.topology = rhi::PrimitiveTopology::PointList;
        rhi::RenderPipeline* pipeline = nullptr;
        EXPECT_EQ(device->CreateRenderPipeline(desc, pipeline), core::ErrorCode::Ok);
        return pipeline;
    }

    void MakeProbes()
    {
        ASSERT_EQ(device->CreatePipelineLayout(rhi::PipelineLayoutDesc{}, m_emptyLayout), core::ErrorCode::Ok);
        // One 32-bit attribute with a stride of 4 makes every vertex fetch the next word of the
        // buffer, whatever the real layout of the data is.
        rhi::VertexAttribute const word{rhi::VertexFormat::Uint32, 0, 0};
        rhi::VertexBufferLayout const words{4, rhi::VertexStepMode::Vertex, {&word, 1}};
        m_wordPipeline = PointPipeline(Module(SpirV(kWordProbe)), {&words, 1});
        // Has no vertex buffer: the value the GPU fetches from the index buffer reaches the vertex
        // shader as the vertex index, and that is what gets written.
        m_indexPipeline = PointPipeline(Module(SpirV(kIndexProbe)), {});

        rhi::BindGroupLayoutEntry block = rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Compute);
        // Lets one bind group serve every block; only the offset given when binding changes.
        block.hasDynamicOffset = true;
        rhi::BindGroupLayoutEntry const entries[] = {
            block, rhi::BindGroupLayoutEntry::StorageBuffer(0, rhi::ShaderStage::Compute, false, 4)};
        ASSERT_EQ(device->CreateBindGroupLayout({{entries, 2}, {}}, m_ringGroupLayout), core::ErrorCode::Ok);
        rhi::PushConstantRange range;
        range.stages = rhi::ShaderStage::Compute;
        // One word per dispatch: the position in the output buffer from which the shader writes
        // its block.
        range.size = 4;
        rhi::PipelineLayoutDesc layout;
        layout.bindGroupLayouts = {&m_ringGroupLayout, 1};
        layout.pushConstantRanges = {&range, 1};
        ASSERT_EQ(device->CreatePipelineLayout(layout, m_ringLayout), core::ErrorCode::Ok);
        rhi::ComputePipelineDesc compute;
        compute.layout = m_ringLayout;
        compute.module = Module(SpirV(kRingProbe));
        ASSERT_EQ(device->CreateComputePipeline(compute, m_ringPipeline), core::ErrorCode::Ok);

        rhi::TextureDesc target;
        target.format = rhi::TextureFormat::R32Uint;
        target.width = kProbeWidth;
        target.height = 1;
        // Rendered to by the draws and then the source of the copy into the readback buffer.
        target.usage = rhi::TextureUsage::RenderTarget | rhi::TextureUsage::CopySrc;
        target.label = u8"probe.target";
        ASSERT_EQ(device->CreateTexture(target, m_target), core::ErrorCode::Ok);
        ASSERT_EQ(device->CreateTextureView(m_target, {}, m_targetView), core::ErrorCode::Ok);
        rhi::BufferDesc readback;
        // One row of 1024 pixels at four bytes each, 4096 bytes.
        readback.size = kProbeWidth * 4;
        readback.usage = rhi::BufferUsage::CopyDst;
        readback.memory = rhi::MemoryLocation::GpuToCpu;
        readback.label = u8"probe.readback";
        ASSERT_EQ(device->CreateBuffer(readback, m_readback), core::ErrorCode::Ok);
    }

    // Ends the encoder, submits it and blocks until the GPU is done. Each probe relies on that
    // wait before it maps its result.
    void Submit(rhi::CommandEncoder* encoder)
    {
        rhi::CommandBuffer* commands = encoder->Finish();
        ASSERT_NE(commands, nullptr);
        // Each submission signals a value one higher than the last, so waiting for it cannot be
        // satisfied by an earlier submission.
        m_queue->Submit({&commands, 1}, m_fence, ++m_fenceValue);
        EXPECT_TRUE(m_fence->Wait(m_fenceValue, foundation::testing::kGpuWorkTimeout)) << "the probe did not finish";
        // The encoder and the pool's memory may be released only after the commands have finished,
        // so this follows the wait.
        m_pool->DestroyEncoder(encoder);
        m_pool->Reset();
    }

    // Runs `draw` into the 1024 x 1 target and returns the target's words.
    template <class Draw>
    std::vector<u32> Probe(rhi::Buffer* source, rhi::ResourceState sourceState, Draw&& draw)
    {
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        if (encoder == nullptr)
            return {};
        // Uploads were written by transfers; the probe reads them as vertex or index data.
        encoder->TransitionBuffer(source, rhi::ResourceState::CopyDst, sourceState);
        // Starting from Undefined lets the previous probe's pixels be dropped. The callers cut the
        // result down to the pixels they drew, so leftovers do not matter.
        encoder->TransitionTexture(m_target, rhi::ResourceState::Undefined, rhi::ResourceState::RenderTarget);
        rhi::RenderPassDesc pass;
        pass.colorAttachments[0].view = m_targetView;
        pass.colorAttachmentCount = 1;
        pass.label = u8"probe";
        rhi::RenderPassEncoder* encoderPass = encoder->BeginRenderPass(pass);
        // The viewport is exactly the 1024 x 1 target, so horizontal position alone picks the
        // pixel.
        encoderPass->SetViewport(0.0f, 0.0f, float(kProbeWidth), 1.0f, 0.0f, 1.0f);
        encoderPass->SetScissor(0, 0, kProbeWidth, 1);
        draw(*encoderPass);
        encoderPass->End();
        encoder->TransitionTexture(m_target, rhi::ResourceState::RenderTarget, rhi::ResourceState::CopySrc);
        rhi::BufferTextureCopyRegion region;
        region.bytesPerRow = kProbeWidth * 4;
        region.rowsPerImage = 1;
        region.extent = {kProbeWidth, 1, 1};
        encoder->CopyTextureToBuffer(m_target, m_readback, region);
        // Puts the buffer back into the state the next probe and the next upload expect to find it
        // in.
        encoder->TransitionBuffer(source, sourceState, rhi::ResourceState::CopyDst);
        Submit(encoder);
        // Copies the words out before Unmap, after which the mapped pointer must not be used.
        std::vector<u32> words = Words(m_readback->Map(), kProbeWidth * 4);
        m_readback->Unmap();
        return words;
    }

    // `count` words of a vertex-usage buffer from byte `offset` on.
    std::vector<u32> ReadVertexWords(rhi::Buffer* buffer, u64 offset, u32 count)
    {
        // Each vertex is one word, so count may not exceed the 1024 pixels of the target. The
        // largest request here is 24 vertices of 13 words, 312 in all.
        std::vector<u32> words = Probe(buffer, rhi::ResourceState::VertexBuffer,
                                       [&](rhi::RenderPassEncoder& pass)
                                       {
                                           pass.SetPipeline(m_wordPipeline);
                                           pass.SetVertexBuffer(0, buffer, offset);
                                           pass.Draw(count, 1, 0, 0);
                                       });
        // The target always returns 1024 words; those past count were not drawn by this probe.
        words.resize(count);
        return words;
    }

    // `count` indices of an index-usage buffer from byte `offset` on.
    std::vector<u32> ReadIndices(rhi::Buffer* buffer, u64 offset, rhi::IndexFormat format, u32 count)
    {
        // Draws each index on its own with instance number i. The shader sees the index value but
        // not its place in the buffer, so the first instance has to tell it which pixel to write.
        // A single draw of all indices could not show their order.
        std::vector<u32> indices = Probe(buffer, rhi::ResourceState::IndexBuffer,
                                         [&](rhi::RenderPassEncoder& pass)
                                         {
                                             pass.SetPipeline(m_indexPipeline);
                                             pass.SetIndexBuffer(buffer, format, offset);
                                             for (u32 i = 0; i < count; ++i)
                                                 pass.DrawIndexed(1, 1, i, 0, i);
                                         });
        indices.resize(count);
        return indices;
    }

    // The 64 words of each uniform block bound at `offsets` of `buffer`.
    std::vector<u32> ReadBlocks(rhi::Buffer* buffer, std::vector<u32> const& offsets)
    {
        u64 const bytes = offsets.size() * kBlock;
        rhi::BufferDesc outDesc;
        outDesc.size = bytes;
        outDesc.usage = rhi::BufferUsage::Storage;
        outDesc.memory = rhi::MemoryLocation::GpuToCpu;
        rhi::Buffer* out = nullptr;
        EXPECT_EQ(device->CreateBuffer(outDesc, out), core::ErrorCode::Ok);
        // The uniform entry is a 256-byte window at offset 0, which the dynamic offset slides
        // along the buffer. The output is bound whole.
        rhi::BindGroupEntry const entries[] = {rhi::BindGroupEntry::BufferEntry(buffer, 0, kBlock),
                                               rhi::BindGroupEntry::BufferEntry(out, 0, bytes)};
        rhi::BindGroupDesc groupDesc;
        groupDesc.layout = m_ringGroupLayout;
        groupDesc.entries = {entries, 2};
        rhi::BindGroup* group = nullptr;
        EXPECT_EQ(device->CreateBindGroup(groupDesc, group), core::ErrorCode::Ok);
        rhi::CommandEncoder* encoder = nullptr;
        EXPECT_EQ(m_pool->CreateEncoder(encoder), rhi::kStatusOk);
        std::vector<u32> words;
        if (group != nullptr && encoder != nullptr)
        {
            rhi::ComputePassEncoder* pass = encoder->BeginComputePass(u8"ring.probe");
            pass->SetPipeline(m_ringPipeline);
            for (usize i = 0; i < offsets.size(); ++i)
            {
                // Block i is written from word i * 64, so the third one starts at word 128. The
                // dispatches write separate ranges and do not depend on each other's order.
                u32 const base = u32(i * 64);
                pass->SetBindGroup(0, group, {&offsets[i], 1});
                pass->SetPushConstants(rhi::ShaderStage::Compute, 0, 4, &base);
                pass->Dispatch(1, 1, 1);
            }
            pass->End();
            Submit(encoder);
            // Submit has waited by now, so the output can be mapped, and the group and the buffer
            // can be destroyed below.
            words = Words(out->Map(), bytes);
            out->Unmap();
        }
        device->DestroyBindGroup(group);
        device->DestroyBuffer(out);
        return words;
    }

    // Borrowed from m_gpu, which owns it; stays null when the test is skipped.
    rhi::Device* device = nullptr;

private:
    foundation::testing::ValidatedVulkanDevice m_gpu;
    rhi::Queue* m_queue = nullptr;
    rhi::CommandPool* m_pool = nullptr;
    rhi::Fence* m_fence = nullptr;
    // The value the latest submission signals. The fence is created at 0 and Submit raises this by
    // one each time; it must never go back.
    u64 m_fenceValue = 0;
    std::vector<rhi::ShaderModule*> m_modules;
    rhi::PipelineLayout* m_emptyLayout = nullptr;
    rhi::RenderPipeline* m_wordPipeline = nullptr;
    rhi::RenderPipeline* m_indexPipeline = nullptr;
    rhi::BindGroupLayout* m_ringGroupLayout = nullptr;
    rhi::PipelineLayout* m_ringLayout = nullptr;
    rhi::ComputePipeline* m_ringPipeline = nullptr;
    rhi::Texture* m_target = nullptr;
    rhi::TextureView* m_targetView = nullptr;
    rhi::Buffer* m_readback = nullptr;
};

std::vector<u8> Block(u32 seed)
{
    std::vector<u8> block(kBlock);
    // The result wraps at 256. Since 7 is odd, all 256 bytes of a block differ, and the seeds used
    // here change every byte, so a shifted or swapped block is noticed. Seed 1 starts 31, 38, 45.
    for (usize i = 0; i < block.size(); ++i)
        block[i] = u8(seed * 31 + i * 7);
    return block;
}

TEST_F(LavapipeRender, RingSlotsFlushedByEndFrameReadBackAtTheirDynamicOffsets)
{
    GpuRetireQueue queue;
    // Declared outside the ring's scope, so the queue outlives the ring that hands buffers to it.
    queue.Initialize(device, 2);
    {
        DynamicUniformRing ring(*device, 2, kBlock, rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst,
                                u8"test.ring");
        ring.SetRetireQueue(&queue);
        ASSERT_TRUE(ring.Reserve(4));
        // Frame 1 writes the second region; a grown ring keeps working in the next frame.
        ring.BeginFrame(1);
        std::vector<u32> offsets;
        std::vector<u32> expected;
        for (u32 i = 0; i < 3; ++i)
        {
            DynamicUniformRing::SlotRange const slot = ring.Allocate();
            ASSERT_TRUE(slot.ok);
            std::vector<u8> const block = Block(i);
            // The slot's pointer is CPU memory; the data is only ready for the GPU once EndFrame
            // has flushed it, so the read comes after that.
            std::memcpy(slot.cpu, block.data(), block.size());
            offsets.push_back(slot.byteOffset);
            std::vector<u32> const words = Words(block.data(), block.size());
            expected.insert(expected.end(), words.begin(), words.end());
        }
        ring.EndFrame();
        // Each of the two frames has a region of 4 slots of 256 bytes. Frame 1 uses the second
        // region, which starts at 1024, and its slots follow 256 bytes apart.
        EXPECT_EQ(offsets, (std::vector<u32>{1024, 1280, 1536}));
        EXPECT_EQ(ReadBlocks(ring.Buffer(), offsets), expected);

        // Asking for more slots than the ring has replaces its buffer. The old one goes to the
        // retire queue, which is the one pending entry checked below.
        ASSERT_TRUE(ring.Reserve(8));
        ring.BeginFrame(2);
        DynamicUniformRing::SlotRange const slot = ring.Allocate();
        std::vector<u8> const block = Block(9);
        std::memcpy(slot.cpu, block.data(), block.size());
        ring.EndFrame();
        // Frame 2 with two regions comes back to the first, 2 mod 2 = 0, so its first slot is at
        // the start of the buffer.
        EXPECT_EQ(slot.byteOffset, 0u);
        EXPECT_EQ(ReadBlocks(ring.Buffer(), {slot.byteOffset}), Words(block.data(), block.size()));
        EXPECT_EQ(queue.PendingCount(), 1u);
    }
    // Destroys the replaced buffer now, while the device is still open. Each read has waited for
    // the GPU, so nothing uses it any more.
    queue.Flush();
}

TEST_F(LavapipeRender, ViewRingBlocksReadBackAndRepeatsShareTheirSlot)
{
    ViewUniformRing ring(*device, 2, kBlock, 2, u8"test.views");
    ASSERT_TRUE(ring.BeginFrame(0));
    std::vector<u8> const a = Block(1);
    std::vector<u8> const b = Block(2);
    u32 offsetA = 0, offsetB = 0, repeat = 0;
    ASSERT_TRUE(ring.SlotFor(a.data(), u32(a.size()), offsetA));
    ASSERT_TRUE(ring.SlotFor(b.data(), u32(b.size()), offsetB));
    ASSERT_TRUE(ring.SlotFor(a.data(), u32(a.size()), repeat));
    ring.EndFrame();
    // The ring compares contents: the same bytes asked for again in one frame return the slot they
    // already have, so three requests take two slots.
    EXPECT_EQ(repeat, offsetA);
    EXPECT_EQ(ring.FrameSlots(), 2u);
    std::vector<u32> expected = Words(a.data(), a.size());
    std::vector<u32> const wordsB = Words(b.data(), b.size());
    expected.insert(expected.end(), wordsB.begin(), wordsB.end());
    // The offsets come from the ring and are not assumed here, so the test holds wherever the two
    // blocks were put.
    EXPECT_EQ(ReadBlocks(ring.Buffer(), {offsetA, offsetB}), expected);
}

// A cube-sized mesh: 24 vertices with distinct contents and 36 indices that
// name every vertex (reversed, so order is seen).
void Fill(geometry::StaticMesh& mesh, u32 seed, geometry::IndexBuffer::Format format)
{
    mesh.vertices.Resize(24);
    for (u32 v = 0; v < 24; ++v)
    {
        geometry::StaticMeshVertex& vertex = mesh.vertices[v];
        // The seed is part of every position and colour, so vertices of two meshes cannot be
        // mistaken for each other.
        vertex.position = core::Float3{float(v), float(seed), -float(v)};
        vertex.uv = core::Float2{0.25f * float(v), 0.5f};
        vertex.color = 0x01020304u * (v + 1) + seed;
    }
    // Index values stay below 24, so the same mesh can be built with 16-bit or 32-bit indices.
    mesh.indices = geometry::IndexBuffer(format);
    mesh.indices.Resize(36);
    // Counts 11 down to 0 for the first twelve indices, then 23 down to 0 for the other 24.
    for (u32 i = 0; i < 36; ++i)
        mesh.indices.Set(i, (35 - i) % 24);
}

std::vector<u32> IndexValues(geometry::StaticMesh const& mesh)
{
    // Widens every index to 32 bits whatever the mesh's format, which is also how ReadIndices
    // returns them, so the two can be compared directly.
    std::vector<u32> values;
    for (u32 i = 0; i < mesh.IndexCount(); ++i)
        values.push_back(mesh.indices.Get(i));
    return values;
}

TEST_F(LavapipeRender, MeshCacheUploadsReadBackFromTheirPoolRanges)
{
    GpuMeshCache cache(*device, 2);
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    Fill(*mesh, 1, geometry::IndexBuffer::Format::UInt32);
    core::RefPtr<geometry::SkinnedMesh> skinned = core::MakeRef<geometry::SkinnedMesh>(core::DefaultAllocator());
    Fill(*skinned, 2, geometry::IndexBuffer::Format::UInt16);
    skinned->skinning.Resize(24);
    // Four 16-bit joints and four float weights make 24 bytes, the 6 words per vertex read back
    // below.
    for (u32 v = 0; v < 24; ++v)
        skinned->skinning[v] = geometry::VertexSkinning{{u16(v), u16(v + 1), 0, 0}, {0.75f, 0.25f, 0.0f, 0.0f}};

    // Copied by value, so the ranges of the first mesh stay at hand whatever the second upload
    // does to the cache's own records.
    GpuMesh const first = *cache.GetOrUpload(mesh.Get());
    GpuMesh const second = *cache.GetOrUpload(skinned.Get());
    ASSERT_NE(second.skinBuffer, nullptr);
    // A vertex is 52 bytes, 13 words, and the second mesh starts right behind the first: 24 * 52 =
    // 1248.
    EXPECT_EQ(second.vertexOffset, 24u * 52u);
    // The skinned mesh was filled with 16-bit indices, so it has to be drawn with Uint16 below;
    // the wrong format would pair up neighbouring indices.
    EXPECT_FALSE(second.index32);

    EXPECT_EQ(ReadVertexWords(first.vertexBuffer, first.vertexOffset, 24 * 13),
              Words(mesh->VertexData(), mesh->VertexDataSize()));
    EXPECT_EQ(ReadIndices(first.indexBuffer, first.indexOffset, rhi::IndexFormat::Uint32, 36), IndexValues(*mesh));
    EXPECT_EQ(ReadVertexWords(second.vertexBuffer, second.vertexOffset, 24 * 13),
              Words(skinned->VertexData(), skinned->VertexDataSize()));
    EXPECT_EQ(ReadIndices(second.indexBuffer, second.indexOffset, rhi::IndexFormat::Uint16, 36), IndexValues(*skinned));
    EXPECT_EQ(ReadVertexWords(second.skinBuffer, second.skinOffset, 24 * 6),
              Words(skinned->SkinningData(), skinned->SkinningDataSize()));
    cache.Clear();
}

TEST_F(LavapipeRender, AReuploadedMeshsOldRangesReturnToThePoolsAfterTheFramesInFlight)
{
    GpuMeshCache cache(*device, 2);
    core::RefPtr<geometry::StaticMesh> mesh = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    Fill(*mesh, 1, geometry::IndexBuffer::Format::UInt32);
    GpuMesh const before = *cache.GetOrUpload(mesh.Get());

    Fill(*mesh, 7, geometry::IndexBuffer::Format::UInt32);
    // Writing to the vertices does not tell the cache anything by itself; this call is what makes
    // the next GetOrUpload upload again.
    mesh->ContentChanged();
    GpuMesh const after = *cache.GetOrUpload(mesh.Get());
    // The new data goes to a fresh range and does not overwrite the old one, which submitted
    // frames may still be reading.
    EXPECT_NE(after.vertexOffset, before.vertexOffset);
    EXPECT_EQ(ReadVertexWords(after.vertexBuffer, after.vertexOffset, 24 * 13),
              Words(mesh->VertexData(), mesh->VertexDataSize()));
    EXPECT_EQ(ReadIndices(after.indexBuffer, after.indexOffset, rhi::IndexFormat::Uint32, 36), IndexValues(*mesh));

    // With two frames in flight the old ranges come back at the second tick, not the first. Until
    // then they do not count as free.
    cache.Tick();
    EXPECT_EQ(cache.FreeVertexBytes(), 0u) << "a frame in flight may still read the old ranges";
    cache.Tick();
    EXPECT_EQ(cache.FreeVertexBytes(), 24u * 52u);

    // The freed ranges take the next mesh, whose data is what is read there now.
    core::RefPtr<geometry::StaticMesh> next = core::MakeRef<geometry::StaticMesh>(core::DefaultAllocator());
    Fill(*next, 3, geometry::IndexBuffer::Format::UInt32);
    GpuMesh const reused = *cache.GetOrUpload(next.Get());
    EXPECT_EQ(reused.vertexBuffer, before.vertexBuffer);
    EXPECT_EQ(reused.vertexOffset, before.vertexOffset);
    // The new mesh has the same vertex and index counts, so it fits the freed ranges exactly, and
    // no free vertex bytes are left afterwards.
    EXPECT_EQ(reused.indexOffset, before.indexOffset);
    EXPECT_EQ(ReadVertexWords(reused.vertexBuffer, reused.vertexOffset, 24 * 13),
              Words(next->VertexData(), next->VertexDataSize()));
    EXPECT_EQ(cache.FreeVertexBytes(), 0u);
    cache.Clear();
}

TEST_F(LavapipeRender, TheRetireQueueDestroysRealObjectsAfterItsLatency)
{
    GpuRetireQueue queue;
    // Two frames in flight give a latency of three ticks.
    queue.Initialize(device, 2);
    rhi::TextureDesc textureDesc;
    textureDesc.format = rhi::TextureFormat::RGBA8Unorm;
    textureDesc.width = 4;
    textureDesc.height = 4;
    textureDesc.usage = rhi::TextureUsage::Sampled;
    rhi::Texture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(textureDesc, texture), core::ErrorCode::Ok);
    rhi::TextureView* view = nullptr;
    ASSERT_EQ(device->CreateTextureView(texture, {}, view), core::ErrorCode::Ok);
    rhi::BufferDesc bufferDesc;
    bufferDesc.size = 256;
    bufferDesc.usage = rhi::BufferUsage::Uniform;
    rhi::Buffer* buffer = nullptr;
    ASSERT_EQ(device->CreateBuffer(bufferDesc, buffer), core::ErrorCode::Ok);
    rhi::BindGroupLayoutEntry const entry = rhi::BindGroupLayoutEntry::UniformBuffer(0, rhi::ShaderStage::Compute);
    rhi::BindGroupLayout* layout = nullptr;
    ASSERT_EQ(device->CreateBindGroupLayout({{&entry, 1}, {}}, layout), core::ErrorCode::Ok);
    rhi::BindGroupEntry const bound = rhi::BindGroupEntry::BufferEntry(buffer, 0, 256);
    rhi::BindGroupDesc groupDesc;
    groupDesc.layout = layout;
    groupDesc.entries = {&bound, 1};
    rhi::BindGroup* group = nullptr;
    ASSERT_EQ(device->CreateBindGroup(groupDesc, group), core::ErrorCode::Ok);

    // Taken before anything is retired. The device's own counters then show whether the objects
    // really were destroyed, not just dropped from the queue.
    u64 const buffersBefore = device->Counters().bufferCount;
    u64 const texturesBefore = device->Counters().textureCount;
    queue.Retire(group);
    queue.Retire(view);
    queue.Retire(texture);
    queue.Retire(buffer);
    queue.Tick();
    queue.Tick();
    // Two ticks are one short of the latency, so both counts must be unchanged; the third tick
    // below lowers each by one.
    EXPECT_EQ(device->Counters().bufferCount, buffersBefore);
    EXPECT_EQ(device->Counters().textureCount, texturesBefore);
    queue.Tick();
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(device->Counters().bufferCount, buffersBefore - 1);
    EXPECT_EQ(device->Counters().textureCount, texturesBefore - 1);
    // The layout is never given to the queue, so the test destroys it itself, after the group made
    // from it has gone.
    device->DestroyBindGroupLayout(layout);
}

TEST_F(LavapipeRender, PickStencilFormatFindsADepthStencilFormat)
{
    // Devices differ in the stencil formats they support, so any of the three is accepted; the
    // failure message prints the one returned.
    rhi::TextureFormat const format = PickStencilFormat(*device);
    EXPECT_TRUE(format == rhi::TextureFormat::Depth24PlusStencil8 ||
                format == rhi::TextureFormat::Depth32FloatStencil8 || format == rhi::TextureFormat::Stencil8)
        << u32(format);
}

} // namespace
} // namespace foundation::render
