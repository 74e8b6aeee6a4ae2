/*
 * Checks two ring allocators for uniform data against a recording device that counts live buffers,
 * maps, unmaps, flushes and idle waits, so no GPU is needed. DynamicUniformRing splits one
 * host-visible buffer into equal regions, one per frame in flight, and hands out slots between
 * BeginFrame and EndFrame. Reserve sets the slots per region and may replace the buffer, which
 * then goes to a GpuRetireQueue or is destroyed after a device idle wait. ViewUniformRing uses the
 * same regions, lets equal blocks share a slot, and grows at the start of a later frame.
 */
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/Render/Gpu/UniformRings.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Support/LogCapture.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingBuffer;
using rendergraph::testing::RecordingDevice;
using Lines = std::vector<std::string>;

// ViewUniformRing takes no usage argument, so its test compares the buffer it makes with this same
// value.
constexpr rhi::BufferUsage kUniform = rhi::BufferUsage::Uniform | rhi::BufferUsage::CopyDst;

// The cast is unchecked and holds only for buffers made by a RecordingDevice. Fetch the pointer
// again after a Reserve that grows the ring, because the old one then names a replaced buffer.
RecordingBuffer* Recorded(rhi::Buffer* buffer)
{
    return static_cast<RecordingBuffer*>(buffer);
}

TEST(DynamicUniformRing, ReserveMakesAMappableBufferOfEveryFramesRegion)
{
    RecordingDevice device;
    DynamicUniformRing zeroFrames(device, 0, 256, kUniform, u8"zero");
    EXPECT_TRUE(zeroFrames.Reserve(0)) << "Reserve(0) makes one slot per frame";
    EXPECT_EQ(zeroFrames.SlotsPerFrame(), 1u);
    EXPECT_EQ(zeroFrames.ByteCapacity(), 256u) << "0 frames in flight count as 1";

    DynamicUniformRing ring(device, 3, 256, kUniform, u8"objects");
    ASSERT_TRUE(ring.Reserve(10));
    EXPECT_EQ(ring.ByteCapacity(), 3u * 10u * 256u);
    RecordingBuffer const* buffer = Recorded(ring.Buffer());
    EXPECT_EQ(buffer->Desc().size, 7680u);
    EXPECT_EQ(buffer->Desc().memory, rhi::MemoryLocation::CpuToGpu);
    EXPECT_EQ(buffer->Desc().usage, kUniform);
    EXPECT_EQ(buffer->label, "objects");
    EXPECT_EQ(ring.Generation(), 1u);
}

// A smaller Reserve succeeds without touching the buffer, so its pointer and generation stay valid
// for whoever bound it. Only the growth from 8 to 16 slots raises the generation, which tells
// holders of the old buffer to bind again.
TEST(DynamicUniformRing, ReserveNeverShrinksAndRetiresAReplacedBuffer)
{
    RecordingDevice device;
    // Locals are destroyed in reverse order, so the ring goes before the queue it points to, and
    // both go before the device.
    GpuRetireQueue queue;
    queue.Initialize(&device, 2);
    DynamicUniformRing ring(device, 2, 64, kUniform, u8"ring");
    ring.SetRetireQueue(&queue);
    ASSERT_TRUE(ring.Reserve(8));
    rhi::Buffer* const first = ring.Buffer();
    EXPECT_TRUE(ring.Reserve(4));
    EXPECT_EQ(ring.SlotsPerFrame(), 8u);
    EXPECT_EQ(ring.Generation(), 1u);
    EXPECT_EQ(ring.Buffer(), first);

    ASSERT_TRUE(ring.Reserve(16));
    EXPECT_EQ(ring.SlotsPerFrame(), 16u);
    EXPECT_EQ(ring.Generation(), 2u);
    EXPECT_NE(ring.Buffer(), first);
    EXPECT_EQ(queue.PendingCount(), 1u);
    EXPECT_EQ(device.liveBuffers, 2) << "the old buffer lives until the queue lets it go";
    EXPECT_EQ(device.waitIdleCalls, 0);
    queue.Flush();
    EXPECT_EQ(device.liveBuffers, 1);
}

// The first Reserve has nothing to replace and so does not wait; the second waits once, since
// without a queue nothing else keeps the old buffer alive for frames still using it.
TEST(DynamicUniformRing, WithoutARetireQueueAReplacedBufferWaitsForTheDevice)
{
    RecordingDevice device;
    DynamicUniformRing ring(device, 2, 64, kUniform, u8"ring");
    ASSERT_TRUE(ring.Reserve(1));
    ASSERT_TRUE(ring.Reserve(2));
    EXPECT_EQ(device.waitIdleCalls, 1);
    EXPECT_EQ(device.liveBuffers, 1);
}

TEST(DynamicUniformRing, AFailedReserveLeavesNoBufferAndAllocationsFail)
{
    RecordingDevice device;
    // The recording device refuses buffers by label, so this entry must match the ring's name
    // below.
    device.failBuffers.insert("ring");
    DynamicUniformRing ring(device, 2, 64, kUniform, u8"ring");
    EXPECT_FALSE(ring.Reserve(4));
    EXPECT_EQ(ring.Buffer(), nullptr);
    // A frame on a ring without a buffer must still open and close quietly, because callers may
    // not know that Reserve failed.
    ring.BeginFrame(0);
    EXPECT_FALSE(ring.Allocate().ok);
    ring.EndFrame();
}

TEST(DynamicUniformRing, FramesAllocateInTheirOwnRegion)
{
    RecordingDevice device;
    DynamicUniformRing ring(device, 3, 256, kUniform, u8"ring");
    ASSERT_TRUE(ring.Reserve(10));
    struct Row
    {
        u32 frameIndex;
        u32 firstSlot;
    };
    // The region is the frame index modulo the 3 frames in flight. Frame 4 lands in region 1, so
    // its first slot is 1 * 10 and its byte offset 10 * 256 = 2560.
    for (Row const row : {Row{0, 0}, Row{1, 10}, Row{2, 20}, Row{3, 0}, Row{4, 10}})
    {
        SCOPED_TRACE(row.frameIndex);
        ring.BeginFrame(row.frameIndex);
        EXPECT_FALSE(ring.IsMappedThisFrame());
        DynamicUniformRing::SlotRange const a = ring.AllocateRange(2);
        DynamicUniformRing::SlotRange const b = ring.Allocate();
        ASSERT_TRUE(a.ok && b.ok);
        EXPECT_EQ(a.firstSlot, row.firstSlot);
        EXPECT_EQ(a.byteOffset, row.firstSlot * 256);
        EXPECT_EQ(b.firstSlot, row.firstSlot + 2);
        EXPECT_EQ(b.cpu, a.cpu + 512);
        EXPECT_TRUE(ring.IsMappedThisFrame());
        EXPECT_EQ(ring.FrameAllocatedSlots(), 3u);
        ring.EndFrame();
        EXPECT_FALSE(ring.IsMappedThisFrame());
        // The flush covers one range from the region's start: 2 + 1 slots of 256 bytes make 768.
        EXPECT_EQ(Recorded(ring.Buffer())->flushes.back(), (std::pair<u64, u64>{row.firstSlot * 256u, 768u}));
    }
    EXPECT_FALSE(ring.Allocate().ok) << "outside a frame";
}

TEST(DynamicUniformRing, MapsOnceAFrameAndFlushesOnlyWhatWasWritten)
{
    RecordingDevice device;
    DynamicUniformRing ring(device, 2, 128, kUniform, u8"ring");
    ASSERT_TRUE(ring.Reserve(4));
    RecordingBuffer* buffer = Recorded(ring.Buffer());
    ring.BeginFrame(1);
    // Mapping is put off until the first allocation of the frame, and the second one reuses it.
    ring.Allocate();
    ring.Allocate();
    EXPECT_EQ(buffer->maps, 1);
    ring.EndFrame();
    EXPECT_EQ(buffer->unmaps, 1);
    EXPECT_EQ(buffer->flushes.size(), 1u);

    ring.BeginFrame(2);
    ring.EndFrame();
    EXPECT_EQ(buffer->maps, 1) << "a frame that allocates nothing never maps";
    EXPECT_EQ(buffer->unmaps, 1);
    EXPECT_EQ(buffer->flushes.size(), 1u);
    EXPECT_FALSE(ring.AllocateRange(0).ok);
}

TEST(DynamicUniformRing, OverflowFailsTheRequestAndWarnsOnceInTheRingsLife)
{
    RecordingDevice device;
    ::foundation::testing::LogCapture log;
    DynamicUniformRing ring(device, 3, 256, kUniform, u8"mesh.objects");
    ASSERT_TRUE(ring.Reserve(10));
    ring.BeginFrame(0);
    // 9 + 1 slots fill the region of 10 exactly, so the third request is the first to be refused.
    EXPECT_TRUE(ring.AllocateRange(9).ok);
    EXPECT_TRUE(ring.Allocate().ok);
    EXPECT_FALSE(ring.Allocate().ok);
    EXPECT_EQ(ring.FrameAllocatedSlots(), 10u) << "nothing is consumed by a refused request";
    ring.EndFrame();
    ring.BeginFrame(1);
    // This second refusal must leave no log line, and the whole region must still be free for the
    // request for 10 that follows.
    EXPECT_FALSE(ring.AllocateRange(11).ok);
    EXPECT_TRUE(ring.AllocateRange(10).ok);
    ring.EndFrame();
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"),
              (Lines{"mesh.objects: ring full (10 slots per frame), dropped a request for 1"}));

    DynamicUniformRing other(device, 3, 256, kUniform, u8"other");
    ASSERT_TRUE(other.Reserve(10));
    other.BeginFrame(0);
    EXPECT_FALSE(other.AllocateRange(11).ok);
    EXPECT_EQ(other.FrameAllocatedSlots(), 0u);
    other.EndFrame();
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render").back(),
              "other: ring full (10 slots per frame), dropped a request for 11")
        << "each ring warns once in its own life";
}

// A look at the free slots takes none: the next request gets them, and a
// full region or a ring outside its frame shows nothing, silently.
TEST(DynamicUniformRing, PeekFreeShowsTheSlotsTheNextRequestTakes)
{
    RecordingDevice device;
    ::foundation::testing::LogCapture log;
    DynamicUniformRing ring(device, 2, 128, kUniform, u8"ring");
    ASSERT_TRUE(ring.Reserve(4));
    // Starts at a value no answer below gives, so the test sees that a failed look writes 0
    // instead of leaving the variable alone.
    u32 available = 99;
    EXPECT_FALSE(ring.PeekFree(available).ok) << "outside a frame";
    EXPECT_EQ(available, 0u);
    ring.BeginFrame(1);
    ring.Allocate();
    DynamicUniformRing::SlotRange const free = ring.PeekFree(available);
    ASSERT_TRUE(free.ok);
    EXPECT_EQ(available, 3u);
    EXPECT_EQ(ring.FrameAllocatedSlots(), 1u);
    // Frame 1 begins at slot 4 of this ring with 4 slots per frame, and one slot is gone, so the
    // free range starts at slot 5, byte 640.
    DynamicUniformRing::SlotRange const taken = ring.AllocateRange(3);
    ASSERT_TRUE(taken.ok);
    EXPECT_EQ(taken.firstSlot, free.firstSlot);
    EXPECT_EQ(taken.firstSlot, 5u);
    EXPECT_EQ(taken.byteOffset, free.byteOffset);
    EXPECT_EQ(taken.cpu, free.cpu);
    EXPECT_FALSE(ring.PeekFree(available).ok) << "the region is full";
    EXPECT_EQ(available, 0u);
    ring.EndFrame();
    EXPECT_TRUE(log.Messages(core::LogLevel::Warning, "Render").empty());
}

TEST(DynamicUniformRing, SlotsBeyondThirtyTwoBitOffsetsAreRefused)
{
    RecordingDevice device;
    // One frame's 4096 slots of 1 MiB already take 4 GiB, one byte more than a 32-bit offset can
    // address, and three frames take 12 GiB.
    DynamicUniformRing ring(device, 3, 1 << 20, kUniform, u8"huge");
    EXPECT_FALSE(ring.Reserve(4096)) << "12 GiB of slots could not be bound with 32-bit dynamic offsets";
    EXPECT_EQ(device.liveBuffers, 0);
}

TEST(ViewUniformRing, IdenticalBlocksShareASlotInAFrame)
{
    RecordingDevice device;
    ViewUniformRing ring(device, 2, 256, 4, u8"views");
    ASSERT_TRUE(ring.BeginFrame(0));
    RecordingBuffer const* buffer = Recorded(ring.Buffer());
    EXPECT_EQ(buffer->Desc().usage, kUniform);
    std::vector<u8> block(128);
    for (usize i = 0; i < block.size(); ++i)
        block[i] = u8(i * 7);
    u32 first = 99;
    u32 again = 99;
    ASSERT_TRUE(ring.SlotFor(block.data(), 128, first));
    ASSERT_TRUE(ring.SlotFor(block.data(), 128, again));
    EXPECT_EQ(first, again);
    EXPECT_EQ(ring.FrameSlots(), 1u);
    // One changed byte is enough to make the block distinct. Its slot lies 256 bytes further on,
    // although the block has only 128, because slots are spaced by the ring's block size.
    block[100] ^= 1;
    u32 changed = 0;
    ASSERT_TRUE(ring.SlotFor(block.data(), 128, changed));
    EXPECT_EQ(changed, first + 256);
    EXPECT_EQ(ring.FrameSlots(), 2u);
    EXPECT_EQ(std::memcmp(buffer->memory.data() + changed, block.data(), 128), 0);
    ring.EndFrame();

    // A new frame forgets what was written and uses its own region.
    ASSERT_TRUE(ring.BeginFrame(1));
    u32 next = 0;
    ASSERT_TRUE(ring.SlotFor(block.data(), 128, next));
    // Frame 1 starts after the 4 slots of frame 0, at byte 1024, and the block is written again
    // although frame 0 held the same bytes.
    EXPECT_EQ(next, 4u * 256u);
    EXPECT_FALSE(ring.SlotFor(block.data(), 257, next)) << "larger than the block size";
    ring.EndFrame();
}

TEST(ViewUniformRing, ARingTooSmallServesWhatFitsWarnsOnceAndGrowsNextFrame)
{
    RecordingDevice device;
    ::foundation::testing::LogCapture log;
    GpuRetireQueue queue;
    queue.Initialize(&device, 2);
    // Starts with a single slot per frame so that the second distinct block already overflows.
    ViewUniformRing ring(device, 2, 64, 1, u8"Render");
    ring.SetRetireQueue(&queue);
    ASSERT_TRUE(ring.BeginFrame(0));
    EXPECT_EQ(ring.SlotsPerFrame(), 1u);
    u8 blocks[3][64] = {};
    // The first byte makes the three blocks distinct; equal blocks would share the one slot and
    // nothing would overflow.
    for (int i = 0; i < 3; ++i)
        blocks[i][0] = u8(i + 1);
    u32 offset = 0;
    EXPECT_TRUE(ring.SlotFor(blocks[0], 64, offset));
    EXPECT_FALSE(ring.SlotFor(blocks[1], 64, offset));
    EXPECT_FALSE(ring.SlotFor(blocks[2], 64, offset));
    ring.EndFrame();
    // The grow warning names the second distinct block; the ring under it
    // reports its own refusal once as well.
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render"),
              (Lines{"Render: 2 views this frame, ring holds 1, growing next frame",
                     "Render: ring full (1 slots per frame), dropped a request for 1"}));

    u32 const generation = ring.Generation();
    ASSERT_TRUE(ring.BeginFrame(1));
    // Refused blocks count towards the demand too: one served and two refused make 3 slots for the
    // next frame. The buffer is replaced in BeginFrame, before any offset of the new frame is
    // given out.
    EXPECT_EQ(ring.SlotsPerFrame(), 3u);
    EXPECT_EQ(ring.Generation(), generation + 1);
    EXPECT_EQ(queue.PendingCount(), 1u);
    for (auto const& block : blocks)
        EXPECT_TRUE(ring.SlotFor(block, 64, offset));
    ring.EndFrame();

    // Four blocks now grow it again, without another warning.
    ASSERT_TRUE(ring.BeginFrame(2));
    u8 fourth[64] = {9};
    for (auto const& block : blocks)
        ring.SlotFor(block, 64, offset);
    EXPECT_FALSE(ring.SlotFor(fourth, 64, offset));
    ring.EndFrame();
    ASSERT_TRUE(ring.BeginFrame(3));
    EXPECT_EQ(ring.SlotsPerFrame(), 4u);
    ring.EndFrame();
    EXPECT_EQ(log.Messages(core::LogLevel::Warning, "Render").size(), 2u);
    queue.Flush();
}

} // namespace
} // namespace foundation::render
