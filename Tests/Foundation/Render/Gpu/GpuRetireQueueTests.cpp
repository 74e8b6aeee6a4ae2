/*
 * Checks that the retire queue keeps GPU objects alive for a fixed number of ticks after they are
 * handed over and then destroys them. Initialize sets the device and the latency, Retire takes
 * ownership, and each Tick brings the pending entries closer to their end. Flush empties the queue
 * without waiting. A recording device logs the destruction calls, so both their moment and their
 * order can be compared.
 */
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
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

rhi::Buffer* MakeBuffer(RecordingDevice& device, char8_t const* label)
{
    // The caller owns the buffer until it passes it to Retire; the label is what later identifies
    // it in the log.
    rhi::BufferDesc desc;
    desc.size = 16;
    desc.label = label;
    rhi::Buffer* buffer = nullptr;
    device.CreateBuffer(desc, buffer);
    return buffer;
}

TEST(GpuRetireQueue, LatencyIsFramesInFlightPlusOneAndAtLeastTwo)
{
    struct Row
    {
        int framesInFlight;
        int latency;
    };
    // The latency is the larger of 2 and the frames in flight plus one: -3 and 0 are raised to 2,
    // and 3 gives 4.
    for (Row const row : {Row{-3, 2}, Row{0, 2}, Row{1, 2}, Row{2, 3}, Row{3, 4}})
    {
        GpuRetireQueue queue;
        // A null device is enough here, as nothing is retired.
        queue.Initialize(nullptr, row.framesInFlight);
        EXPECT_EQ(queue.Latency(), row.latency) << row.framesInFlight;
    }
}

TEST(GpuRetireQueue, AnEntryRetiredWithLatencyThreeDiesAtTheThirdTick)
{
    RecordingDevice device;
    GpuRetireQueue queue;
    queue.Initialize(&device, 2);
    queue.Retire(MakeBuffer(device, u8"old"));
    device.ClearLog();
    queue.Tick();
    queue.Tick();
    EXPECT_EQ(device.liveBuffers, 1) << "still in use by frames in flight";
    EXPECT_EQ(queue.PendingCount(), 1u);
    queue.Tick();
    EXPECT_EQ(device.liveBuffers, 0);
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(device.Lines("Destroy"), (Lines{"DestroyBuffer old"}));
}

TEST(GpuRetireQueue, EntriesOfOneFrameDieTogetherAndLaterOnesKeepTheirOrder)
{
    RecordingDevice device;
    GpuRetireQueue queue;
    // The latency is 2: what is retired before the first tick dies at the second, and the buffers
    // retired after the first tick die at the third.
    queue.Initialize(&device, 1);
    rhi::TextureDesc desc;
    desc.format = rhi::TextureFormat::RGBA8Unorm;
    desc.label = u8"colour";
    rhi::Texture* texture = nullptr;
    device.CreateTexture(desc, texture);
    rhi::TextureView* view = nullptr;
    device.CreateTextureView(texture, {}, view);
    // The texture is retired before its view because entries are destroyed from last to first,
    // which destroys the view while its texture still exists.
    queue.Retire(texture);
    queue.Retire(view);
    queue.Tick();
    queue.Retire(MakeBuffer(device, u8"second"));
    queue.Retire(MakeBuffer(device, u8"third"));
    EXPECT_EQ(queue.PendingCount(), 4u);
    device.ClearLog();

    queue.Tick();
    EXPECT_EQ(device.Lines("Destroy"), (Lines{"DestroyTextureView colour/", "DestroyTexture colour"}))
        << "texture and view go in the same tick, from the last entry to the first";
    EXPECT_EQ(queue.PendingCount(), 2u);
    device.ClearLog();
    queue.Tick();
    EXPECT_EQ(device.Lines("Destroy"), (Lines{"DestroyBuffer third", "DestroyBuffer second"}));
    EXPECT_EQ(device.liveTextures, 0);
    EXPECT_EQ(device.liveViews, 0);
}

TEST(GpuRetireQueue, NullIsIgnoredAndFlushDestroysEverythingAtOnce)
{
    RecordingDevice device;
    GpuRetireQueue queue;
    queue.Initialize(&device, 3);
    queue.Retire(static_cast<rhi::Buffer*>(nullptr));
    queue.Retire(static_cast<rhi::Texture*>(nullptr));
    queue.Retire(static_cast<rhi::TextureView*>(nullptr));
    queue.Retire(static_cast<rhi::BindGroup*>(nullptr));
    EXPECT_EQ(queue.PendingCount(), 0u);

    queue.Retire(MakeBuffer(device, u8"a"));
    queue.Retire(MakeBuffer(device, u8"b"));
    queue.Flush();
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(device.liveBuffers, 0);
}

TEST(GpuRetireQueue, WithoutADeviceTickWaitsAndFlushOnlyDrops)
{
    RecordingDevice device;
    GpuRetireQueue queue;
    // The queue is never initialised, so it has no device to destroy this with.
    rhi::Buffer* kept = MakeBuffer(device, u8"kept");
    queue.Retire(kept);
    for (int i = 0; i < 5; ++i)
        queue.Tick();
    EXPECT_EQ(queue.PendingCount(), 1u);
    queue.Flush();
    EXPECT_EQ(queue.PendingCount(), 0u);
    EXPECT_EQ(device.liveBuffers, 1);
    // Flush only forgot the pointer, so the buffer belongs to the test again.
    device.DestroyBuffer(kept);
}

} // namespace
} // namespace foundation::render
