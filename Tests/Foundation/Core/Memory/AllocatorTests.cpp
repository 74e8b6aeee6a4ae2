/*
 * Exercises the allocation layer from the bottom up: the system allocator's rounding, alignment
 * and huge-page requests, then the New, Delete, Construct and Destruct helpers, then UniquePtr.
 * The system tests inspect real blocks through malloc_usable_size and, on Linux, the kernel's list
 * of mappings. The helper and pointer tests mostly run on a CountingAllocator, whose record of
 * sizes, frees and live blocks is checked together with a destruction counter kept by the test. An
 * object must be destroyed once and its block returned to the allocator it came from.
 */
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <string>
#include <thread>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// Null counts as aligned, since 0 leaves no remainder; callers that need a block check for null
// themselves. The alignment must not be 0.
bool IsAligned(void const* pointer, usize alignment)
{
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

// Reports its destruction through a counter owned by the test, which has to outlive the object.
struct Tracked
{
    explicit Tracked(int& destructions, int value = 0) : destructions(&destructions), value(value) {}
    ~Tracked() { ++*destructions; }

    int* destructions;
    int value;
};

TEST(SystemAllocator, ZeroSizeGivesNull)
{
    EXPECT_EQ(DefaultAllocator().Allocate(0, 8), nullptr);
}

TEST(SystemAllocator, RaisesAlignmentToEightAndRoundsSizeUp)
{
    struct Case
    {
        usize size;
        usize alignment;
        usize expectedAlignment;
        usize minimumUsable;
    };
    // Sizes go up to a multiple of the raised alignment: 100 at 64 becomes 128, 33 at 32 becomes
    // 64, and 5 at 4 becomes 8.
    Case const cases[] = {{1, 1, 8, 8}, {5, 4, 8, 8}, {100, 64, 64, 128}, {33, 32, 32, 64}, {16, 16, 16, 16}};
    for (Case const& c : cases)
    {
        void* block = DefaultAllocator().Allocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr) << c.size << "/" << c.alignment;
        EXPECT_TRUE(IsAligned(block, c.expectedAlignment)) << c.size << "/" << c.alignment;
        EXPECT_GE(malloc_usable_size(block), c.minimumUsable) << c.size << "/" << c.alignment;
        // Writes the whole rounded size and not just the requested bytes, because callers may use
        // that room.
        std::memset(block, 0xAB, c.minimumUsable);
        DefaultAllocator().Free(block);
    }
}

TEST(SystemAllocator, LargeBlocksStartOnAHugePageAndHoldTheirWholeSize)
{
    constexpr usize kMiB = usize(1) << 20;
    struct Case
    {
        usize size;
        usize alignment;
        usize expectedAlignment;
    };
    // A smaller alignment is raised to 2 MiB, while a larger one is kept. Sizes such as 8 MiB + 1
    // must still hold their last byte, which the write below touches.
    Case const cases[] = {{8 * kMiB, 8, 2 * kMiB},
                          {8 * kMiB + 1, 64, 2 * kMiB},
                          {10 * kMiB + 3, 4096, 2 * kMiB},
                          {5 * kMiB, 4 * kMiB, 4 * kMiB},
                          {4 * kMiB, 256 * kMiB, 256 * kMiB}};
    for (Case const& c : cases)
    {
        void* block = DefaultAllocator().Allocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr) << c.size << "/" << c.alignment;
        EXPECT_TRUE(IsAligned(block, c.expectedAlignment)) << c.size << "/" << c.alignment;
        EXPECT_GE(malloc_usable_size(block), c.size) << c.size << "/" << c.alignment;
        std::memset(block, 0xCD, c.size);
        DefaultAllocator().Free(block);
    }
}

#if defined(__linux__)
// Whether the mapping that holds `address` was asked for huge pages.
bool AskedForHugePages(void const* address)
{
    // In smaps each mapping starts with a line of the form start-end in hex, followed by its
    // fields, among them VmFlags.
    std::ifstream smaps("/proc/self/smaps");
    auto const at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);)
    {
        unsigned long long start = 0;
        unsigned long long end = 0;
        // A line that parses as two hex numbers opens a new mapping and decides anew whether the
        // address is inside; the end is exclusive. The space appended below lets the hg flag match
        // even as the last word on its line.
        if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2)
            inside = start <= at && at < end;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return (line + " ").find(" hg ") != std::string::npos;
    }
    // Reached when no mapping holds the address or its flags are not listed.
    return false;
}

TEST(SystemAllocator, LargeBlocksAskForHugePagesOnlyWhereTheyFillThem)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    // malloc maps blocks above 32 MiB apart, so no earlier block marked them.
    constexpr usize kMiB = usize(1) << 20;
    struct Case
    {
        usize size;
        usize alignment;
        bool lastByteHuge;
    };
    // The last byte is marked only if the rounded size fills whole 2 MiB pages. 40 MiB fills 20 of
    // them, 41 MiB leaves half a page over, and 39 MiB at 8 MiB alignment is rounded up to 40 MiB.
    Case const cases[] = {{40 * kMiB, 8, true},
                          {40 * kMiB + 16, 16, false},
                          {41 * kMiB, 4096, false},
                          {39 * kMiB, 8 * kMiB, true}};
    for (Case const& c : cases)
    {
        auto* const block = static_cast<unsigned char*>(DefaultAllocator().Allocate(c.size, c.alignment));
        ASSERT_NE(block, nullptr) << c.size << "/" << c.alignment;
        EXPECT_TRUE(AskedForHugePages(block)) << c.size << "/" << c.alignment;
        EXPECT_EQ(AskedForHugePages(block + c.size - 1), c.lastByteHuge) << c.size << "/" << c.alignment;
        DefaultAllocator().Free(block);
    }
}

// Below 8 MiB a block stays on small pages, whatever its alignment; from
// 8 MiB on it asks for them from its start.
TEST(SystemAllocator, OnlyBlocksFromEightMiBAskForHugePages)
{
    if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    // Each block gets a mapping of its own: a range that an earlier block
    // marked and gave back to the heap cannot show through.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    constexpr usize kMiB = usize(1) << 20;
    struct Case
    {
        usize size;
        usize alignment;
        bool huge;
    };
    // The cases close in on the limit from both sides: 8 MiB - 16 stays on small pages and 8 MiB
    // exactly does not. The smallest block, 4 MiB, is well above the 1 MiB mmap threshold set
    // above, which applies to the whole process.
    Case const cases[] = {{4 * kMiB, 8, false},           {4 * kMiB, 2 * kMiB, false},
                          {6 * kMiB + 5, 64, false},       {8 * kMiB - 4096, 4096, false},
                          {8 * kMiB - 16, 16, false},      {8 * kMiB, 8, true},
                          {8 * kMiB + 4096, 4096, true},   {12 * kMiB, 4 * kMiB, true}};
    for (Case const& c : cases)
    {
        auto* const block = static_cast<unsigned char*>(DefaultAllocator().Allocate(c.size, c.alignment));
        ASSERT_NE(block, nullptr) << c.size << "/" << c.alignment;
        std::memset(block, 0x5A, c.size);
        EXPECT_EQ(AskedForHugePages(block), c.huge) << c.size << "/" << c.alignment;
        DefaultAllocator().Free(block);
    }
}
#endif

TEST(SystemAllocator, SizeThatWrapsWhenRoundedGivesNull)
{
    // This size is 2^64 - 4, and rounding it up to a multiple of 8 wraps to 0. Without a check the
    // caller would get a tiny block for a huge request.
    EXPECT_EQ(DefaultAllocator().Allocate(static_cast<usize>(-1) - 3, 8), nullptr);
}

TEST(TaggedAllocator, SizeThatWrapsWithTheHeaderGivesNull)
{
    CountingAllocator inner;
    TaggedAllocator allocator(inner, 0);
    // The size is 2^64 - 9, so adding the 16-byte header wraps to 7. The sum has to be checked
    // before the inner allocator is called, which is why its counters must stay at 0.
    EXPECT_EQ(allocator.Allocate(static_cast<usize>(-1) - 8, 8), nullptr);
    EXPECT_EQ(inner.allocations, 0);
    EXPECT_EQ(inner.lastSize, 0u);
}

TEST(SystemAllocator, RefusesAlignmentThatIsNotAPowerOfTwo)
{
    // When the handler lets the call go on, small alignments are raised to 8
    // as usual; one that stays invalid gives no block at all.
    struct Case
    {
        usize alignment;
        bool givesBlock;
    };
    // 0 and 3 lie below 8 and are replaced by it, so they still give a block; 12 and 48 are kept
    // as they are and refused. All four raise the assertion once.
    Case const cases[] = {{0, true}, {3, true}, {12, false}, {48, false}};
    for (Case const& c : cases)
    {
        // A new capture for each case keeps the count at 1 and lets the call continue after the
        // assertion.
        ScopedAssertCapture capture;
        void* block = DefaultAllocator().Allocate(24, c.alignment);
        EXPECT_EQ(capture.Count(), 1) << c.alignment;
        EXPECT_EQ(capture.Last().expression, "IsPowerOfTwo(alignment)");
        EXPECT_EQ(capture.Last().function, "Allocate");
        EXPECT_EQ(block != nullptr, c.givesBlock) << c.alignment;
        // Passes for the refused cases too, because their null block counts as aligned.
        EXPECT_TRUE(IsAligned(block, 8));
        DefaultAllocator().Free(block);
    }
}

TEST(SystemAllocator, FreeOfNullDoesNothing)
{
    ScopedAssertCapture capture;
    DefaultAllocator().Free(nullptr);
    EXPECT_EQ(capture.Count(), 0);
}

TEST(AllocatorHelpers, NewConstructsInPlaceAndDeleteDestroysAndFrees)
{
    CountingAllocator allocator;
    int destructions = 0;
    Tracked* object = allocator.New<Tracked>(destructions, 42);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->value, 42);
    EXPECT_EQ(allocator.lastSize, sizeof(Tracked));
    EXPECT_EQ(allocator.lastAlignment, alignof(Tracked));

    allocator.Delete(object);
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(allocator.live, 0);
}

// The counter is static because no object exists to ask when construction is skipped. Each test
// using it has to reset it first.
struct CountsConstructions
{
    CountsConstructions() { ++constructions; }
    static inline int constructions = 0;
};

TEST(AllocatorHelpers, NewReturnsNullWithoutConstructingWhenAllocationFails)
{
    CountingAllocator allocator;
    // Makes the next allocation fail, so New has to test the pointer before it runs the
    // constructor.
    allocator.failNext = true;
    CountsConstructions::constructions = 0;
    EXPECT_EQ(allocator.New<CountsConstructions>(), nullptr);
    EXPECT_EQ(CountsConstructions::constructions, 0);
}

TEST(AllocatorHelpers, DeleteOfNullDoesNothing)
{
    CountingAllocator allocator;
    // The cast gives Delete a type to work with, which a bare nullptr would not.
    allocator.Delete(static_cast<Tracked*>(nullptr));
    EXPECT_EQ(allocator.frees, 0);
}

struct FirstBase
{
    virtual ~FirstBase() = default;
    u64 first = 1;
};
// Both bases carry data and a virtual table, so this one sits at a non-zero offset inside
// BothBases. The virtual destructor is what lets a delete through the base reach the derived one.
struct SecondBase
{
    virtual ~SecondBase() = default;
    u64 second = 2;
};
struct BothBases : FirstBase, SecondBase
{
    explicit BothBases(int& destructions) : destructions(&destructions) {}
    ~BothBases() override { ++*destructions; }
    int* destructions;
};

TEST(AllocatorHelpers, DeleteThroughSecondBaseFreesTheWholeBlock)
{
    CountingAllocator allocator;
    int destructions = 0;
    BothBases* object = allocator.New<BothBases>(destructions);
    SecondBase* asSecond = object;
    // Compared as void*, since comparing the typed pointers would convert one to the other and
    // hide the offset.
    ASSERT_NE(static_cast<void*>(asSecond), static_cast<void*>(object));

    allocator.Delete(asSecond);
    EXPECT_EQ(destructions, 1);
    // The allocator must get back the address it handed out. Passing on asSecond unchanged would
    // free an address in the middle of the block.
    EXPECT_EQ(allocator.lastFreed, static_cast<void*>(object));
}

TEST(AllocatorHelpers, ConstructAndDestructLeaveMemoryAlone)
{
    // A plain byte array has alignment 1, so alignas is needed before a Tracked may live in it.
    // The storage is on the stack, so Destruct may run the destructor but must not free anything.
    alignas(Tracked) unsigned char storage[sizeof(Tracked)];
    int destructions = 0;
    Tracked* object = Construct<Tracked>(storage, destructions, 7);
    EXPECT_EQ(static_cast<void*>(object), static_cast<void*>(storage));
    EXPECT_EQ(object->value, 7);
    Destruct(object);
    EXPECT_EQ(destructions, 1);
}

TEST(UniquePtr, MakeUniqueOwnsObjectWithItsAllocatorAndResetDestroysOnce)
{
    CountingAllocator allocator;
    int destructions = 0;
    UniquePtr<Tracked> owner = MakeUnique<Tracked>(allocator, destructions, 3);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->value, 3);
    EXPECT_EQ(owner.Allocator(), &allocator);

    owner.Reset();
    EXPECT_FALSE(owner);
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(allocator.live, 0);
    // The first Reset cleared the pointer, so the second finds nothing to destroy.
    owner.Reset();
    EXPECT_EQ(destructions, 1);
}

TEST(UniquePtr, MakeUniqueGivesNullWhenAllocationFails)
{
    CountingAllocator allocator;
    allocator.failNext = true;
    int destructions = 0;
    UniquePtr<Tracked> owner = MakeUnique<Tracked>(allocator, destructions);
    EXPECT_FALSE(owner);
    // The allocator is kept even though there is no object.
    EXPECT_EQ(owner.Allocator(), &allocator);
}

TEST(UniquePtr, NullAllocatorMeansNotOwned)
{
    int destructions = 0;
    Tracked object(destructions);
    {
        // Without an allocator the pointer only refers to the object on the stack. Reset covers
        // one way of letting go, and the destructor of again, at the end of the scope, covers the
        // other.
        UniquePtr<Tracked> view(&object, nullptr);
        view.Reset();
        EXPECT_EQ(view.Get(), nullptr);
        UniquePtr<Tracked> again(&object, nullptr);
    }
    EXPECT_EQ(destructions, 0);
}

TEST(UniquePtr, MoveAssignmentFreesThePreviousObjectWithItsOwnAllocator)
{
    // Two allocators make a mix-up visible: freeing the old object through the new allocator would
    // leave first.live at 1.
    CountingAllocator first;
    CountingAllocator second;
    int firstDestructions = 0;
    int secondDestructions = 0;
    UniquePtr<Tracked> target = MakeUnique<Tracked>(first, firstDestructions, 1);
    UniquePtr<Tracked> source = MakeUnique<Tracked>(second, secondDestructions, 2);

    target = std::move(source);
    EXPECT_EQ(source.Get(), nullptr);
    EXPECT_EQ(firstDestructions, 1);
    EXPECT_EQ(first.live, 0);
    EXPECT_EQ(target->value, 2);
    EXPECT_EQ(target.Allocator(), &second);

    target.Reset();
    EXPECT_EQ(secondDestructions, 1);
    EXPECT_EQ(second.live, 0);
}

TEST(UniquePtr, SelfMoveAssignmentKeepsTheObject)
{
    CountingAllocator allocator;
    int destructions = 0;
    UniquePtr<Tracked> owner = MakeUnique<Tracked>(allocator, destructions, 9);
    UniquePtr<Tracked>& alias = owner;
    // Source and target are the same object here. An assignment that released the old object
    // before taking the new one would destroy the value it is about to keep.
    owner = std::move(alias);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->value, 9);
    EXPECT_EQ(destructions, 0);
}

TEST(UniquePtr, ConvertsToABaseAndDestroysTheDerivedObject)
{
    CountingAllocator allocator;
    int destructions = 0;
    // The conversion moves the pointer to the SecondBase part, so Reset has to run the derived
    // destructor and still free from the start of the block.
    UniquePtr<SecondBase> base = MakeUnique<BothBases>(allocator, destructions);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->second, 2u);
    base.Reset();
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(allocator.live, 0);
}

} // namespace
} // namespace foundation::core
