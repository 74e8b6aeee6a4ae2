// Row heights: prefix sums and searches by offset over changing heights.
#include "Foundation/Gui/Items/RowHeights.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace foundation::gui
{
namespace
{

// Reads the heights one by one through At, so a comparison with a plain vector covers both the
// number of rows and their values.
std::vector<float> HeightsOf(RowHeights const& heights)
{
    std::vector<float> out;
    for (u64 i = 0; i < heights.Size(); ++i)
        out.push_back(heights.At(i));
    return out;
}

// With no rows there is no last row to fall back on, so Find answers 0 for any offset. A caller
// has to check Size before it uses that answer as a row.
TEST(RowHeights, EmptyAnswersZero)
{
    RowHeights heights;
    EXPECT_EQ(heights.Total(), 0.0f);
    EXPECT_EQ(heights.Top(5), 0.0f);
    EXPECT_EQ(heights.Find(10.0f), 0u);
    EXPECT_FALSE(heights.Set(0, 5.0f, true));
    heights.Reset(0, 10.0f);
    EXPECT_EQ(heights.Find(-1.0f), 0u);
}

TEST(RowHeights, TopsAndFindsOverThreeRows)
{
    RowHeights heights;
    heights.Reset(3, 10.0f);
    struct TopCase
    {
        u64 row;
        float top;
    };
    // Top is the sum of the heights above a row. Row 3 of three is one past the last and gives the
    // total of 30, and rows further out give the same.
    for (TopCase c : {TopCase{0, 0}, TopCase{2, 20}, TopCase{3, 30}, TopCase{7, 30}})
        EXPECT_EQ(heights.Top(c.row), c.top) << c.row;
    struct FindCase
    {
        float y;
        u64 row;
    };
    // A row owns its top edge but not its bottom edge: 9.99 is still row 0 and 10 is already row
    // 1. Offsets above the first row or below the last go to the nearest row, and NaN goes to row
    // 0.
    for (FindCase c : {FindCase{0, 0}, FindCase{9.99f, 0}, FindCase{10, 1}, FindCase{29, 2}, FindCase{1000, 2},
                       FindCase{-5, 0}, FindCase{std::nanf(""), 0}})
        EXPECT_EQ(heights.Find(c.y), c.row) << c.y;
}

TEST(RowHeights, SetReportsChangesAndAlwaysTakesTheFlag)
{
    RowHeights heights;
    heights.Reset(3, 10.0f);
    // The result says whether the height changed, not whether the call had an effect: 10 over 10
    // returns false, yet the row is now measured.
    EXPECT_FALSE(heights.Set(1, 10.0f, true));
    EXPECT_TRUE(heights.IsMeasured(1));
    EXPECT_TRUE(heights.Set(1, 25.0f, true));
    EXPECT_EQ(heights.Top(2), 35.0f);
    EXPECT_EQ(heights.Total(), 45.0f);
    EXPECT_FALSE(heights.Set(3, 1.0f, true));
    EXPECT_FALSE(heights.IsMeasured(3));
    // Unmeasure drops only the flag. The height of 25 stays as an estimate, so the rows below do
    // not jump. Row 9 does not exist and is ignored.
    heights.Unmeasure(1);
    heights.Unmeasure(9);
    EXPECT_FALSE(heights.IsMeasured(1));
    EXPECT_EQ(heights.At(1), 25.0f);
    EXPECT_EQ(heights.At(3), 0.0f);
}

TEST(RowHeights, StructuralChanges)
{
    struct Case
    {
        char const* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*change)(RowHeights&);
        std::vector<float> expected;
    };
    // Items P, Q, R have heights 1, 2, 3.
    Case const cases[] = {
        {"insert past the end", [](RowHeights& h) { h.Insert(99, 2, 7.0f); }, {1, 2, 3, 7, 7}},
        {"insert in the middle", [](RowHeights& h) { h.Insert(1, 1, 7.0f); }, {1, 7, 2, 3}},
        {"remove up to the end", [](RowHeights& h) { h.Remove(2, 5); }, {1, 2}},
        {"remove past the end", [](RowHeights& h) { h.Remove(3, 1); }, {1, 2, 3}},
        {"move P to the end", [](RowHeights& h) { h.Move(0, 1, 2); }, {2, 3, 1}},
        {"move R to the front", [](RowHeights& h) { h.Move(2, 1, 0); }, {3, 1, 2}},
        {"move more than there are", [](RowHeights& h) { h.Move(1, 5, 0); }, {2, 3, 1}},
        {"move nothing", [](RowHeights& h) { h.Move(1, 0, 0); }, {1, 2, 3}},
    };
    for (Case const& c : cases)
    {
        RowHeights heights;
        heights.Reset(3, 0.0f);
        for (u64 i = 0; i < 3; ++i)
            heights.Set(i, static_cast<float>(i + 1), i == 2);
        c.change(heights);
        EXPECT_EQ(HeightsOf(heights), c.expected) << c.name;
        // The total is kept apart from the single heights, so it is checked on its own. These
        // small whole numbers add up exactly in a float.
        float sum = 0.0f;
        for (float h : c.expected)
            sum += h;
        EXPECT_EQ(heights.Total(), sum) << c.name;
    }
    // Moved entries keep their measured flag, new ones are unmeasured.
    RowHeights heights;
    heights.Reset(3, 1.0f);
    heights.Set(2, 3.0f, true);
    heights.Move(2, 1, 0);
    EXPECT_TRUE(heights.IsMeasured(0));
    heights.Insert(0, 1, 4.0f);
    EXPECT_FALSE(heights.IsMeasured(0));
    EXPECT_TRUE(heights.IsMeasured(1));
}

TEST(RowHeights, RandomOperationsKeepTopEqualToPlainSums)
{
    // The seed is fixed and the numbers are cut down with a plain remainder, so a failing step
    // number leads to the same operations on the next run.
    std::mt19937 random(108);
    RowHeights heights;
    std::vector<float> plain;
    for (int step = 0; step < 3000; ++step)
    {
        // Whole heights keep every float sum exact, whatever the order.
        auto const height = static_cast<float>(random() % 50);
        // Results 3 and 4 both go to the default branch, which makes Set twice as likely as each
        // of the other operations.
        switch (random() % 5)
        {
        case 0:
        {
            // Reaches up to one past the end position, so inserts beyond the last row are tried
            // too. The plain vector needs the clamp below, while heights gets the raw value.
            u64 const at = random() % (plain.size() + 2);
            u64 const count = random() % 4;
            heights.Insert(at, count, height);
            plain.insert(plain.begin() + static_cast<long>(std::min<u64>(at, plain.size())), count, height);
            break;
        }
        case 1:
        {
            u64 const at = random() % (plain.size() + 2);
            u64 const count = random() % 4;
            heights.Remove(at, count);
            if (at < plain.size())
                plain.erase(plain.begin() + static_cast<long>(at),
                            plain.begin() + static_cast<long>(std::min<u64>(at + count, plain.size())));
            break;
        }
        case 2:
        {
            // A remainder by zero is undefined, so an empty list skips the move. The break leaves
            // only the switch, and the checks after it still run.
            if (plain.empty())
                break;
            u64 const from = random() % plain.size();
            u64 const count = 1 + random() % 3;
            // The vector needs the cut count to stay inside its range. Move gets the uncut one and
            // has to arrive at the same rows.
            u64 const taken = std::min<u64>(count, plain.size() - from);
            std::vector<float> moved(plain.begin() + static_cast<long>(from),
                                     plain.begin() + static_cast<long>(from + taken));
            plain.erase(plain.begin() + static_cast<long>(from), plain.begin() + static_cast<long>(from + taken));
            // Drawn after the erase, because Move counts its target among the rows that stay.
            u64 const to = random() % (plain.size() + 2);
            heights.Move(from, count, to);
            plain.insert(plain.begin() + static_cast<long>(std::min<u64>(to, plain.size())), moved.begin(),
                         moved.end());
            break;
        }
        default:
        {
            // One above the last row is possible, where Set must do nothing. The added 1 also
            // keeps the remainder defined for an empty list.
            u64 const i = random() % (plain.size() + 1);
            heights.Set(i, height, true);
            if (i < plain.size())
                plain[i] = height;
            break;
        }
        }
        ASSERT_EQ(HeightsOf(heights), plain) << "step " << step;
        float sum = 0.0f;
        // Runs one step past the last row, where Top has to equal the total. The check inside
        // keeps plain from being read there.
        for (u64 i = 0; i <= plain.size(); ++i)
        {
            ASSERT_EQ(heights.Top(i), sum) << "step " << step << " row " << i;
            if (i < plain.size())
            {
                // Any offset inside a non-empty row finds that row.
                if (plain[i] > 0.0f)
                {
                    // Rows of height zero are left out because they hold no offset of their own.
                    // The halves are exact: 3000 steps add at most 9000 rows of 49, or 441000, far
                    // below where a float loses halves.
                    ASSERT_EQ(heights.Find(sum + plain[i] / 2), i) << "step " << step;
                }
                sum += plain[i];
            }
        }
    }
}

} // namespace
} // namespace foundation::gui
