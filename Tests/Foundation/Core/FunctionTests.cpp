/*
 * Exercises Function with callables of known size and reads the effects from counters instead of
 * from its internals. SizedCallable counts moves and destructions in a Counts object that lives
 * outside it, and CountingAllocator shows whether a callable went to the heap and came back. Most
 * tests follow one path: build a Function, move or reset it, then compare the counters with the
 * state of source and target. Where an empty call or a failed allocation is expected, a
 * ScopedAssertCapture must already be alive, since the report otherwise ends the process.
 */
#include "Foundation/Core/Function.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <csignal>
#include <gtest/gtest.h>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// A callable of exactly `Size` bytes that reports its moves and destructions.
template <usize Size>
struct SizedCallable
{
    // Kept outside the callable because the callable itself is moved and destroyed; a Counts
    // object has to outlive every Function that holds a callable pointing to it.
    struct Counts
    {
        int moves = 0;
        int destructions = 0;
    };

    explicit SizedCallable(Counts& counts) : counts(&counts) {}
    // The source keeps its pointer, so its own destructor is counted too: one relocation shows up
    // as one move plus one destruction. Declaring this constructor also removes the implicit copy,
    // which makes the type move-only.
    SizedCallable(SizedCallable&& other) noexcept : counts(other.counts) { ++counts->moves; }
    ~SizedCallable() { ++counts->destructions; }

    // The result names the size that ran: with Size 24, an argument of 1 gives 25.
    int operator()(int x) const { return x + static_cast<int>(Size); }

    Counts* counts;
    // Fills the object up to Size; with 8-byte pointers, Size 24 leaves 16 bytes here. Size must
    // be larger than a pointer, as an array cannot have zero elements.
    unsigned char padding[Size - sizeof(Counts*)] = {};
};

using Fits = SizedCallable<24>;
using TooBig = SizedCallable<32>;
// The tests below rest on these exact sizes, on either side of the inline limit, so a platform
// with another layout stops at compile time.
static_assert(sizeof(Fits) == 24);
static_assert(sizeof(TooBig) == 32);

TEST(Function, LambdaCapturingThreePointersIsStoredInline)
{
    CountingAllocator allocator;
    int a = 1, b = 2, c = 3;
    int* pa = &a;
    int* pb = &b;
    int* pc = &c;
    Function<int()> sum([pa, pb, pc] { return *pa + *pb + *pc; }, allocator);
    EXPECT_TRUE(sum.IsInline());
    EXPECT_EQ(allocator.allocations, 0);
    EXPECT_EQ(sum(), 6);
}

TEST(Function, TwentyFourBytesStayInlineAndMoreGoToTheGivenAllocator)
{
    CountingAllocator allocator;
    Fits::Counts fitsCounts;
    TooBig::Counts bigCounts;
    {
        Function<int(int)> small(Fits(fitsCounts), allocator);
        EXPECT_TRUE(small.IsInline());
        EXPECT_EQ(allocator.allocations, 0);
        EXPECT_EQ(small(1), 25);

        Function<int(int)> large(TooBig(bigCounts), allocator);
        EXPECT_FALSE(large.IsInline());
        EXPECT_EQ(allocator.allocations, 1);
        EXPECT_EQ(allocator.lastSize, sizeof(TooBig));
        EXPECT_EQ(allocator.lastAlignment, alignof(TooBig));
        EXPECT_EQ(large(1), 33);
    }
    // Checked after the block, when both Functions are gone and the heap block of `large` must
    // have been given back.
    EXPECT_EQ(allocator.live, 0);
}

TEST(Function, MovingInlineRelocatesOnceAndLeavesTheSourceEmpty)
{
    Fits::Counts counts;
    Function<int(int)> source{Fits(counts)};
    // Filling `source` from a temporary already moves and destroys callables, so only the
    // differences from here on belong to the move under test.
    int const movesBefore = counts.moves;
    int const destructionsBefore = counts.destructions;

    Function<int(int)> target(std::move(source));
    EXPECT_EQ(counts.moves - movesBefore, 1);
    EXPECT_EQ(counts.destructions - destructionsBefore, 1);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_TRUE(target.IsInline());
    EXPECT_EQ(target(0), 24);

    // With the capture in place the failed check is recorded and the call goes on to return 0;
    // without it the process would trap, as the death test further down expects.
    ScopedAssertCapture capture;
    EXPECT_EQ(source(0), 0);
    EXPECT_EQ(capture.Last().expression, "m_invoke != nullptr");
    EXPECT_EQ(capture.Last().message, "Called an empty Function");
    EXPECT_EQ(capture.Last().function, "operator()");
}

TEST(Function, PlainCapturesMoveAsBytesAndKeepTheirValues)
{
    // Plain captures take the path without relocate and destroy calls; a
    // heap one of plain data is freed without a destroy call.
    struct Wide
    {
        long long values[4];
    };
    CountingAllocator allocator;
    long long a = 5, b = 7, c = 11;
    Function<long long(long long)> source([a, b, c](long long x) { return a * x + b * c; }, allocator);
    // Wide holds four 8-byte values, 32 in all, so this one goes to the heap while the 24-byte
    // capture above stays inline. That is why the count below is 1 for both.
    Function<long long()> heap([wide = Wide{{1, 2, 3, 4}}] { return wide.values[0] + wide.values[3]; }, allocator);
    EXPECT_EQ(allocator.allocations, 1);

    Function<long long(long long)> moved(std::move(source));
    Function<long long(long long)> assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_TRUE(moved.IsEmpty());
    EXPECT_TRUE(assigned.IsInline());
    // Two moves later the captures are intact: 5 * 2 + 7 * 11 = 87.
    EXPECT_EQ(assigned(2), 87);

    Function<long long()> heapMoved(std::move(heap));
    EXPECT_EQ(heapMoved(), 5);
    heapMoved.Reset();
    assigned = nullptr;
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_EQ(allocator.live, 0);
}

TEST(Function, MovingHeapCallableHandsThePointerOver)
{
    CountingAllocator allocator;
    TooBig::Counts counts;
    Function<int(int)> source(TooBig(counts), allocator);
    int const movesBefore = counts.moves;

    Function<int(int)> target;
    target = std::move(source);
    // No move of the callable and no second allocation: only ownership of the block changed hands,
    // and the target has to free it through the allocator the source was given.
    EXPECT_EQ(counts.moves, movesBefore);
    EXPECT_EQ(allocator.allocations, 1);
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(target(2), 34);

    target.Reset();
    EXPECT_EQ(allocator.live, 0);
    EXPECT_TRUE(target.IsEmpty());
}

TEST(Function, MoveAssignmentDestroysTheTargetsOwnCallable)
{
    CountingAllocator allocator;
    Fits::Counts oldCounts;
    TooBig::Counts oldBigCounts;
    Fits::Counts newCounts;
    Function<int(int)> inlineTarget{Fits(oldCounts)};
    Function<int(int)> heapTarget(TooBig(oldBigCounts), allocator);
    // Baselines again, since the temporaries used to fill both targets have already been counted
    // as destroyed.
    int const oldDestructions = oldCounts.destructions;
    int const oldBigDestructions = oldBigCounts.destructions;

    inlineTarget = Function<int(int)>(Fits(newCounts));
    heapTarget = Function<int(int)>();
    EXPECT_EQ(oldCounts.destructions - oldDestructions, 1);
    EXPECT_EQ(oldBigCounts.destructions - oldBigDestructions, 1);
    EXPECT_EQ(allocator.live, 0);
    EXPECT_TRUE(heapTarget.IsEmpty());
    EXPECT_EQ(inlineTarget(1), 25);

    // Makes the next line a self-move, where destroying the target's callable first would also
    // destroy the source. The callable must survive and still give 1 + 24.
    Function<int(int)>& alias = inlineTarget;
    inlineTarget = std::move(alias);
    EXPECT_EQ(inlineTarget(1), 25);
}

class Counted : public RefCounted
{
};

TEST(Function, CapturedCountedReferenceStaysOneThroughMoves)
{
    RefPtr<Counted> object = MakeRef<Counted>(DefaultAllocator());
    {
        Function<u32()> first([object] { return object->RefCount(); });
        // One reference is `object`, the other the copy captured in the lambda. A move that copied
        // without destroying would raise the count, one that destroyed twice would lower it.
        EXPECT_EQ(object->RefCount(), 2u);
        Function<u32()> second(std::move(first));
        Function<u32()> third;
        third = std::move(second);
        Function<u32()> fourth(std::move(third));
        EXPECT_EQ(object->RefCount(), 2u);
        EXPECT_EQ(fourth(), 2u);
    }
    EXPECT_EQ(object->RefCount(), 1u);
}

TEST(Function, StatefulCallableChangesThroughAConstFunction)
{
    // Calling through a const Function still runs the mutable lambda on the stored state, so the
    // second call sees n = 1 and returns 2.
    Function<int()> const counter([n = 0]() mutable { return ++n; });
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(counter(), 2);
}

TEST(Function, ForwardsMoveOnlyArgumentsAndResults)
{
    CountingAllocator allocator;
    Function<UniquePtr<int>(UniquePtr<int>)> pass([](UniquePtr<int> value) { return value; });
    UniquePtr<int> given = MakeUnique<int>(allocator, 41);
    UniquePtr<int> back = pass(std::move(given));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, 41);
    EXPECT_FALSE(given);
}

int Twice(int x)
{
    return 2 * x;
}

TEST(Function, HoldsPlainFunctionsAndStaysEmptyForANullOne)
{
    Function<int(int)> twice(&Twice);
    EXPECT_EQ(twice(4), 8);

    // A typed null pointer, not nullptr itself, so the constructor has to look at the value to
    // find that there is nothing to call.
    int (*none)(int) = nullptr;
    Function<int(int)> empty(none);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(Function, AllocationFailureRaisesAndLeavesItEmpty)
{
    CountingAllocator allocator;
    allocator.failNext = true;
    TooBig::Counts counts;
    ScopedAssertCapture capture;
    // TooBig is needed here, because a callable that fits inline would never ask the allocator.
    Function<int(int)> failed(TooBig(counts), allocator);
    EXPECT_EQ(capture.Count(), 1);
    EXPECT_EQ(capture.Last().expression, "memory != nullptr");
    EXPECT_EQ(capture.Last().message, "Function allocation failed");
    EXPECT_EQ(capture.Last().function, "Function");
    EXPECT_TRUE(failed.IsEmpty());
    // Zero moves shows that memory is obtained before the callable is touched.
    EXPECT_EQ(counts.moves, 0);
}

TEST(Function, CallingAnEmptyOneTrapsWithTheReport)
{
    // This style runs the test program anew for the child process instead of going on in a plain
    // fork, which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Function<void()> empty;
    EXPECT_EXIT(empty(), ::testing::KilledBySignal(SIGILL),
                "  expression: m_invoke != nullptr\n  message   : Called an empty Function\n");
}

TEST(Function, EmptyCallGoingOnGivesADefaultResult)
{
    ScopedAssertCapture capture;
    Function<void(int)> nothing;
    nothing(1);
    Function<UniquePtr<int>()> noPointer;
    EXPECT_FALSE(noPointer());
    // Both empty calls were reported, the void one as well as the one that returned an empty
    // pointer.
    EXPECT_EQ(capture.Count(), 2);
}

} // namespace
} // namespace foundation::core
