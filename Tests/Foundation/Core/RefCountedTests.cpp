/*
 * Checks intrusive counting: MakeRef puts a control block and its object into one allocation,
 * RefPtr copies move the strong count, and weak holders keep the block after the object has died.
 * Probe reports its destruction through an int of the test, and CountingAllocator shows how many
 * blocks are still live, so the end of the object and the end of its memory are observed
 * separately. Objects built without MakeRef have no control block and refuse counting.
 */
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// Adds one to the caller's int when destroyed, so that int must outlive the object. Copies carry
// the same pointer and count as well.
class Probe : public RefCounted
{
public:
    explicit Probe(int& destructions, int value = 0) : m_destructions(&destructions), m_value(value) {}
    ~Probe() override { ++*m_destructions; }

    int Value() const { return m_value; }

private:
    // A pointer rather than a reference, as a reference member would remove the copy assignment
    // that one of the tests uses.
    int* m_destructions;
    int m_value;
};

class DerivedProbe : public Probe
{
public:
    using Probe::Probe;
};

TEST(RefPtr, MakeRefStartsAtOneAndCopiesCountUntilTheLastDropDestroysOnce)
{
    CountingAllocator allocator;
    int destructions = 0;
    {
        // The count goes 1, 2 with the inner copy, 1 after its scope, and the end of the outer
        // scope destroys the object.
        RefPtr<Probe> first = MakeRef<Probe>(allocator, destructions, 5);
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->IsCounted());
        EXPECT_EQ(first->RefCount(), 1u);
        EXPECT_EQ(first->Value(), 5);
        {
            RefPtr<Probe> second = first;
            EXPECT_EQ(first->RefCount(), 2u);
        }
        EXPECT_EQ(first->RefCount(), 1u);
        EXPECT_EQ(destructions, 0);
    }
    EXPECT_EQ(destructions, 1);
    // A single allocation serves both the control block and the object.
    EXPECT_EQ(allocator.allocations, 1);
    EXPECT_EQ(allocator.live, 0);
}

TEST(RefPtr, ControlBlockAndObjectShareOneAlignedAllocation)
{
    struct alignas(64) WideProbe : RefCounted
    {
        unsigned char bytes[64];
    };
    CountingAllocator allocator;
    {
        RefPtr<WideProbe> wide = MakeRef<WideProbe>(allocator);
        ASSERT_TRUE(wide);
        EXPECT_EQ(allocator.allocations, 1);
        EXPECT_EQ(allocator.lastAlignment, 64u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.Get()) % 64, 0u);
        RefControl const* control = wide->Control();
        // The control block sits at the start of the allocation, and the object follows at the
        // next place that suits its alignment.
        EXPECT_EQ(static_cast<void const*>(control), allocator.lastBlock);
        EXPECT_EQ(control->memory, allocator.lastBlock);
        EXPECT_EQ(control->object, static_cast<void*>(wide.Get()));
        auto const* blockEnd = static_cast<unsigned char const*>(allocator.lastBlock) + allocator.lastSize;
        // One past the object must not lie beyond the block, so the padding before the object has
        // to be part of the requested size.
        EXPECT_LE(reinterpret_cast<unsigned char const*>(wide.Get() + 1), blockEnd);
    }
    int destructions = 0;
    RefPtr<Probe> narrow = MakeRef<Probe>(allocator, destructions);
    // The alignment follows the type: a Probe asks for 8 again after the 64 of WideProbe.
    EXPECT_EQ(allocator.lastAlignment, 8u);
    EXPECT_EQ(&narrow->MemoryAllocator(), &allocator);
}

TEST(RefPtr, MakeRefGivesNullWithoutConstructingWhenAllocationFails)
{
    CountingAllocator allocator;
    allocator.failNext = true;
    int destructions = 0;
    RefPtr<Probe> nothing = MakeRef<Probe>(allocator, destructions);
    EXPECT_FALSE(nothing);
    EXPECT_EQ(destructions, 0);
    // No control block may stay pending after the failure, where an object constructed later could
    // meet it.
    EXPECT_EQ(detail::PendingRefControl(), nullptr);
}

TEST(RefPtr, MoveTransfersAndSelfAssignmentChangesNothing)
{
    CountingAllocator allocator;
    int destructions = 0;
    RefPtr<Probe> source = MakeRef<Probe>(allocator, destructions);
    Probe* const object = source.Get();

    RefPtr<Probe> target = std::move(source);
    // Reading source after the move is intended: a moved-from RefPtr is null.
    EXPECT_EQ(source.Get(), nullptr);
    EXPECT_EQ(target.Get(), object);
    EXPECT_EQ(object->RefCount(), 1u);

    RefPtr<Probe>& alias = target;
    // The count is 1 here, so releasing the old object before taking the new reference would
    // destroy the very object being assigned.
    target = alias;
    EXPECT_EQ(object->RefCount(), 1u);
    target = std::move(alias);
    EXPECT_EQ(target.Get(), object);
    EXPECT_EQ(object->RefCount(), 1u);
    EXPECT_EQ(destructions, 0);

    target = nullptr;
    EXPECT_EQ(destructions, 1);
}

TEST(RefPtr, PlainPointerToCountedObjectBecomesANewReference)
{
    CountingAllocator allocator;
    int destructions = 0;
    RefPtr<DerivedProbe> owner = MakeRef<DerivedProbe>(allocator, destructions, 3);
    Probe* plain = owner.Get();
    {
        // The count lives with the object, so a RefPtr made from a plain pointer joins the
        // existing owners instead of starting a second count. With owner, again and asBase it is
        // 3.
        RefPtr<Probe> again(plain);
        RefPtr<RefCounted> asBase = owner;
        EXPECT_EQ(owner->RefCount(), 3u);
    }
    owner.Reset();
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(allocator.live, 0);
}

TEST(RefPtr, ReassignmentReleasesTheOldObject)
{
    CountingAllocator allocator;
    int firstDestructions = 0;
    int secondDestructions = 0;
    RefPtr<Probe> holder = MakeRef<Probe>(allocator, firstDestructions);
    RefPtr<Probe> other = MakeRef<Probe>(allocator, secondDestructions);
    // The first object loses its only reference and dies at once, while the second now has two
    // holders.
    holder = other;
    EXPECT_EQ(firstDestructions, 1);
    EXPECT_EQ(other->RefCount(), 2u);
}

TEST(WeakHolder, KeepsBlockAfterObjectDiedAndFreesItOnRelease)
{
    CountingAllocator allocator;
    int destructions = 0;
    RefControl* control = nullptr;
    {
        RefPtr<Probe> strong = MakeRef<Probe>(allocator, destructions);
        control = strong->Control();
        control->AddWeak();
        // One weak count belongs to the strong references together, so a single AddWeak makes it
        // 2.
        EXPECT_EQ(control->weak.load(), 2);
        EXPECT_TRUE(control->IsAlive());
    }
    EXPECT_EQ(destructions, 1);
    // The object is destroyed but its block is still allocated, and only the weak count taken
    // above keeps control valid.
    EXPECT_EQ(allocator.live, 1);
    EXPECT_FALSE(control->IsAlive());
    EXPECT_EQ(control->strong.load(), 0);

    // Gives up the last weak count and frees the block; control must not be used after this.
    control->ReleaseWeak();
    EXPECT_EQ(allocator.live, 0);
}

TEST(WeakHolder, LastWeakReleaseBeforeStrongLeavesTheObjectAlive)
{
    CountingAllocator allocator;
    int destructions = 0;
    RefPtr<Probe> strong = MakeRef<Probe>(allocator, destructions);
    strong->Control()->AddWeak();
    // The weak count goes from 2 back to 1, the share held by the strong side, so nothing is freed
    // yet.
    strong->Control()->ReleaseWeak();
    EXPECT_EQ(allocator.live, 1);
    EXPECT_EQ(destructions, 0);
    strong.Reset();
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(allocator.live, 0);
}

TEST(RefCounted, ObjectOutsideMakeRefIsUncountedAndRefusesCounting)
{
    int destructions = 0;
    Probe onStack(destructions);
    EXPECT_FALSE(onStack.IsCounted());
    EXPECT_EQ(onStack.Control(), nullptr);

    // Must be in place before the first refused call. Last holds only the newest failure, so each
    // call is checked before the next one is made.
    ScopedAssertCapture capture;
    onStack.AddRef();
    EXPECT_EQ(capture.Last().expression, "m_control != nullptr");
    EXPECT_EQ(capture.Last().function, "AddRef");
    onStack.Release();
    EXPECT_EQ(capture.Last().function, "Release");
    EXPECT_EQ(onStack.RefCount(), 0u);
    EXPECT_EQ(capture.Last().function, "RefCount");
    (void)onStack.MemoryAllocator();
    EXPECT_EQ(capture.Last().expression, "m_control != nullptr && m_control->allocator != nullptr");
    EXPECT_EQ(capture.Last().function, "MemoryAllocator");
    // AddRef, Release, RefCount and MemoryAllocator fail once each; IsCounted and Control above
    // accept an uncounted object.
    EXPECT_EQ(capture.Count(), 4);
    EXPECT_EQ(destructions, 0);
}

TEST(RefCounted, ObjectFromNewIsUncounted)
{
    CountingAllocator allocator;
    int destructions = 0;
    // Memory from the same allocator is not enough: only MakeRef supplies a control block. The
    // object is therefore deleted by hand.
    Probe* made = allocator.New<Probe>(destructions);
    EXPECT_FALSE(made->IsCounted());
    allocator.Delete(made);
    EXPECT_EQ(destructions, 1);
}

TEST(RefCounted, CopyOfCountedObjectIsANewUncountedObject)
{
    CountingAllocator allocator;
    int destructions = 0;
    RefPtr<Probe> original = MakeRef<Probe>(allocator, destructions, 8);
    {
        // Copying takes the value but not the control block. Otherwise the stack object would
        // share the count of the original and could be freed through it.
        Probe copy(*original);
        EXPECT_FALSE(copy.IsCounted());
        EXPECT_EQ(copy.Value(), 8);
        copy = *original;
        EXPECT_FALSE(copy.IsCounted());
    }
    EXPECT_EQ(original->RefCount(), 1u);
    // Neither copy has redirected the control block, which still names the original.
    EXPECT_EQ(original->Control()->object, static_cast<void*>(original.Get()));
}

// Takes and drops a reference to itself during construction. That works only if the control block
// is attached before the constructor body runs and already holds the creator's reference: the
// count goes 1, 2, 1 and never reaches 0 in a half-built object.
class SelfReferencing : public RefCounted
{
public:
    explicit SelfReferencing(u32& countSeen)
    {
        RefPtr<SelfReferencing> self(this);
        countSeen = RefCount();
    }
};

TEST(RefCounted, ConstructorMayTakeAReferenceToItself)
{
    CountingAllocator allocator;
    u32 countSeen = 0;
    RefPtr<SelfReferencing> made = MakeRef<SelfReferencing>(allocator, countSeen);
    EXPECT_EQ(countSeen, 2u);
    EXPECT_EQ(made->RefCount(), 1u);
    made.Reset();
    EXPECT_EQ(allocator.live, 0);
}

class Outer : public RefCounted
{
public:
    // The RefCounted base is constructed before m_inner, so the nested MakeRef runs while the
    // outer object is still being built and must not disturb its control block.
    Outer(IAllocator& allocator, int& destructions) : m_inner(MakeRef<Probe>(allocator, destructions)) {}

    RefPtr<Probe> m_inner;
};

TEST(RefCounted, NestedMakeRefInAConstructorGivesEachObjectItsOwnBlock)
{
    CountingAllocator allocator;
    int destructions = 0;
    // The first allocator is for MakeRef itself, the second is passed on to the constructor.
    RefPtr<Outer> outer = MakeRef<Outer>(allocator, allocator, destructions);
    ASSERT_TRUE(outer->IsCounted());
    ASSERT_TRUE(outer->m_inner->IsCounted());
    EXPECT_NE(outer->Control(), outer->m_inner->Control());
    EXPECT_EQ(outer->RefCount(), 1u);
    EXPECT_EQ(outer->m_inner->RefCount(), 1u);
    // Destroying the outer object releases m_inner, whose Probe then dies too, and both blocks are
    // returned.
    outer.Reset();
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(allocator.live, 0);
}

TEST(RefCounted, ConcurrentCopiesAndDropsDestroyExactlyOnce)
{
    int destructions = 0;
    RefPtr<Probe> shared = MakeRef<Probe>(DefaultAllocator(), destructions);
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // The capture copies shared on the starting thread, so each worker owns a reference before
        // the Reset below can happen. mutable lets the worker reset its copy.
        threads.emplace_back(
            [copy = shared]() mutable
            {
                for (int i = 0; i < 5000; ++i)
                {
                    RefPtr<Probe> local = copy;
                    // The move passes the reference on without changing the count, so each round
                    // adds one and removes one.
                    RefPtr<Probe> moved = std::move(local);
                }
                copy.Reset();
            });
    }
    // Drops the test's own reference while workers may still run, so any thread may turn out to be
    // the last owner.
    shared.Reset();
    // destructions is a plain int, possibly written by a worker, and may be read only after the
    // joins.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(destructions, 1);
}

} // namespace
} // namespace foundation::core
