/*
 * Checks the process-wide registry of memory tags and the TaggedAllocator that charges its blocks
 * to them. RegisterMemoryTag turns a name into an index, and the allocator uses that index to
 * update live, peak and total figures on each allocation and free. The registry outlives each
 * test, so tests that read the figures use a tag name of their own and compare with values taken
 * beforehand. Filling the registry cannot be undone, so that test runs in a child process.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Memory/MemoryTag.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

struct TagFigures
{
    u64 liveBytes;
    u64 peakBytes;
    u64 liveAllocations;
    u64 totalAllocations;
};

// Each counter is loaded on its own, so the four values belong together only while no other thread
// uses the tag.
TagFigures Figures(MemoryTag tag)
{
    detail::MemoryTagRegistry& registry = detail::MemoryTags();
    return {registry.liveBytes[tag].load(), registry.peakBytes[tag].load(), registry.liveAllocations[tag].load(),
            registry.totalAllocations[tag].load()};
}

TEST(MemoryTagRegistry, TagZeroIsDefault)
{
    EXPECT_STREQ(detail::MemoryTags().names[0], "Default");
    EXPECT_GE(detail::MemoryTags().count.load(), 1u);
    EXPECT_EQ(RegisterMemoryTag("Default"), 0u);
}

TEST(MemoryTagRegistry, SameNameGivesSameTagEvenFromAnotherBuffer)
{
    MemoryTag const first = RegisterMemoryTag("Tests.SameName");
    EXPECT_NE(first, 0u);
    EXPECT_EQ(RegisterMemoryTag("Tests.SameName"), first);

    // The same text at another address must find the same tag, so names are compared by content.
    // The buffer is static and stays valid for the rest of the process.
    static char copy[] = "Tests.SameName";
    EXPECT_EQ(RegisterMemoryTag(copy), first);
    // A name that only starts with a registered one must get its own tag, so the comparison has to
    // cover the whole string.
    EXPECT_NE(RegisterMemoryTag("Tests.SameNameX"), first);
}

// Fills the remaining slots, registers one name too many and prints the outcome. It ends the
// process, so it may run only inside the death test below.
void FillRegistryThenRegisterOneMore()
{
    static char names[64][24];
    detail::MemoryTagRegistry& registry = detail::MemoryTags();
    // The count starts at 1 or more because of the default tag, so at most 63 names are needed and
    // i stays inside the array.
    for (int i = 0; registry.count.load() < detail::MemoryTagRegistry::kCapacity; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "Filler%d", i);
        RegisterMemoryTag(names[i]);
    }
    // Asking again for the name in the last slot must return 63: a full registry still finds the
    // names it holds.
    MemoryTag const lastFiller = RegisterMemoryTag(registry.names[63]);

    ScopedAssertCapture capture;
    MemoryTag const overflow = RegisterMemoryTag("One too many");
    // The death test matches its pattern against stderr, so the results are passed to the parent
    // as one line of text.
    std::fprintf(stderr, "tag=%u expression=%s message=%s function=%s count=%u last=%u\n", overflow,
                 capture.Last().expression.c_str(), capture.Last().message.c_str(), capture.Last().function.c_str(),
                 registry.count.load(), lastFiller);
    std::exit(0);
}

TEST(MemoryTagRegistry, FullRegistryRaisesAndYieldsDefaultTag)
{
    // This style runs the test binary afresh for the child, so the parent's registry keeps its
    // free slots for the tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FillRegistryThenRegisterOneMore(), ::testing::ExitedWithCode(0),
                "tag=0 expression=false message=Memory tag registry full function=RegisterMemoryTag count=64 last=63");
}

TEST(TaggedAllocator, BlockRaisesLiveFiguresAndFreeBringsThemBackButNotPeakOrTotal)
{
    MemoryTag const tag = RegisterMemoryTag("Tests.Figures");
    TaggedAllocator allocator(DefaultAllocator(), tag);
    TagFigures const before = Figures(tag);

    void* block = allocator.Allocate(100, 8);
    ASSERT_NE(block, nullptr);
    TagFigures const during = Figures(tag);
    // Only the 100 requested bytes are charged; the header in front of the block is left out of
    // the figures.
    EXPECT_EQ(during.liveBytes, before.liveBytes + 100);
    EXPECT_EQ(during.liveAllocations, before.liveAllocations + 1);
    EXPECT_EQ(during.totalAllocations, before.totalAllocations + 1);
    EXPECT_GE(during.peakBytes, before.liveBytes + 100);

    allocator.Free(block);
    TagFigures const after = Figures(tag);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveAllocations, before.liveAllocations);
    EXPECT_EQ(after.totalAllocations, before.totalAllocations + 1);
    EXPECT_EQ(after.peakBytes, during.peakBytes);
}

TEST(TaggedAllocator, PeakFollowsTheHighestLiveSum)
{
    MemoryTag const tag = RegisterMemoryTag("Tests.Peak");
    TaggedAllocator allocator(DefaultAllocator(), tag);
    u64 const base = Figures(tag).liveBytes;

    // The live sum goes 300, 500, 200, 300. The peak stays at 500 because the last allocation does
    // not exceed it.
    void* a = allocator.Allocate(300, 8);
    void* b = allocator.Allocate(200, 16);
    allocator.Free(a);
    void* c = allocator.Allocate(100, 8);
    EXPECT_EQ(Figures(tag).peakBytes, base + 500);
    EXPECT_EQ(Figures(tag).liveBytes, base + 300);
    allocator.Free(b);
    allocator.Free(c);
    EXPECT_EQ(Figures(tag).peakBytes, base + 500);
}

TEST(TaggedAllocator, HeaderHoldsSizeAndInnerBlockAndGrowsWithAlignment)
{
    struct Case
    {
        usize alignment;
        usize headerRoom;
    };
    // The room in front is the alignment, but at least 16 bytes, which keeps the returned block
    // aligned. A 40-byte request therefore asks the inner allocator for 56 bytes at alignment 8
    // and 104 at alignment 64.
    Case const cases[] = {{1, 16}, {8, 16}, {16, 16}, {32, 32}, {64, 64}, {128, 128}};
    MemoryTag const tag = RegisterMemoryTag("Tests.Header");
    for (Case const& c : cases)
    {
        CountingAllocator inner;
        TaggedAllocator allocator(inner, tag);
        auto* block = static_cast<unsigned char*>(allocator.Allocate(40, c.alignment));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(inner.lastSize, 40 + c.headerRoom) << c.alignment;
        EXPECT_EQ(inner.lastAlignment, c.alignment < 8 ? 8 : c.alignment);
        EXPECT_EQ(block, static_cast<unsigned char*>(inner.lastBlock) + c.headerRoom);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (c.alignment < 8 ? 8 : c.alignment), 0u);

        u64 storedSize = 0;
        void* storedBlock = nullptr;
        // The size lies 16 bytes before the block and the inner address 8 bytes before it,
        // whatever the alignment. With a 64-byte header the first 48 bytes hold neither.
        std::memcpy(&storedSize, block - 16, sizeof(storedSize));
        std::memcpy(&storedBlock, block - 8, sizeof(storedBlock));
        EXPECT_EQ(storedSize, 40u);
        EXPECT_EQ(storedBlock, inner.lastBlock);
        // Fills exactly the requested bytes; Free must still find the header intact and return the
        // inner block's own address.
        std::memset(block, 0xCD, 40);

        allocator.Free(block);
        EXPECT_EQ(inner.lastFreed, inner.lastBlock);
        EXPECT_EQ(inner.live, 0);
    }
}

TEST(TaggedAllocator, ZeroSizeStillCountsAsOneAllocation)
{
    MemoryTag const tag = RegisterMemoryTag("Tests.Zero");
    TaggedAllocator allocator(DefaultAllocator(), tag);
    TagFigures const before = Figures(tag);
    void* block = allocator.Allocate(0, 8);
    // The system allocator gives null for size 0, but here the header makes the inner request
    // non-empty, so the caller gets a block that has to be freed.
    EXPECT_NE(block, nullptr);
    EXPECT_EQ(Figures(tag).liveAllocations, before.liveAllocations + 1);
    EXPECT_EQ(Figures(tag).liveBytes, before.liveBytes);
    allocator.Free(block);
    EXPECT_EQ(Figures(tag).liveAllocations, before.liveAllocations);
}

TEST(TaggedAllocator, InnerFailureGivesNullAndChangesNoFigure)
{
    MemoryTag const tag = RegisterMemoryTag("Tests.Failure");
    CountingAllocator inner;
    // The figures may be raised only after the inner allocator has delivered, otherwise a failed
    // request would stay counted as live.
    inner.failNext = true;
    TaggedAllocator allocator(inner, tag);
    TagFigures const before = Figures(tag);
    EXPECT_EQ(allocator.Allocate(64, 8), nullptr);
    TagFigures const after = Figures(tag);
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveAllocations, before.liveAllocations);
    EXPECT_EQ(after.totalAllocations, before.totalAllocations);
    EXPECT_EQ(after.peakBytes, before.peakBytes);
    allocator.Free(nullptr);
}

TEST(TaggedAllocator, FiguresStayExactUnderConcurrentUse)
{
    MemoryTag const tag = RegisterMemoryTag("Tests.Concurrent");
    TaggedAllocator allocator(DefaultAllocator(), tag);
    TagFigures const before = Figures(tag);
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&allocator]
            {
                // Each round holds at most 24 + 8 = 32 bytes per thread and leaves nothing behind.
                // The allocator is shared by reference, so the threads must be joined before it
                // goes out of scope.
                for (int i = 0; i < kRounds; ++i)
                {
                    void* a = allocator.Allocate(24, 8);
                    void* b = allocator.Allocate(8, 32);
                    allocator.Free(a);
                    allocator.Free(b);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    TagFigures const after = Figures(tag);
    // A lost update in any counter would show here, since allocations and frees must cancel out
    // exactly.
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveAllocations, before.liveAllocations);
    // Two blocks per round make 2 * 4 * 2000 = 16000 allocations.
    EXPECT_EQ(after.totalAllocations, before.totalAllocations + 2u * kThreads * kRounds);
    // One thread alone reaches 32 bytes, and all four at their fullest reach 128. The peak depends
    // on timing, so only these limits can be checked.
    EXPECT_GE(after.peakBytes, before.liveBytes + 32);
    EXPECT_LE(after.peakBytes, before.liveBytes + 32u * kThreads);
}

} // namespace
} // namespace foundation::core
