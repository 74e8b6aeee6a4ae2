/*
 * Checks that Span views storage in place, that FixedArray holds, copies and moves its elements,
 * and that a bad index or a full container is reported without harm to the contents. The failure
 * tests create a ScopedAssertCapture before the failing call, so that the failed check is recorded
 * and execution goes on to the expectations, which read the running count and the last record.
 */
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Containers/FixedArray.h"
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Support/AssertCapture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace foundation::core
{
namespace
{

using testing::ScopedAssertCapture;

int Sum(Span<int const> values)
{
    int sum = 0;
    for (int v : values)
        sum += v;
    return sum;
}

TEST(Span, ViewsArraysAndFixedArraysInPlace)
{
    Array<int> array;
    for (int i = 1; i <= 4; ++i)
        array.PushBack(i);
    Span<int> view(array);
    EXPECT_EQ(view.Data(), array.Data());
    EXPECT_EQ(view.Size(), 4u);
    // Writing through the view and reading back from the array shows shared storage; both sums
    // then give 37 instead of 10.
    view[2] = 30;
    EXPECT_EQ(array[2], 30);
    EXPECT_EQ(Sum(array), 1 + 2 + 30 + 4);
    EXPECT_EQ(Sum(view), 1 + 2 + 30 + 4);

    FixedArray<int, 8> fixed;
    fixed.Add(5);
    fixed.Add(6);
    EXPECT_EQ(Sum(fixed), 11);
    EXPECT_TRUE(Span<int const>().IsEmpty());
}

TEST(Span, OutOfRangeIndexReportsAndTouchesNothing)
{
    int values[3] = {1, 2, 3};
    // The view covers two of the three elements, so index 2 fails the check while still naming
    // real memory: a write that got through would turn the 3 into 99.
    Span<int> view(values, 2);
    ScopedAssertCapture capture;
    view[2] = 99;
    EXPECT_EQ(capture.Count(), 1);
    EXPECT_EQ(capture.Last().expression, "index < m_size");
    EXPECT_EQ(capture.Last().function, "operator[]");
    EXPECT_EQ(values[2], 3);
    static_cast<void>(Span<int const>()[0]);
    EXPECT_EQ(capture.Count(), 2);
}

TEST(FixedArray, AddsUpToItsCapacityThenReports)
{
    FixedArray<std::string, 8> fixed;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(fixed.Add(std::to_string(i)), std::to_string(i));
    ASSERT_EQ(fixed.Size(), 8u);

    ScopedAssertCapture capture;
    // Add still returns a reference when full; the assignment must land outside the eight
    // elements, which the comparison below confirms.
    fixed.Add("ninth") = "written after the failed check";
    EXPECT_EQ(capture.Count(), 1);
    EXPECT_EQ(capture.Last().expression, "count < Capacity");
    EXPECT_EQ(capture.Last().function, "Add");
    EXPECT_EQ(fixed.Size(), 8u);
    std::vector<std::string> const expected = {"0", "1", "2", "3", "4", "5", "6", "7"};
    EXPECT_EQ(std::vector<std::string>(fixed.begin(), fixed.end()), expected);

    static_cast<void>(fixed[8]);
    EXPECT_EQ(capture.Count(), 2);
}

TEST(FixedArray, CopiesAndMovesItsElements)
{
    FixedArray<std::string, 4> source;
    source.Add("a text long enough to be kept on the heap, one");
    source.Add("a text long enough to be kept on the heap, two");
    FixedArray<std::string, 4> copy(source);
    EXPECT_EQ(copy.Size(), 2u);
    EXPECT_EQ(copy[1], source[1]);

    FixedArray<std::string, 4> moved(std::move(copy));
    EXPECT_EQ(moved[0], source[0]);

    FixedArray<std::string, 4> assigned;
    // Assignment has to drop this element: the size becomes 2, not 3.
    assigned.Add("replaced");
    assigned = source;
    EXPECT_EQ(assigned.Size(), 2u);
    EXPECT_EQ(assigned[0], source[0]);
    assigned = std::move(moved);
    EXPECT_EQ(assigned[1], source[1]);
}

} // namespace
} // namespace foundation::core
