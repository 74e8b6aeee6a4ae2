/*
 * Runs a real Profiler through short frames and checks what LiveProfileSource lets a reader see of
 * it: which frame numbers are still held, when GPU passes belong to a frame, and when an interned
 * name becomes readable. Frames are numbered from 0 in the order they run once the profiler is
 * armed.
 */
#include "Foundation/Core/Threading/Thread.h"
#include "Foundation/Profiler/ProfileSource.h"

#include <gtest/gtest.h>
#include <thread>

namespace foundation::profiler
{
namespace
{

class ProfileSourceTest : public ::testing::Test
{
protected:
    void RunFrames(u32 count)
    {
        for (u32 i = 0; i < count; ++i)
        {
            profiler.BeginFrame();
            profiler.EndFrame();
        }
    }

    // Declared before the source, which is built from it and is therefore destroyed first.
    Profiler profiler{core::DefaultAllocator()};
    LiveProfileSource source{profiler};
};

TEST_F(ProfileSourceTest, ANeverArmedProfilerHasNothingToRead)
{
    RunFrames(5);
    EXPECT_FALSE(source.HasFrames());
    for (u64 number = 0; number < 6; ++number)
        EXPECT_EQ(source.Frame(number), nullptr) << number;
}

TEST_F(ProfileSourceTest, AFullHistoryKeepsTheNewestSlotsOnly)
{
    profiler.Arm();
    RunFrames(400);
    ASSERT_TRUE(source.HasFrames());
    // Frames 0 to 399 ran and 100 is the oldest left, so the default history holds 300 frames.
    EXPECT_EQ(source.OldestFrame(), 100u);
    EXPECT_EQ(source.NewestFrame(), 399u);
    EXPECT_EQ(source.Frame(99), nullptr);
    ASSERT_NE(source.Frame(100), nullptr);
    EXPECT_EQ(source.Frame(100)->number, 100u);
    EXPECT_GT(source.TickFrequency(), 0u);
    profiler.Disarm();
}

TEST_F(ProfileSourceTest, GpuPassesMarkTheirFrameUntilItsSlotIsReused)
{
    // With two slots, frames 0 and 2 share one, so a stale GPU flag or pass list would show in
    // frame 2.
    profiler.SetHistoryLength(2);
    profiler.Arm();
    RunFrames(1);
    GpuPassEvent pass;
    pass.nameId = profiler.InternName(u8"Forward");
    profiler.SubmitGpuPasses(0, {&pass, 1});
    ASSERT_NE(source.Frame(0), nullptr);
    EXPECT_TRUE(source.Frame(0)->hasGpu);
    EXPECT_EQ(source.Frame(0)->gpuPasses.Size(), 1u);

    RunFrames(2);
    // Frame 2 took frame 0's slot.
    ASSERT_NE(source.Frame(2), nullptr);
    EXPECT_FALSE(source.Frame(2)->hasGpu);
    EXPECT_TRUE(source.Frame(2)->gpuPasses.IsEmpty());
    profiler.Disarm();
}

TEST_F(ProfileSourceTest, ANameInternedOffTheFrameThreadReadsEmptyUntilTheNextFrame)
{
    profiler.Arm();
    RunFrames(1);
    u32 id = 0;
    std::thread other([&] { id = profiler.InternName(u8"Worker.Job"); });
    // The join makes the write to id visible here, and it proves the name was interned before the
    // first lookup.
    other.join();
    EXPECT_TRUE(source.NameOf(id).IsEmpty());
    RunFrames(1);
    EXPECT_EQ(source.NameOf(id), core::BasicStringView<char8_t>(u8"Worker.Job"));
    profiler.Disarm();
}

} // namespace
} // namespace foundation::profiler
