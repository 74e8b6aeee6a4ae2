/*
 * Checks the parts of the device layer that can be tested without a real back end: adapter info
 * defaults, the counter block, texture view ids and log routing. The counter tests feed a
 * DeviceCounterBlock directly and read it back through Snapshot(), and two tests run four threads
 * at once to show that counts and ids survive contention. The log tests install a sink that stores
 * messages in a Collector, whose answer decides whether the console writes them too.
 */
#include "Foundation/Rhi/Device.h"
#include "Foundation/Rhi/Log.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace foundation::rhi
{
namespace
{

// Its GetInfo leaves the argument untouched, so whatever Info() returns here comes from the
// defaults and not from an adapter.
class SilentAdapter final : public Adapter
{
public:
    void GetInfo(AdapterInfo&) override {}
    ErrorCode CreateDevice(DeviceDesc const&, Device*& out) override
    {
        out = nullptr;
        return ErrorCode::NotSupported;
    }
};

TEST(RhiAdapter, InfoOfAnAdapterThatFillsNothingHoldsTheDefaults)
{
    SilentAdapter adapter;
    AdapterInfo const info = adapter.Info();
    EXPECT_EQ(info.type, AdapterType::Unknown);
    EXPECT_TRUE(info.name.IsEmpty());
    EXPECT_EQ(info.features.maxBindGroups, 4u);
    EXPECT_EQ(info.features.maxPushConstantSize, 128u);
    EXPECT_EQ(info.features.maxBufferSize, 268435456u);
    EXPECT_EQ(info.features.maxComputeWorkgroupSizeZ, 64u);
    EXPECT_FALSE(info.features.meshShader);
}

TEST(RhiCounters, MadeAndFreedResourcesReturnToZero)
{
    DeviceCounterBlock block;
    block.BufferMade(100);
    EXPECT_EQ(block.Snapshot().bufferBytes, 100u);
    EXPECT_EQ(block.Snapshot().bufferCount, 1u);
    block.BufferFreed(100);
    block.TextureMade(64, false);
    // The flag picks the byte total: false adds 64 to textureBytes, true adds 32 to
    // attachmentBytes. Both share textureCount, which becomes 2. A free has to repeat the size and
    // flag of its creation, or the wrong total shrinks.
    block.TextureMade(32, true);
    DeviceCounterSnapshot const snapshot = block.Snapshot();
    EXPECT_EQ(snapshot.bufferBytes, 0u);
    EXPECT_EQ(snapshot.bufferCount, 0u);
    EXPECT_EQ(snapshot.textureBytes, 64u);
    EXPECT_EQ(snapshot.attachmentBytes, 32u);
    EXPECT_EQ(snapshot.textureCount, 2u);
    block.TextureFreed(32, true);
    EXPECT_EQ(block.Snapshot().attachmentBytes, 0u);
    EXPECT_EQ(block.Snapshot().textureCount, 1u);
}

TEST(RhiCounters, RecordedCountsAddOnEveryExecution)
{
    DeviceCounterBlock block;
    // The order is draws, pipeline binds, bind group binds. Three runs of {5, 2, 3} add up to 15,
    // 6 and 9.
    RecordedCounts const counts{5, 2, 3};
    for (int run = 0; run < 3; ++run)
        counts.AddTo(block);
    EXPECT_EQ(block.Snapshot().draws, 15u);
    EXPECT_EQ(block.Snapshot().pipelineBinds, 6u);
    EXPECT_EQ(block.Snapshot().bindGroupBinds, 9u);
}

TEST(RhiCounters, ConcurrentRecordersLoseNoCounts)
{
    DeviceCounterBlock block;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back(
            [&block]
            {
                // Four threads times 10000 gives 40000 exactly; an unsynchronised read and write
                // back would drop some of these. The joins come before the snapshot, so no
                // increment is still pending.
                for (int i = 0; i < 10000; ++i)
                    block.Draws(1);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(block.Snapshot().draws, 40000u);
}

TEST(RhiTextureViewIds, NeverRepeatAcrossThreads)
{
    // Other tests may have made views already; ids still only grow from 1.
    u64 const first = NextTextureViewUniqueId();
    EXPECT_GE(first, 1u);
    // One list per thread, sized before the threads start, so the pushes need no lock and the
    // outer vector never moves.
    std::vector<std::vector<u64>> seen(4);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread)
        threads.emplace_back(
            [&seen, thread]
            {
                for (int i = 0; i < 2000; ++i)
                    seen[thread].push_back(NextTextureViewUniqueId());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<u64> all;
    for (auto const& ids : seen)
        all.insert(all.end(), ids.begin(), ids.end());
    // Sorting puts equal ids side by side, which is the only place adjacent_find looks.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_GT(all.front(), first);
}

struct CollectedLine
{
    bool isError;
    std::string text;
};

struct Collector
{
    std::vector<CollectedLine> lines;
    bool take = true;

    // Static so that it fits a plain function pointer; the collector travels through context. The
    // text is copied into a std::string, so it outlives the call.
    static bool Sink(void* context, bool isError, char const* message)
    {
        Collector* self = static_cast<Collector*>(context);
        self->lines.push_back({isError, message});
        return self->take;
    }
};

// The sink outlives a test body, but the Collector it points to is a local there. Clearing it
// keeps later log calls away from a destroyed object.
class RhiLog : public ::testing::Test
{
protected:
    void TearDown() override { SetLogSink(nullptr, nullptr); }
};

TEST_F(RhiLog, WithoutASinkErrorsGoToStandardErrorWithALineEnd)
{
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    LogErrorf("x %d", 5);
    std::string const out = ::testing::internal::GetCapturedStdout();
    std::string const err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "x 5\n");
    EXPECT_EQ(out, "");
    EXPECT_FALSE(DispatchToLogSink(true, "nobody"));
}

TEST_F(RhiLog, InfoAndWarningsGoToStandardOutput)
{
    ::testing::internal::CaptureStdout();
    LogInfof("[RHI] %s", "info");
    LogWarningf("[RHI] %u", 7u);
    // A null message must be accepted, and it adds nothing to standard output.
    LogError(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[RHI] info\n[RHI] 7\n");
}

TEST_F(RhiLog, ASinkThatTakesTheMessageKeepsTheConsoleQuiet)
{
    Collector collector;
    SetLogSink(&Collector::Sink, &collector);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    LogErrorf("[Vulkan] failed %d", 3);
    LogInfof("[RHI] fine");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(collector.lines.size(), 2u);
    EXPECT_TRUE(collector.lines[0].isError);
    EXPECT_EQ(collector.lines[0].text, "[Vulkan] failed 3");
    EXPECT_FALSE(collector.lines[1].isError);
}

TEST_F(RhiLog, ASinkThatDeclinesLetsTheConsoleWrite)
{
    Collector collector;
    collector.take = false;
    SetLogSink(&Collector::Sink, &collector);
    ::testing::internal::CaptureStdout();
    LogWarningf("[webgpu] %s", "slow");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[webgpu] slow\n");
    // Declining does not hide the message from the sink: it was recorded first, then written to
    // the console.
    EXPECT_EQ(collector.lines.size(), 1u);
}

TEST_F(RhiLog, LongMessagesAreCutTo1023Bytes)
{
    Collector collector;
    SetLogSink(&Collector::Sink, &collector);
    std::string const longText(5000, 'a');
    LogInfof("%s", longText.c_str());
    ASSERT_EQ(collector.lines.size(), 1u);
    EXPECT_EQ(collector.lines[0].text.size(), 1023u);
}

} // namespace
} // namespace foundation::rhi
