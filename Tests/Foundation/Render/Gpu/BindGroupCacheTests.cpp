// The passes' bind-group caches: what counts as the same inputs (a view
// re-made at a destroyed one's address does not), idle entries aged out, and
// a replaced history pair kept alive for the frames in flight.
#include "Foundation/Render/Gpu/BindGroupCache.h"
#include "Foundation/Render/Gpu/GpuRetireQueue.h"
#include "Foundation/RenderGraph/Support/RecordingDevice.h"
#include "Foundation/Rhi/Device.h"

#include <gtest/gtest.h>
#include <new>
#include <vector>

namespace foundation::render
{
namespace
{

using rendergraph::testing::RecordingDevice;

// A view made and re-made in one place, as an allocator hands a freed
// block to the next request of its size.
class ViewSlot
{
public:
    ViewSlot() { Make(); }
    ~ViewSlot() { m_view->~TextureView(); }
    ViewSlot(ViewSlot const&) = delete;
    ViewSlot& operator=(ViewSlot const&) = delete;

    rhi::TextureView* View() const noexcept { return m_view; }
    void Remake()
    {
        // The destructor is called by hand because the view lives in a member array, not in a heap
        // block. Make then builds the next view in the same bytes, so the pointer value stays
        // while the object behind it is a new one.
        m_view->~TextureView();
        Make();
    }

private:
    // Placement new returns the address of the storage, so View() gives the same pointer before
    // and after a Remake.
    void Make() { m_view = new (m_storage) rhi::TextureView(nullptr, rhi::TextureViewDesc{}); }

    // An unsigned char array has an alignment of 1 by itself; alignas is what makes these bytes a
    // legal home for a TextureView.
    alignas(rhi::TextureView) unsigned char m_storage[sizeof(rhi::TextureView)];
    rhi::TextureView* m_view = nullptr;
};

rhi::BindGroup* FakeGroup(core::usize n)
{
    // No object lies behind the pointer, so the expectations compare it by value. Group 1 is
    // address 64 and group 9 is 576. An n of 0 would give null, which Find uses to report a miss.
    return reinterpret_cast<rhi::BindGroup*>(n * 64);
}

TEST(BindGroupCache, ALookupHitsOnlyWhenTheViewsAreTheSameObjectsWithTheSameInputs)
{
    enum class Change
    {
        None,
        KeyRemade,
        InputRemade,
        Generation,
        BufferKey,
    };
    struct Case
    {
        Change change;
        bool hit;
    };
    for (Case const c : {Case{Change::None, true}, Case{Change::KeyRemade, false}, Case{Change::InputRemade, false},
                         Case{Change::Generation, false}, Case{Change::BufferKey, false}})
    {
        SCOPED_TRACE(int(c.change));
        ViewSlot key;
        ViewSlot input;
        BindGroupCache<1> cache;
        BindGroupInputs<1> inputs;
        inputs.views[0] = input.View();
        inputs.generations[0] = 7;
        cache.Insert(key.View(), FakeGroup(1), inputs);

        if (c.change == Change::KeyRemade)
            key.Remake();
        if (c.change == Change::InputRemade)
            input.Remake();
        if (c.change == Change::Generation)
            inputs.generations[0] = 8;
        if (c.change == Change::BufferKey)
            inputs.bufferKey = 1;
        // Holds the premise of the test: after InputRemade the pointer stored in the inputs still
        // equals the new view's address, so comparing pointers alone would report a hit.
        ASSERT_EQ(inputs.views[0], input.View()) << "the same address";

        // Starts as a group that was never inserted, so the hit case proves that Find resets it to
        // null instead of leaving it untouched.
        rhi::BindGroup* stale = FakeGroup(9);
        rhi::BindGroup* const found = cache.Find(key.View(), inputs, stale);
        EXPECT_EQ(found, c.hit ? FakeGroup(1) : nullptr);
        EXPECT_EQ(stale, c.hit ? nullptr : FakeGroup(1)) << "a miss hands the old group back to be retired";
        // A miss on a known key also removes the entry: the caller now holds the only reference to
        // the old group and has to retire it.
        EXPECT_EQ(cache.Size(), c.hit ? 1u : 0u);
    }
}

// The same through the building helper and a pass's own map: a history view
// re-made where the old one was gets a new group, and the old one is retired.
TEST(BindGroupCache, AViewRemadeAtTheSameAddressGetsANewGroupAndTheOldOneIsRetired)
{
    RecordingDevice device;
    GpuRetireQueue queue;
    queue.Initialize(&device, 2);
    ViewSlot key;
    ViewSlot input;
    BindGroupInputs<1> inputs;
    inputs.views[0] = input.View();

    BindGroupCache<1> cache;
    rhi::BindGroup* stale = nullptr;
    cache.Insert(key.View(), FakeGroup(1), inputs);
    key.Remake();
    EXPECT_EQ(cache.Find(key.View(), inputs, stale), nullptr);
    EXPECT_EQ(stale, FakeGroup(1));
    RetireBindGroup(device, &queue, stale);
    EXPECT_EQ(queue.PendingCount(), 1u) << "frames in flight may still bind it";
    EXPECT_EQ(device.waitIdleCalls, 0);
    queue.Flush();

    KeyedGroupMap<1> map;
    RetiredBindGroups retired;
    rhi::TextureView* views[1] = {input.View()};
    // The last argument is the current frame; the 5 before it must be the same in Insert and Find
    // for a hit.
    map.Insert(key.View(), FakeGroup(2), views, 5, 0);
    EXPECT_EQ(map.Find(key.View(), views, 5, 0, retired), FakeGroup(2));
    input.Remake();
    // Unlike BindGroupCache::Find, which drops the entry on a miss, the map moves group 2 into the
    // retired list and keeps the entry, which the next Insert fills with group 3.
    EXPECT_EQ(map.Find(key.View(), views, 5, 1, retired), nullptr);
    EXPECT_EQ(retired.Size(), 1u);
    EXPECT_EQ(map.Size(), 1u) << "the entry waits for its new group";
    map.Insert(key.View(), FakeGroup(3), views, 5, 1);
    EXPECT_EQ(map.Find(key.View(), views, 5, 2, retired), FakeGroup(3));
}

TEST(BindGroupCache, EntriesNotHitForLongerThanTheIdleFramesAreRetired)
{
    ViewSlot a;
    ViewSlot b;
    BindGroupInputs<1> inputs;
    BindGroupCache<1> cache;
    cache.SetFrame(10);
    cache.Insert(a.View(), FakeGroup(1), inputs);
    cache.Insert(b.View(), FakeGroup(2), inputs);
    rhi::BindGroup* stale = nullptr;
    cache.SetFrame(14);
    // A hit stamps the entry with the current frame: b now counts as used at frame 14, while a
    // stays at 10.
    EXPECT_EQ(cache.Find(b.View(), inputs, stale), FakeGroup(2));

    std::vector<rhi::BindGroup*> gone;
    auto const retire = [&gone](rhi::BindGroup* group) { gone.push_back(group); };
    // An entry goes when the frame minus its last use is greater than the limit. For a that is 14
    // - 10 = 4 here, which stays, and 15 - 10 = 5 below, which goes.
    cache.EvictIdle(4, retire);
    EXPECT_TRUE(gone.empty()) << "four frames idle is not yet longer than four";
    cache.SetFrame(15);
    cache.EvictIdle(4, retire);
    EXPECT_EQ(gone, std::vector<rhi::BindGroup*>{FakeGroup(1)});
    EXPECT_EQ(cache.Size(), 1u);
    cache.SetFrame(18);
    cache.EvictIdle(4, retire);
    EXPECT_EQ(gone.size(), 1u) << "the hit at frame 14 keeps it four frames more";
    // For b, 18 - 14 = 4 was still within the limit; 19 - 14 = 5 is not.
    cache.SetFrame(19);
    cache.EvictIdle(4, retire);
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(cache.Size(), 0u);

    // With no input views the map takes null for the view array. It is given the frame in each
    // call instead of through SetFrame.
    KeyedGroupMap<0> map;
    RetiredBindGroups retired;
    map.Insert(a.View(), FakeGroup(3), nullptr, 0, 10);
    // The same strict limit with other numbers: 74 - 10 = 64 stays, 75 - 10 = 65 goes.
    map.EvictIdle(74, 64, retired);
    EXPECT_EQ(map.Size(), 1u);
    map.EvictIdle(75, 64, retired);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(retired.Size(), 1u);
}

TEST(BindGroupCache, AResizedHistoryPairOutlivesTheFramesInFlight)
{
    struct Case
    {
        bool queue;
        int waits;
        int liveAfterResize;
    };
    // With a queue the old pair stays alive beside the new one, 2 + 2 = 4 textures, and nothing
    // waits. Without one the device is waited on once and the old pair is destroyed at once,
    // leaving 2.
    for (Case const c : {Case{true, 0, 4}, Case{false, 1, 2}})
    {
        SCOPED_TRACE(c.queue ? "retire queue" : "no queue");
        RecordingDevice device;
        GpuRetireQueue queue;
        queue.Initialize(&device, 2);
        GpuRetireQueue* const retire = c.queue ? &queue : nullptr;
        ViewHistory history;
        ASSERT_TRUE(EnsureHistory(device, history, 8, 8, u8"test.history", retire));
        EXPECT_EQ(device.liveTextures, 2);
        ASSERT_TRUE(EnsureHistory(device, history, 8, 8, u8"test.history", retire));
        EXPECT_EQ(device.texturesMade, 2) << "the same size keeps the pair";

        history.valid = true;
        ASSERT_TRUE(EnsureHistory(device, history, 16, 8, u8"test.history", retire));
        // The new textures hold no earlier frame, so a resize must clear the flag or the next pass
        // would blend with undefined contents.
        EXPECT_FALSE(history.valid);
        EXPECT_EQ(history.width, 16u);
        EXPECT_EQ(device.waitIdleCalls, c.waits);
        EXPECT_EQ(device.liveTextures, c.liveAfterResize);
        EXPECT_EQ(queue.PendingCount(), c.queue ? 4u : 0u) << "two textures and their views";
        // Two frames in flight give a latency of three ticks, after which the old pair is gone. In
        // the case without a queue the ticks find nothing pending.
        for (int tick = 0; tick < queue.Latency(); ++tick)
            queue.Tick();
        EXPECT_EQ(device.liveTextures, 2);
        EXPECT_EQ(device.liveViews, 2);
        // Takes no queue: both textures and both views are destroyed within the call.
        DestroyHistory(device, history);
        EXPECT_EQ(device.liveTextures, 0);
        EXPECT_EQ(device.liveViews, 0);
    }
}

} // namespace
} // namespace foundation::render
