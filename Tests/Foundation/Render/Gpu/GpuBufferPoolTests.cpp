/*
 * Checks how the buffer pool hands out aligned ranges of large GPU buffers, takes them back and
 * merges them, against a device that only records calls. A request is served from a freed range
 * that fits, otherwise from the end of the current chunk, and otherwise from a new chunk. Alloc
 * holds a buffer, an offset and a valid flag but no size, so the caller must pass the same size to
 * Free again. The recorded CreateBuffer lines and the count of live buffers show when chunks come
 * and go.
 */
#include "Foundation/Render/Gpu/GpuBufferPool.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingDevice;
using Lines = std::vector<std::string>;

class BufferPool : public ::testing::Test
{
protected:
    RecordingDevice device;
    // Declared after the device, so it is destroyed first: its destructor still needs the device
    // to destroy the chunks.
    GpuBufferPool pool{device, rhi::BufferUsage::Vertex | rhi::BufferUsage::CopyDst, 65536, u8"pool"};
};

TEST_F(BufferPool, AllocationsAreAlignedWithinTheCurrentChunk)
{
    GpuBufferPool::Alloc const a = pool.Allocate(100, 256);
    ASSERT_TRUE(a.valid);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(device.Lines("CreateBuffer"), (Lines{"CreateBuffer pool 65536"}));
    GpuBufferPool::Alloc const b = pool.Allocate(100, 256);
    ASSERT_TRUE(b.valid);
    EXPECT_EQ(b.buffer, a.buffer);
    // The first range ends at byte 100; the next multiple of 256 is 256.
    EXPECT_EQ(b.offset, 256u);
    EXPECT_EQ(pool.ChunkCount(), 1u);
    auto const* buffer = static_cast<rendergraph::testing::RecordingBuffer*>(a.buffer);
    EXPECT_EQ(buffer->Desc().usage, rhi::BufferUsage::Vertex | rhi::BufferUsage::CopyDst);
    EXPECT_EQ(buffer->Desc().memory, rhi::MemoryLocation::GpuOnly);
}

TEST_F(BufferPool, ZeroBytesAreInvalidAndMakeNothing)
{
    GpuBufferPool::Alloc const none = pool.Allocate(0, 16);
    EXPECT_FALSE(none.valid);
    EXPECT_EQ(none.buffer, nullptr);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    // Freeing an invalid allocation must add nothing, even with a size other than zero.
    pool.Free(none, 64);
    EXPECT_EQ(pool.FreeBytes(), 0u);
}

TEST_F(BufferPool, ARequestLargerThanAChunkGetsAChunkOfItsSize)
{
    pool.Allocate(16, 16);
    GpuBufferPool::Alloc const big = pool.Allocate(100000, 16);
    ASSERT_TRUE(big.valid);
    EXPECT_EQ(big.offset, 0u);
    EXPECT_EQ(device.Lines("CreateBuffer"), (Lines{"CreateBuffer pool 65536", "CreateBuffer pool 100000"}));
    // The big chunk is current and full: the first chunk is not searched again.
    GpuBufferPool::Alloc const next = pool.Allocate(16, 16);
    EXPECT_EQ(pool.ChunkCount(), 3u);
    EXPECT_NE(next.buffer, big.buffer);
}

TEST_F(BufferPool, AFreedRangeIsReusedFirstFit)
{
    GpuBufferPool::Alloc const a = pool.Allocate(512, 16);
    pool.Allocate(512, 16);
    pool.Free(a, 512);
    EXPECT_EQ(pool.FreeBytes(), 512u);
    GpuBufferPool::Alloc const again = pool.Allocate(512, 16);
    EXPECT_EQ(again.buffer, a.buffer);
    EXPECT_EQ(again.offset, a.offset);
    EXPECT_EQ(pool.FreeBytes(), 0u);
}

TEST_F(BufferPool, AdjacentRangesMergeInEitherOrder)
{
    for (bool lowFirst : {true, false})
    {
        SCOPED_TRACE(lowFirst ? "low first" : "high first");
        GpuBufferPool local(device, rhi::BufferUsage::Index, 4096, u8"local");
        GpuBufferPool::Alloc const low = local.Allocate(100, 4);
        GpuBufferPool::Alloc const high = local.Allocate(100, 4);
        // Keeps the space behind the two ranges occupied, so they can only merge with each other.
        local.Allocate(100, 4);
        ASSERT_EQ(high.offset, 100u);
        local.Free(lowFirst ? low : high, 100);
        local.Free(lowFirst ? high : low, 100);
        EXPECT_EQ(local.FreeBytes(), 200u);
        // One range covering both holds a 200-byte request at offset 0.
        GpuBufferPool::Alloc const both = local.Allocate(200, 4);
        // Had the two 100-byte ranges stayed apart, neither could hold 200 bytes and the request
        // would have landed at offset 300.
        EXPECT_EQ(both.offset, 0u);
        EXPECT_EQ(local.FreeBytes(), 0u);
    }
}

TEST_F(BufferPool, AlignmentInsideAFreeRangeKeepsTheGapAndTheRest)
{
    GpuBufferPool::Alloc const a = pool.Allocate(1000, 4);
    pool.Allocate(16, 4);
    // Built by hand to free bytes 4 to 999 only. The free range then starts off the 256-byte grid,
    // which forces a gap in front of the aligned request.
    pool.Free(GpuBufferPool::Alloc{a.buffer, 4, true}, 996);
    GpuBufferPool::Alloc const aligned = pool.Allocate(100, 256);
    EXPECT_EQ(aligned.buffer, a.buffer);
    EXPECT_EQ(aligned.offset, 256u);
    // The 252-byte gap in front and the 644 bytes behind stay free.
    EXPECT_EQ(pool.FreeBytes(), 996u - 100u);
    GpuBufferPool::Alloc const front = pool.Allocate(252, 4);
    EXPECT_EQ(front.offset, 4u);
    GpuBufferPool::Alloc const rest = pool.Allocate(644, 4);
    // The aligned range covers 256 to 355, so the remainder starts at 356 and has 1000 - 356 = 644
    // bytes.
    EXPECT_EQ(rest.offset, 356u);
    EXPECT_EQ(pool.FreeBytes(), 0u);
}

TEST_F(BufferPool, AFailedChunkLeavesThePoolAsItWas)
{
    device.failBuffers.insert("pool");
    EXPECT_FALSE(pool.Allocate(64, 16).valid);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    EXPECT_FALSE(pool.AddChunk(1024));
    device.failBuffers.clear();
    EXPECT_TRUE(pool.AddChunk(1024));
    EXPECT_EQ(device.Lines("CreateBuffer").back(), "CreateBuffer pool 1024");
    // Fills the chunk added by hand to its last byte without creating another one.
    GpuBufferPool::Alloc const a = pool.Allocate(1024, 16);
    EXPECT_EQ(a.offset, 0u);
    EXPECT_EQ(pool.ChunkCount(), 1u);
}

TEST_F(BufferPool, ClearAndDestructionDestroyEveryChunk)
{
    // Larger than the 65536-byte chunk size, so it gets a chunk of its own, which is then full;
    // the 64 bytes below need a second one.
    pool.Allocate(70000, 16);
    pool.Allocate(64, 16);
    EXPECT_EQ(device.liveBuffers, 2);
    pool.Clear();
    EXPECT_EQ(device.liveBuffers, 0);
    EXPECT_EQ(pool.ChunkCount(), 0u);
    {
        GpuBufferPool scoped(device, rhi::BufferUsage::Index, 1024, u8"scoped");
        scoped.Allocate(64, 4);
        EXPECT_EQ(device.liveBuffers, 1);
    }
    EXPECT_EQ(device.liveBuffers, 0);
}

} // namespace
} // namespace foundation::render
