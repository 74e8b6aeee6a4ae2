/*
 * Checks that the encoder's transition helpers each produce a single barrier group holding one
 * barrier for the whole resource. TransitionTexture and TransitionBuffer are called on a
 * BarrierRecorder, whose Barrier override stores what arrives instead of handing it to the null
 * encoder. Each test then checks that the other two kinds of barrier are absent and compares the
 * fields of the one that was recorded.
 */
#include "Foundation/Rhi/Null/NullObjects.h"

#include <gtest/gtest.h>
#include <vector>

namespace foundation::rhi
{
namespace
{

// Keeps the barriers it is given; every other command is the null encoder's.
class BarrierRecorder final : public null::NullCommandEncoder
{
public:
    // The base constructor runs before any non-static member of this class exists, so the counters
    // handed to it are static.
    BarrierRecorder() : NullCommandEncoder(s_counters) {}
    void Barrier(BarrierGroup const& group) override
    {
        ++groups;
        // Copies the barriers out of the group, so the tests can read them after the helper that
        // built the group has returned.
        textures.insert(textures.end(), group.textures.begin(), group.textures.end());
        buffers.insert(buffers.end(), group.buffers.begin(), group.buffers.end());
        memoryBarriers += group.memoryBarriers.Size();
    }

    int groups = 0;
    std::vector<TextureBarrier> textures;
    std::vector<BufferBarrier> buffers;
    usize memoryBarriers = 0;

private:
    static inline DeviceCounterBlock s_counters;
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
    // Stops the test before element 0 is read from an empty vector.
    ASSERT_EQ(encoder.textures.size(), 1u);
    TextureBarrier const& barrier = encoder.textures[0];
    EXPECT_EQ(barrier.texture, &texture);
    EXPECT_EQ(barrier.before, ResourceState::Undefined);
    EXPECT_EQ(barrier.after, ResourceState::CopyDst);
    EXPECT_EQ(barrier.baseMipLevel, 0u);
    // The barrier carries kAllLevels rather than the 9 levels of the description, and likewise
    // kAllLayers below rather than 6.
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
    // The target joins two states, and both bits must arrive in the one barrier instead of being
    // split over two.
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
