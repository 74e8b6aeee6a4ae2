#include "Foundation/Rhi/Device.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::rhi
{
namespace
{

// Keeps the barriers it is given and ignores every other command.
class BarrierRecorder final : public CommandEncoder
{
public:
    RenderPassEncoder* BeginRenderPass(RenderPassDesc const&) override { return nullptr; }
    ComputePassEncoder* BeginComputePass(StringView) override { return nullptr; }
    RenderBundleEncoder* CreateRenderBundleEncoder(RenderBundleDesc const&) override { return nullptr; }
    void Barrier(BarrierGroup const& group) override
    {
        ++groups;
        textures.insert(textures.end(), group.textures.begin(), group.textures.end());
        buffers.insert(buffers.end(), group.buffers.begin(), group.buffers.end());
        memoryBarriers += group.memoryBarriers.Size();
    }
    void CopyBufferToBuffer(Buffer*, u64, Buffer*, u64, u64) override {}
    void CopyBufferToTexture(Buffer*, Texture*, BufferTextureCopyRegion const&) override {}
    void CopyTextureToBuffer(Texture*, Buffer*, BufferTextureCopyRegion const&) override {}
    void CopyTextureToTexture(Texture*, Texture*, TextureCopyRegion const&) override {}
    void Blit(Texture*, Texture*) override {}
    void GenerateMipmaps(Texture*) override {}
    void ResolveTexture(Texture*, Texture*) override {}
    void ResetQuerySet(QuerySet*, u32, u32) override {}
    void WriteTimestamp(QuerySet*, u32) override {}
    void BeginPipelineStatisticsQuery(QuerySet*, u32) override {}
    void EndPipelineStatisticsQuery(QuerySet*, u32) override {}
    void ResolveQuerySet(QuerySet*, u32, u32, Buffer*, u64) override {}
    void BeginDebugLabel(StringView, f32, f32, f32, f32) override {}
    void EndDebugLabel() override {}
    void InsertDebugLabel(StringView, f32, f32, f32, f32) override {}
    CommandBuffer* Finish() override { return nullptr; }

    int groups = 0;
    std::vector<TextureBarrier> textures;
    std::vector<BufferBarrier> buffers;
    usize memoryBarriers = 0;
};

class PlainTexture final : public Texture
{
public:
    using Texture::Texture;
};

class PlainBuffer final : public Buffer
{
public:
    using Buffer::Buffer;
    void* Map() override { return nullptr; }
    void Unmap() override {}
};

TEST(RhiTransitions, ATextureTransitionCoversEveryLevelAndLayerInOneBarrier)
{
    TextureDesc desc;
    desc.format = TextureFormat::RGBA8Unorm;
    desc.mipLevels = 9;
    desc.arrayLayers = 6;
    PlainTexture texture(desc);
    BarrierRecorder encoder;
    encoder.TransitionTexture(&texture, ResourceState::Undefined, ResourceState::CopyDst);

    EXPECT_EQ(encoder.groups, 1);
    EXPECT_TRUE(encoder.buffers.empty());
    EXPECT_EQ(encoder.memoryBarriers, 0u);
    ASSERT_EQ(encoder.textures.size(), 1u);
    TextureBarrier const& barrier = encoder.textures[0];
    EXPECT_EQ(barrier.texture, &texture);
    EXPECT_EQ(barrier.before, ResourceState::Undefined);
    EXPECT_EQ(barrier.after, ResourceState::CopyDst);
    EXPECT_EQ(barrier.baseMipLevel, 0u);
    EXPECT_EQ(barrier.mipLevelCount, kAllLevels);
    EXPECT_EQ(barrier.baseArrayLayer, 0u);
    EXPECT_EQ(barrier.arrayLayerCount, kAllLayers);
}

TEST(RhiTransitions, ABufferTransitionCoversTheWholeBuffer)
{
    BufferDesc desc;
    desc.size = 4096;
    PlainBuffer buffer(desc);
    BarrierRecorder encoder;
    encoder.TransitionBuffer(&buffer, ResourceState::CopyDst, ResourceState::VertexBuffer | ResourceState::IndexBuffer);

    EXPECT_EQ(encoder.groups, 1);
    EXPECT_TRUE(encoder.textures.empty());
    EXPECT_EQ(encoder.memoryBarriers, 0u);
    ASSERT_EQ(encoder.buffers.size(), 1u);
    BufferBarrier const& barrier = encoder.buffers[0];
    EXPECT_EQ(barrier.buffer, &buffer);
    EXPECT_EQ(barrier.before, ResourceState::CopyDst);
    EXPECT_EQ(barrier.after, ResourceState::VertexBuffer | ResourceState::IndexBuffer);
    EXPECT_EQ(barrier.offset, 0u);
    EXPECT_EQ(barrier.size, kWholeSize);
}

} // namespace
} // namespace foundation::rhi
