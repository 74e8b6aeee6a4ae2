/*
 * Checks how a Vulkan transfer batch stages writes in host memory, when that memory grows, and
 * what its submits report. Tests go through the public batch interface and then look at the
 * implementation's counters for offsets, capacity and pending copies. The usual path is write,
 * submit, then copy the GPU buffer back and compare it with the pattern that was written. A
 * dropped write makes submits fail until the batch is reset, so tests that provoke a failure reset
 * before they expect success again.
 */
#include "Foundation/Core/Threading/JobSystem.h"
#include "Foundation/Rhi/Vulkan/VkTransferBatch.h"
#include "Support/GpuWorkTimeout.h"
#include "VulkanTestSupport.h"

#include <algorithm>
#include <iterator>

namespace foundation::rhi::vk::testing
{
namespace
{

class VkTransferBatchTest : public VulkanTest
{
protected:
    // A skip or fatal failure in the base SetUp returns only from that function, so control still
    // comes back here. The null check keeps makeBatch and makeBuffer from using a device that was
    // never created.
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (m_device == nullptr)
            return;
        m_batch = makeBatch();
        // 65536 bytes; CopySrc is there because readBuffer copies out of this buffer.
        m_buffer = makeBuffer(1 << 16, BufferUsage::CopyDst | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    }
    // Runs even when SetUp skipped, hence the null checks. The batch and buffer must go before the
    // base TearDown, which destroys the device they came from.
    void TearDown() override
    {
        if (m_batch != nullptr)
            destroyBatch(m_batch);
        if (m_buffer != nullptr)
            m_device->DestroyBuffer(m_buffer);
        VulkanTest::TearDown();
    }
    // Gives access to the staging counters that TransferBatch does not offer; m_batch must not be
    // null.
    VkTransferBatchImpl& batch() { return *static_cast<VkTransferBatchImpl*>(m_batch); }

    TransferBatch* m_batch = nullptr;
    Buffer* m_buffer = nullptr;
};

TEST_F(VkTransferBatchTest, SubmittingNothingSucceeds)
{
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    // Staging memory is allocated by the first write, so an empty submit leaves the capacity at
    // zero.
    EXPECT_EQ(batch().stagingCapacity(), 0u);
}

TEST_F(VkTransferBatchTest, PlacesWritesOnSixteenByteBoundaries)
{
    std::vector<u8> const first = Pattern(10, 1);
    std::vector<u8> const second = Pattern(10, 2);
    m_batch->WriteBuffer(m_buffer, 0, AsSpan(first));
    m_batch->WriteBuffer(m_buffer, 10, AsSpan(second));
    // The first 10 bytes move the offset from 0 to 16, and the next 10 move it from 16 to 32.
    // Padding exists only in staging: the destination offsets 0 and 10 stay adjacent, so the
    // result is 20 unbroken bytes.
    EXPECT_EQ(batch().writeOffset(), 32u);
    EXPECT_EQ(batch().stagingCapacity(), 4194304u);
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    std::vector<u8> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(readBuffer(m_buffer, 20), expected);
}

TEST_F(VkTransferBatchTest, GrowsStagingToExactlyALargeFirstWriteAndKeepsEarlierBytes)
{
    Buffer* large = makeBuffer(4194304 + 64, BufferUsage::CopyDst | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(large, nullptr);
    std::vector<u8> const big = Pattern(4194304 + 1, 5);
    m_batch->WriteBuffer(large, 0, AsSpan(big));
    // One byte more than the 4194304 that a small first write gets, so the capacity follows the
    // request instead of that minimum.
    EXPECT_EQ(batch().stagingCapacity(), 4194304u + 1);
    // Growing again keeps what is already staged.
    std::vector<u8> const tail = Pattern(48, 6);
    m_batch->WriteBuffer(m_buffer, 0, AsSpan(tail));
    // The tail would need only 4194320 + 48 = 4194368 bytes, but growth doubles the old capacity
    // to 8388610.
    EXPECT_EQ(batch().stagingCapacity(), 2u * (4194304u + 1));
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    EXPECT_EQ(readBuffer(large, big.size()), big);
    EXPECT_EQ(readBuffer(m_buffer, 48), tail);
    // Counts payload without alignment padding, 4194305 + 48 = 4194353. The copies made by
    // readBuffer are not part of it.
    EXPECT_EQ(m_device->Counters().transferBytes, big.size() + tail.size());
    m_device->DestroyBuffer(large);
}

// Writes of a megabyte and more are staged in steps on the job system: each
// arrives whole, whether it ends on a step, just past one or just short of
// the size that shares the copy out, beside the writes around it.
TEST_F(VkTransferBatchTest, LargeWritesStagedOnTheJobSystemArriveWhole)
{
    // A job system that was already running is left alone; the test shuts down only one it started
    // itself.
    bool const ownJobs = !core::HasGlobalJobSystem();
    if (ownJobs)
        core::InitGlobalJobSystem(3);
    usize const sizes[] = {(1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3u * (1u << 18) + (1u << 20) + 17, 40};
    usize total = 0;
    // Rounds each size up to 16, so 1048577 takes 1048592 bytes and 40 takes 48. The total is
    // 4980832, which is past 4194304, so the staging memory also has to grow during these writes.
    for (usize size : sizes)
        total += (size + 15) & ~usize(15);
    Buffer* large = makeBuffer(total, BufferUsage::CopyDst | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(large, nullptr);
    std::vector<std::vector<u8>> writes;
    usize offset = 0;
    for (usize size : sizes)
    {
        // A different seed for each write makes swapped or misplaced data show up in the
        // comparison.
        writes.push_back(Pattern(size, u32(20 + writes.size())));
        m_batch->WriteBuffer(large, offset, AsSpan(writes.back()));
        offset += (size + 15) & ~usize(15);
    }
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    std::vector<u8> const arrived = readBuffer(large, total);
    ASSERT_EQ(arrived.size(), total);
    offset = 0;
    for (std::vector<u8> const& written : writes)
    {
        // Compares only the written ranges; the padding between them was never uploaded and its
        // contents are undefined.
        EXPECT_TRUE(std::equal(written.begin(), written.end(), arrived.begin() + std::ptrdiff_t(offset)))
            << "the write of " << written.size() << " bytes at " << offset;
        offset += (written.size() + 15) & ~usize(15);
    }
    m_device->DestroyBuffer(large);
    if (ownJobs)
        core::ShutdownGlobalJobSystem();
}

// Writes that each overflow the staging memory so far (as a mip chain's
// levels do after the first), then, after a reset, a round that fits the
// memory kept: every byte arrives where it was written.
TEST_F(VkTransferBatchTest, WritesPastTheStagingMemoryKeepEveryEarlierWrite)
{
    u64 const sizes[] = {4194304 + 32, 4194304, 3 * 4194304, 100, 2 * 4194304 + 8};
    u64 total = 0;
    for (u64 size : sizes)
        total += size;
    Buffer* large = makeBuffer(total, BufferUsage::CopyDst | BufferUsage::CopySrc, MemoryLocation::GpuOnly);
    ASSERT_NE(large, nullptr);
    std::vector<u8> expected;
    u8 seed = 20;
    for (u64 size : sizes)
    {
        // The part is destroyed at the end of each pass, before Submit, so the test relies on
        // WriteBuffer having copied the bytes when it returns.
        std::vector<u8> const part = Pattern(size, seed++);
        m_batch->WriteBuffer(large, expected.size(), AsSpan(part));
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // The destination ranges touch, yet each write stays a copy of its own.
    EXPECT_EQ(batch().pendingBufferCopies(), std::size(sizes));
    EXPECT_GE(batch().stagingCapacity(), total);
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    EXPECT_EQ(readBuffer(large, expected.size()), expected);

    m_batch->Reset();
    std::vector<u8> const again = Pattern(4194304 + 16, 40);
    m_batch->WriteBuffer(large, 64, AsSpan(again));
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    // The second round replaces bytes 64 up to 4194384, which crosses from the first part into the
    // second. All other bytes must still hold the first round.
    std::copy(again.begin(), again.end(), expected.begin() + 64);
    EXPECT_EQ(readBuffer(large, expected.size()), expected);
    m_device->DestroyBuffer(large);
}

TEST_F(VkTransferBatchTest, ReportsAWriteDroppedForWantOfStagingMemory)
{
    batch().setStagingLimit(4194304);
    std::vector<u8> const kept = Pattern(100, 7);
    std::vector<u8> const tooLarge = Pattern(4194304, 8);
    m_batch->WriteBuffer(m_buffer, 0, AsSpan(kept));
    // The kept write ends at 100 and is padded to 112, and 112 + 4194304 is over the limit. The
    // write is dropped whole, leaving one pending copy.
    m_batch->WriteBuffer(m_buffer, 1000, AsSpan(tooLarge));
    EXPECT_EQ(batch().pendingBufferCopies(), 1u);
    EXPECT_EQ(m_batch->Submit(), kStatusUnknown);
    // What fitted was still uploaded.
    EXPECT_EQ(readBuffer(m_buffer, 100), kept);
    Fence* fence = nullptr;
    ASSERT_EQ(m_device->CreateFence(0, fence), ErrorCode::Ok);
    // The failure outlasts the first submit and is reported again, but the fence must still reach
    // 1, or a caller waiting on it would hang.
    EXPECT_EQ(m_batch->SubmitAsync(fence, 1), kStatusUnknown);
    EXPECT_TRUE(fence->Wait(1, foundation::testing::kGpuWorkTimeout));
    // Reset clears the remembered failure, so both an empty submit and a new write that fits
    // succeed.
    m_batch->Reset();
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    m_batch->WriteBuffer(m_buffer, 0, AsSpan(kept));
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
    m_device->DestroyFence(fence);
}

TEST_F(VkTransferBatchTest, RefusesAnUploadOfDepthAndStencilTogether)
{
    u32 tried = 0;
    for (TextureFormat format : {TextureFormat::Depth24PlusStencil8, TextureFormat::Depth32FloatStencil8})
    {
        SCOPED_TRACE(u32(format));
        if (!HasAny(m_device->GetFormatSupport(format), FormatSupport::DepthStencil))
            continue;
        Texture* texture = makeTexture(format, 4, 4, TextureUsage::DepthStencil | TextureUsage::CopyDst);
        ASSERT_NE(texture, nullptr);
        std::vector<u8> const data = Pattern(128, 11);
        m_batch->WriteTexture(texture, AsSpan(data), TextureDataLayout{0, 32, 4}, Extent3D{4, 4, 1}, 0, 0);
        // The write is refused when it is recorded, and since WriteTexture's result is not looked
        // at here, the failure is seen at Submit.
        EXPECT_EQ(batch().pendingTextureCopies(), 0u);
        EXPECT_EQ(m_batch->Submit(), kStatusUnknown);
        // Without this the failure would carry over into the next format's round.
        m_batch->Reset();
        m_device->DestroyTexture(texture);
        ++tried;
    }
    // Formats without depth-stencil support are passed over; if none was tried, the test is
    // skipped instead of passing without a check.
    if (tried == 0)
        GTEST_SKIP() << "the device has no combined depth-stencil format";
}

TEST_F(VkTransferBatchTest, ResetForgetsPendingCopies)
{
    std::vector<u8> const data = Pattern(32, 9);
    m_batch->WriteBuffer(m_buffer, 0, AsSpan(data));
    m_batch->Reset();
    EXPECT_EQ(batch().pendingBufferCopies(), 0u);
    EXPECT_EQ(batch().writeOffset(), 0u);
    // Nothing is left to upload, and forgetting a write on purpose does not count as a failure.
    EXPECT_EQ(m_batch->Submit(), kStatusOk);
}

TEST_F(VkTransferBatchTest, RefusesAnAsynchronousSubmitWithoutAFence)
{
    std::vector<u8> const data = Pattern(32, 10);
    m_batch->WriteBuffer(m_buffer, 0, AsSpan(data));
    // A write is pending, so the refusal comes from the missing fence and not from an empty batch.
    EXPECT_EQ(m_batch->SubmitAsync(nullptr, 1), kStatusUnknown);
}

} // namespace
} // namespace foundation::rhi::vk::testing
