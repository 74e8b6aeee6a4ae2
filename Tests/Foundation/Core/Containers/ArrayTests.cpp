/*
 * Checks the growth rules, allocator handling, element lifetimes, misuse reports and sorting of
 * Array. Most tests build an array with Filled or a loop of pushes, run one operation, and compare
 * the contents through Values or Texts with a plain std::vector. CountingAllocator shows how many
 * buffers were requested and are still held, Tracked shows what happened to single elements, and
 * ScopedAssertCapture collects assertion reports so that a test can go on after a misuse. Tracked
 * keeps its counts in static members shared by the tests that use it, so those tests reset them
 * before creating elements.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Support/AssertCapture.h"
#include "Foundation/Core/Support/CountingAllocator.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::CountingAllocator;
using testing::ScopedAssertCapture;

// Counts what happens to its instances, to show moves instead of copies and
// the order of destruction.
struct Tracked
{
    // Static, so the counts cover all instances, including temporaries and the shells left behind
    // by moves.
    static inline int copies = 0;
    static inline int moves = 0;
    static inline int live = 0;
    static inline std::vector<int> destroyed;

    // Leaves live alone: instances that still exist will decrement it later, and zeroing it here
    // would drive it negative.
    static void ResetCounts()
    {
        copies = 0;
        moves = 0;
        destroyed.clear();
    }

    // Each constructor, copying and moving ones included, raises live to balance the decrement in
    // the destructor. The assignments leave it alone because they create no object.
    Tracked() { ++live; }
    explicit Tracked(int v) : value(v) { ++live; }
    Tracked(Tracked const& other) : value(other.value)
    {
        ++live;
        ++copies;
    }
    // The source is marked with -1 so that its later destruction is not logged. A value moved
    // through several buffers thus appears in destroyed once, when its last holder ends.
    Tracked(Tracked&& other) noexcept : value(other.value)
    {
        ++live;
        ++moves;
        other.value = -1;
    }
    Tracked& operator=(Tracked const& other)
    {
        value = other.value;
        ++copies;
        return *this;
    }
    Tracked& operator=(Tracked&& other) noexcept
    {
        value = other.value;
        other.value = -1;
        ++moves;
        return *this;
    }
    ~Tracked()
    {
        --live;
        // A moved-from shell still lowers live but is not logged, so live counts objects while
        // destroyed lists values.
        if (value >= 0)
            destroyed.push_back(value);
    }

    // Default-built elements carry 0, which passes the >= 0 test in the destructor and is
    // therefore logged.
    int value = 0;
};

// Long enough to live on the heap, so that a read of a freed element shows
// up under the address sanitizer.
std::string LongText(int i)
{
    return "element number " + std::to_string(i) + " with a text that does not fit inline";
}

std::vector<int> Values(Array<int> const& array)
{
    return std::vector<int>(array.begin(), array.end());
}

// Pushes one value at a time, so the capacity follows push growth: 1 to 8 values give 8, and 9
// values give 16. Tests rely on this to get a full array from eight values. The allocator is held
// by reference in the caller and must outlive the returned array.
Array<int> Filled(std::initializer_list<int> values, IAllocator& allocator = DefaultAllocator())
{
    Array<int> array(allocator);
    for (int v : values)
        array.PushBack(v);
    return array;
}

TEST(ArrayGrowth, CapacityFollowsTheRuleOfEachOperation)
{
    struct Case
    {
        char const* name;
        usize startCapacity;
        // The lambdas in the table capture nothing, which lets them convert to this plain function
        // pointer.
        void (*grow)(Array<int>&);
        usize expected;
    };
    // Three rules show in the numbers. Adding one element doubles a full buffer and starts at 8.
    // Resize and ReserveForGrowth take the larger of the request and one and a half times the
    // capacity: from 16, Resize(20) gives 24 but Resize(100) gives 100. Reserve takes the exact
    // request, so 10 on 8 gives 10.
    Case const cases[] = {
        {"first push", 0, [](Array<int>& a) { a.PushBack(1); }, 8},
        {"ninth push", 8, [](Array<int>& a) { a.PushBack(1); }, 16},
        {"Resize(20) on 16", 16, [](Array<int>& a) { a.Resize(20); }, 24},
        {"Resize(100) on 16", 16, [](Array<int>& a) { a.Resize(100); }, 100},
        {"Reserve(10) on 8", 8, [](Array<int>& a) { a.Reserve(10); }, 10},
        {"ReserveForGrowth(9) on 8", 8, [](Array<int>& a) { a.ReserveForGrowth(9); }, 12},
        {"ReserveForGrowth(40) on 8", 8, [](Array<int>& a) { a.ReserveForGrowth(40); }, 40},
        {"EnsureCapacityForOne on full 8", 8, [](Array<int>& a) { a.EnsureCapacityForOne(); }, 16},
        {"EnsureCapacityForOne on empty", 0, [](Array<int>& a) { a.EnsureCapacityForOne(); }, 8},
        {"Insert on full 8", 8, [](Array<int>& a) { a.Insert(0, 5); }, 16},
        {"Resize(3) on 16 never shrinks", 16, [](Array<int>& a) { a.Resize(3); }, 16},
        {"Reserve(4) on 8 never shrinks", 8, [](Array<int>& a) { a.Reserve(4); }, 8},
    };
    for (Case const& c : cases)
    {
        Array<int> array;
        // Fill to the start capacity through pushes, which leaves it full.
        for (usize i = 0; i < c.startCapacity; ++i)
            array.PushBack(static_cast<int>(i));
        // Pushes can only fill to a capacity that doubling reaches, so a new case must start at 0,
        // 8, 16 and so on; any other start stops the test here.
        ASSERT_EQ(array.Capacity(), c.startCapacity) << c.name;
        c.grow(array);
        EXPECT_EQ(array.Capacity(), c.expected) << c.name;
    }
}

TEST(ArrayGrowth, NewAndCopiedEmptyArraysAllocateNothing)
{
    CountingAllocator allocator;
    Array<int> array(allocator);
    Array<int> copy(array);
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Capacity(), 0u);
    EXPECT_EQ(copy.Capacity(), 0u);
    EXPECT_EQ(allocator.allocations, 0);
}

TEST(ArrayGrowth, CopyAllocatesExactlyTheSourceSize)
{
    Array<int> source = Filled({1, 2, 3, 4, 5, 6, 7, 8, 9});
    ASSERT_EQ(source.Capacity(), 16u);
    // The nine elements sit in a buffer of 16, but the copy is sized by the element count, not by
    // the source's capacity.
    Array<int> copy(source);
    EXPECT_EQ(copy.Capacity(), 9u);
    EXPECT_EQ(Values(copy), Values(source));

    // Starts with room for 8, one too few for the nine values, so the assignment has to replace
    // the buffer.
    Array<int> assigned = Filled({1});
    assigned = source;
    EXPECT_EQ(assigned.Capacity(), 9u);
    EXPECT_EQ(Values(assigned), Values(source));
}

TEST(ArrayGrowth, ClearKeepsTheBufferAndDestroyFreesIt)
{
    CountingAllocator allocator;
    Array<int> array = Filled({1, 2, 3}, allocator);
    int* const data = array.Data();
    array.Clear();
    EXPECT_EQ(array.Size(), 0u);
    EXPECT_EQ(array.Capacity(), 8u);
    EXPECT_EQ(array.Data(), data);
    array.Destroy();
    EXPECT_EQ(array.Data(), nullptr);
    EXPECT_EQ(array.Capacity(), 0u);
    // Checked while the array is still in scope, so the buffer was released by Destroy and not by
    // the destructor.
    EXPECT_EQ(allocator.live, 0);
}

// Forces three moves of live elements into a new buffer: at the ninth EmplaceBack (8 to 16), at
// Reserve(100) and at Resize(200).
TEST(ArrayGrowth, ReallocationMovesElementsAndNeverCopies)
{
    Tracked::ResetCounts();
    {
        Array<Tracked> array;
        for (int i = 0; i < 9; ++i)
            array.EmplaceBack(i);
        array.Reserve(100);
        array.Resize(200);
        EXPECT_EQ(Tracked::copies, 0);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(array[static_cast<usize>(i)].value, i);
        // Empties the log just before the scope ends, so that it holds only what the array's
        // destructor ends.
        Tracked::destroyed.clear();
    }
    // The 9 live values and 191 default ones (value 0), in index order.
    ASSERT_EQ(Tracked::destroyed.size(), 200u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Tracked::destroyed[static_cast<usize>(i)], i);
}

TEST(ArrayGrowth, ResizeValueInitialisesReusedStorage)
{
    Array<int> array = Filled({7, 7, 7, 7, 7, 7, 7, 7});
    // Resize(0) keeps the buffer, where the old sevens may still lie. Growing back to 8 needs no
    // new memory, so the zeros have to be written explicitly.
    array.Resize(0);
    array.Resize(8);
    EXPECT_EQ(array.Capacity(), 8u);
    EXPECT_EQ(Values(array), std::vector<int>(8, 0));
}

TEST(ArrayGrowth, ResizeFillsWithCopiesOfValue)
{
    Array<int> array = Filled({1, 2});
    array.Resize(5, 9);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 9, 9, 9}));
    // When shrinking, the fill value 4 has no slot to go to and is ignored.
    array.Resize(1, 4);
    EXPECT_EQ(Values(array), (std::vector<int>{1}));
}

TEST(ArrayGrowth, ResizeWithOwnElementSurvivesReallocation)
{
    Array<std::string> array;
    for (int i = 0; i < 8; ++i)
        array.PushBack(LongText(i));
    // The argument refers to an element in the full buffer of 8 that this call replaces. The 32
    // new elements must get its text even though the element itself is moved and its old storage
    // freed.
    array.Resize(40, array[3]);
    ASSERT_EQ(array.Size(), 40u);
    for (usize i = 8; i < 40; ++i)
        EXPECT_EQ(array[i], LongText(3));
}

TEST(ArrayAllocators, CopyConstructionAndMovesTakeTheSourceAllocator)
{
    CountingAllocator first;
    CountingAllocator second;
    Array<int> source = Filled({1, 2, 3}, first);

    Array<int> copy(source);
    EXPECT_EQ(&copy.GetAllocator(), &first);
    // One allocation for the source and one for the copy. The moves that follow hand over the
    // buffer instead of requesting another.
    EXPECT_EQ(first.allocations, 2);

    Array<int> moved(std::move(copy));
    EXPECT_EQ(&moved.GetAllocator(), &first);
    EXPECT_EQ(Values(moved), (std::vector<int>{1, 2, 3}));

    Array<int> target = Filled({9}, second);
    target = std::move(moved);
    EXPECT_EQ(&target.GetAllocator(), &first);
    EXPECT_EQ(second.live, 0) << "the target's own buffer goes back to its own allocator";
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
}

TEST(ArrayAllocators, CopyAssignmentKeepsTheTargetAllocator)
{
    CountingAllocator first;
    CountingAllocator second;
    Array<int> source = Filled({1, 2, 3}, first);
    Array<int> target(second);
    target = source;
    EXPECT_EQ(&target.GetAllocator(), &second);
    // The target had no buffer yet, so copying three values costs its own allocator a single
    // request.
    EXPECT_EQ(second.allocations, 1);
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
}

TEST(ArrayAllocators, MovedFromArrayIsEmptyAndKeepsItsAllocator)
{
    CountingAllocator allocator;
    Array<int> source = Filled({1, 2, 3}, allocator);
    Array<int> target(std::move(source));
    EXPECT_EQ(source.Data(), nullptr);
    EXPECT_EQ(source.Size(), 0u);
    EXPECT_EQ(source.Capacity(), 0u);
    EXPECT_EQ(&source.GetAllocator(), &allocator);
    source.PushBack(4);
    EXPECT_EQ(Values(source), (std::vector<int>{4}));
    // The first buffer now belongs to target; the second was made when the moved-from source was
    // pushed to again.
    EXPECT_EQ(allocator.allocations, 2);
}

TEST(ArrayAllocators, SelfAssignmentChangesNothing)
{
    Array<int> array = Filled({1, 2, 3});
    int* const data = array.Data();
    // The alias makes both sides of the assignments below the same object. An implementation that
    // released its buffer before reading the source would lose the values.
    Array<int>& alias = array;
    array = alias;
    EXPECT_EQ(array.Data(), data);
    array = std::move(alias);
    EXPECT_EQ(array.Data(), data);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 3}));
}

// A tree whose node holds its children: assigning to a children array the
// children of one of its own elements hands it an argument that lives in an
// element the assignment ends.
struct TreeNode
{
    std::string text;
    // TreeNode is still incomplete here, so Array must be usable as a member before the size of
    // its element type is known.
    Array<TreeNode> children;
};

// Copies the texts out, so the result stays valid after the nodes are gone. Only the given level
// is read, not the children below it.
std::vector<std::string> Texts(Array<TreeNode> const& nodes)
{
    std::vector<std::string> texts;
    for (TreeNode const& node : nodes)
        texts.push_back(node.text);
    return texts;
}

TEST(ArrayAllocators, AssignmentFromInsideAnOwnElementTakesItsValues)
{
    struct Case
    {
        int size;     // children of the root
        int from;     // the child whose children are assigned to the root
        int nested;   // its children: fewer than the root's room, or more
    };
    // The root has room for 8 after up to eight pushes and 16 after nine. The cases therefore
    // cover an empty source, one that fits, one that fills the room exactly (8 into 8), and ones
    // that exceed it (9 into 8, 20 into 16).
    Case const cases[] = {{1, 0, 0}, {1, 0, 3}, {3, 1, 2}, {3, 2, 12}, {8, 0, 8}, {8, 7, 9}, {9, 4, 20}};
    for (bool move : {false, true})
    {
        for (Case const& c : cases)
        {
            SCOPED_TRACE(::testing::Message() << "move " << move << " size " << c.size << " from " << c.from
                                            << " nested " << c.nested);
            Array<TreeNode> root;
            for (int i = 0; i < c.size; ++i)
            {
                // The reference is good only until the next push to root, which may move the
                // nodes, so the children are added before the loop goes on.
                TreeNode& child = root.PushBack(TreeNode{LongText(i), {}});
                for (int j = 0; j < (i == c.from ? c.nested : 1); ++j)
                    child.children.PushBack(TreeNode{LongText(100 * (i + 1) + j), {}});
            }
            // The outside reference: the same assignment from an independent copy.
            Array<TreeNode> const copy = root[static_cast<usize>(c.from)].children;
            // Taken before the assignment, because the assignment ends the element that owns the
            // source.
            std::vector<std::string> const expected = Texts(copy);
            if (move)
                root = std::move(root[static_cast<usize>(c.from)].children);
            else
                root = root[static_cast<usize>(c.from)].children;
            EXPECT_EQ(Texts(root), expected);
        }
    }
}

TEST(ArrayElements, PushBackOfOwnElementOnFullArrayAppendsACopy)
{
    Array<std::string> array;
    for (int i = 0; i < 8; ++i)
        array.PushBack(LongText(i));
    ASSERT_EQ(array.Size(), array.Capacity());
    // The argument lies in the buffer that growth replaces. Checking both ends shows that the
    // value was copied and that the original was not emptied by it.
    array.PushBack(array[0]);
    ASSERT_EQ(array.Size(), 9u);
    EXPECT_EQ(array[8], LongText(0));
    EXPECT_EQ(array[0], LongText(0));
}

TEST(ArrayElements, InsertShiftsAndAppendsAtTheEnd)
{
    Array<int> array = Filled({1, 2, 3});
    // An index equal to the size is allowed and appends. The steps give 1 2 3 4, then 0 1 2 3 4,
    // then 0 1 9 2 3 4, and Insert returns a reference to the new element.
    array.Insert(3, 4);
    array.Insert(0, 0);
    EXPECT_EQ(array.Insert(2, 9), 9);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 9, 2, 3, 4}));
}

TEST(ArrayElements, InsertOfOwnElementInsertsItsValue)
{
    Array<std::string> array;
    for (int i = 0; i < 8; ++i)
        array.PushBack(LongText(i));
    array.Insert(0, array[7]); // full: grows and shifts everything
    // After the first insertion the order is 7 0 1 2 3 4 5 6 7, so index 5 holds text 4. Opening a
    // gap at 2 moves text 3 into slot 5, so reading the source after the shift would insert the
    // wrong text.
    array.Insert(2, array[5]); // shifts the source itself
    ASSERT_EQ(array.Size(), 10u);
    EXPECT_EQ(array[0], LongText(7));
    EXPECT_EQ(array[2], LongText(4));
    EXPECT_EQ(array[9], LongText(7));
}

TEST(ArrayElements, RemoveAtKeepsOrderAndRemoveAtSwapFillsTheHoleFromTheBack)
{
    Array<int> array = Filled({1, 2, 3, 4, 5});
    array.RemoveAt(1);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 3, 4, 5}));
    array.RemoveAt(3);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 3, 4}));

    Array<int> xyz = Filled({10, 11, 12});
    xyz.RemoveAtSwap(0);
    EXPECT_EQ(Values(xyz), (std::vector<int>{12, 11}));
    // Here the removed element is itself the last one, so there is nothing to fill the hole with
    // and the array only gets shorter.
    xyz.RemoveAtSwap(1);
    EXPECT_EQ(Values(xyz), (std::vector<int>{12}));
}

TEST(ArrayElements, RemovalEndsExactlyOneElement)
{
    Tracked::ResetCounts();
    {
        Array<Tracked> array;
        for (int i = 0; i < 4; ++i)
            array.EmplaceBack(i);
        // The array goes from 0 1 2 3 to 0 2 3 with RemoveAt(1), then to 3 2 with RemoveAtSwap(0),
        // then to 3 with PopBack. Each step must lower live by exactly one.
        int const before = Tracked::live;
        array.RemoveAt(1);
        EXPECT_EQ(Tracked::live, before - 1);
        array.RemoveAtSwap(0);
        EXPECT_EQ(Tracked::live, before - 2);
        ASSERT_EQ(array.Size(), 2u);
        EXPECT_EQ(array[0].value, 3);
        EXPECT_EQ(array[1].value, 2);
        array.PopBack();
        EXPECT_EQ(Tracked::live, before - 3);
        EXPECT_EQ(array.Back().value, 3);
        EXPECT_EQ(Tracked::copies, 0);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(ArrayElements, DestructionRunsInIndexOrder)
{
    Tracked::ResetCounts();
    {
        Array<Tracked> array;
        for (int i = 0; i < 5; ++i)
            array.EmplaceBack(i);
        Tracked::destroyed.clear();
    }
    EXPECT_EQ(Tracked::destroyed, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ArrayMisuse, OutOfRangeOperationsReportAndTouchNothing)
{
    struct Case
    {
        char const* expression;
        char const* function;
        void (*misuse)(Array<int>&);
    };
    // The indices are chosen against a size of 8. Insert accepts 8 as an append, so 9 is its first
    // bad index. Where a reference is returned, the case also writes through it, so even after a
    // report it must refer to storage outside the elements.
    Case const cases[] = {
        {"index < m_size", "operator[]", [](Array<int>& a) { a[8] = 99; }},
        {"index < m_size", "operator[]", [](Array<int>& a) { static_cast<void>(std::as_const(a)[100]); }},
        {"index <= m_size", "Insert", [](Array<int>& a) { a.Insert(9, 99) = 98; }},
        {"index < m_size", "RemoveAt", [](Array<int>& a) { a.RemoveAt(8); }},
        {"index < m_size", "RemoveAtSwap", [](Array<int>& a) { a.RemoveAtSwap(20); }},
    };
    for (Case const& c : cases)
    {
        // Full, so that any access past the elements leaves the buffer and
        // the address sanitizer reports it.
        Array<int> array = Filled({1, 2, 3, 4, 5, 6, 7, 8});
        ASSERT_EQ(array.Capacity(), array.Size());
        // Installed after the array is filled, so that the count of one covers the misuse alone.
        ScopedAssertCapture capture;
        c.misuse(array);
        EXPECT_EQ(capture.Count(), 1) << c.function;
        EXPECT_EQ(capture.Last().expression, c.expression) << c.function;
        EXPECT_EQ(capture.Last().function, c.function);
        EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8})) << c.function;
    }
}

TEST(ArrayMisuse, BackAndPopBackOnEmptyArrayReport)
{
    Array<int> array;
    ScopedAssertCapture capture;
    // An empty array has no buffer, yet Back must still return something that can be written to
    // once the report is captured.
    array.Back() = 5;
    EXPECT_EQ(capture.Last().expression, "m_size > 0");
    EXPECT_EQ(capture.Last().function, "Back");
    array.PopBack();
    EXPECT_EQ(capture.Count(), 2);
    EXPECT_EQ(capture.Last().function, "PopBack");
    EXPECT_EQ(array.Size(), 0u);
    EXPECT_EQ(array.Data(), nullptr);
}

TEST(ArrayMisuse, FailedAllocationReportsAndLeavesTheArrayAsItWas)
{
    CountingAllocator allocator;
    Array<int> array = Filled({1, 2, 3, 4, 5, 6, 7, 8}, allocator);
    // Set once, but it holds for every request that follows: the four operations below and the
    // copy at the end are all expected to fail.
    allocator.failNext = true;
    ScopedAssertCapture capture;

    array.PushBack(9);
    EXPECT_EQ(capture.Last().expression, "newData != nullptr");
    EXPECT_EQ(capture.Last().message, "Array allocation failed");
    EXPECT_EQ(capture.Last().function, "GrowAndEmplace");

    array.Reserve(100);
    EXPECT_EQ(capture.Last().function, "Reserve");
    array.Resize(50);
    array.Insert(0, 0);
    EXPECT_EQ(capture.Count(), 4);
    // The last report comes from Insert, whose growth goes through Reserve, while PushBack reports
    // from GrowAndEmplace.
    EXPECT_EQ(capture.Last().function, "Reserve");
    EXPECT_EQ(array.Capacity(), 8u);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Copy construction takes over the source's allocator, so this request fails as well and the
    // copy stays empty.
    Array<int> copy(array);
    EXPECT_EQ(copy.Size(), 0u);
}

TEST(ArrayMisuse, SizeBeyondAddressableMemoryIsAnAllocationFailure)
{
    Array<u64> array;
    ScopedAssertCapture capture;
    // With a 64-bit usize this asks for 2^62 - 1 elements of 8 bytes, almost 2^65 bytes. The byte
    // count does not fit in usize, so it must be caught before a wrapped value reaches the
    // allocator.
    array.Reserve(~usize(0) / 4);
    EXPECT_EQ(capture.Last().message, "Array allocation failed");
    EXPECT_EQ(array.Capacity(), 0u);
}

class ArrayDeath : public ::testing::Test
{
protected:
    // In this style the child process runs the test binary again instead of continuing from a bare
    // fork, which matters when other threads exist.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ArrayDeath, OutOfRangeIndexTrapsWithoutHandler)
{
    Array<int> array = Filled({1, 2, 3});
    // No capture is installed, so the report goes to stderr and the process ends with SIGILL. The
    // pattern skips the two lines between the expression and the function, which ties it to the
    // layout of the report.
    EXPECT_EXIT(static_cast<void>(array[3]), ::testing::KilledBySignal(SIGILL),
                "expression: index < m_size[^\n]*\n[^\n]*\n[^\n]*\n  function  : operator\\[\\]");
}

struct Keyed
{
    int key;
    // Position at insertion. It tells elements with equal keys apart, so a change in their
    // relative order can be seen.
    int order;
};

// Leaves order out on purpose: comparing it would break the ties and hide an unstable sort.
bool ByKey(Keyed const& a, Keyed const& b)
{
    return a.key < b.key;
}

TEST(ArraySort, MatchesAStableSortAtEverySize)
{
    // Covers the empty and single-element arrays, the sizes on either side of 32 and just past 64,
    // and larger ones.
    for (usize size : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 65u, 97u, 200u, 1000u})
    {
        Array<Keyed> array;
        std::vector<Keyed> expected;
        // The seed depends only on the size, so a failure repeats with the same data. The unsigned
        // arithmetic below wraps by definition.
        u32 state = 12345u + static_cast<u32>(size);
        for (usize i = 0; i < size; ++i)
        {
            state = state * 1664525u + 1013904223u;
            // Keys lie between 0 and 16, so any array of more than 17 elements must contain ties
            // and puts stability to the test.
            Keyed const element{static_cast<int>((state >> 16) % 17), static_cast<int>(i)};
            array.PushBack(element);
            expected.push_back(element);
        }
        std::stable_sort(expected.begin(), expected.end(), ByKey);
        Array<Keyed> scratch;
        array.Sort(ByKey, scratch);
        ASSERT_EQ(array.Size(), size);
        for (usize i = 0; i < size; ++i)
        {
            EXPECT_EQ(array[i].key, expected[i].key) << "size " << size << " index " << i;
            EXPECT_EQ(array[i].order, expected[i].order) << "size " << size << " index " << i;
        }
    }
}

TEST(ArraySort, SortOfEmptyArrayTouchesNothing)
{
    CountingAllocator allocator;
    Array<int> array(allocator);
    // Shares the allocator with array, so the one count below covers both.
    Array<int> scratch(allocator);
    array.Sort([](int a, int b) { return a < b; }, scratch);
    EXPECT_EQ(allocator.allocations, 0);
}

TEST(ArraySort, SmallArrayNeedsNoScratch)
{
    CountingAllocator allocator;
    // Uses the default allocator, so the counter sees only what scratch requests.
    Array<int> array = Filled({5, 3, 9, 1});
    Array<int> scratch(allocator);
    array.Sort([](int a, int b) { return a < b; }, scratch);
    EXPECT_EQ(Values(array), (std::vector<int>{1, 3, 5, 9}));
    EXPECT_EQ(allocator.allocations, 0);
}

TEST(ArraySort, SortsMoveOnlyElements)
{
    Array<Array<int>> array;
    for (int i = 40; i > 0; --i)
        array.PushBack(Filled({i}));
    Array<Array<int>> scratch;
    // The comparator reads element 0 of both sides, so handing it an array already emptied by a
    // move would trip the index assertion.
    array.Sort([](Array<int> const& a, Array<int> const& b) { return a[0] < b[0]; }, scratch);
    for (usize i = 0; i < 40; ++i)
        EXPECT_EQ(array[i][0], static_cast<int>(i) + 1);
}

TEST(ArraySort, InsertionSortOrdersOnlyTheRangeAndIsStable)
{
    Array<Keyed> array;
    int const keys[] = {9, 3, 1, 3, 2, 1, 0};
    for (int i = 0; i < 7; ++i)
        array.PushBack(Keyed{keys[i], i});
    // Sorts indices 1 to 5; the end index 6 is excluded. The 9 in front and the 0 behind stay put
    // although both are out of order. Inside the range, the keys 3 1 3 2 1 become 1 1 2 3 3 with
    // insertion positions 2 5 4 1 3, so equal keys keep their order.
    array.InsertionSort(1, 6, ByKey);
    int const expectedKeys[] = {9, 1, 1, 2, 3, 3, 0};
    int const expectedOrder[] = {0, 2, 5, 4, 1, 3, 6};
    for (usize i = 0; i < 7; ++i)
    {
        EXPECT_EQ(array[i].key, expectedKeys[i]) << i;
        EXPECT_EQ(array[i].order, expectedOrder[i]) << i;
    }
}

} // namespace
} // namespace foundation::core
