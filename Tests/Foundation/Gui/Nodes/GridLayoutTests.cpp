// Grid placement, auto-fill repetition and track sizing.
#include "LayoutTestSupport.h"

#include <climits>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using testing::AddBox;
using testing::BoundsOf;
using testing::LayoutBox;
using testing::MakeContainer;
using testing::SameRect;

// Checks where grid children land and how wide tracks become. Small helpers build fixed and
// fractional tracks, a grid and its children; the tests then run UpdateLayout and compare boxes,
// or call Measure to get the width the content asks for. Most boxes keep their content size at the
// start of their cell, so their x and y show directly where a track begins.
GridTrack Fixed(float v)
{
    return {LayoutLength::Points(v), LayoutLength::Points(v), 0.0f};
}

// Copies the list into the engine's own array type, which the template fields take.
core::Array<GridTrack> Tracks(std::initializer_list<GridTrack> tracks)
{
    core::Array<GridTrack> out;
    for (GridTrack const& t : tracks)
        out.PushBack(t);
    return out;
}

// Both lengths stay at their default, so only the share n is given; without a bounded width such a
// track falls back to its content.
GridTrack Fr(float n)
{
    return {LayoutLength{}, LayoutLength{}, n};
}

// The start alignments keep boxes at their content size instead of stretching them. The caller's
// edit runs last, so it can override what is set here.
template <class Edit>
core::RefPtr<LayoutBox> MakeGrid(float width, Edit&& edit)
{
    return MakeContainer(width, 400.0f,
                         [&](LayoutStyle& s)
                         {
                             s.display = Display::Grid;
                             s.alignItems = Align::Start;
                             s.justifyItems = Align::Start;
                             edit(s);
                         });
}

// Lines count from 1; a columnStart of 0 leaves the place to automatic placement.
LayoutBox* AddSpan(Node& grid, i32 columnStart, i32 columnSpan, core::Float2 content = {10.0f, 10.0f})
{
    return AddBox(grid, content, [&](LayoutStyle& s) { s.gridColumn = {columnStart, columnSpan}; });
}

TEST(GridLayout, AutoPlacement)
{
    auto grid = MakeGrid(300.0f, [](LayoutStyle& s) { s.gridTemplateColumns = Tracks({Fixed(100), Fixed(100), Fixed(100)}); });
    LayoutBox* items[5];
    for (LayoutBox*& item : items)
        item = AddSpan(*grid, 0, 1);
    grid->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*items[2]), Rect(200.0f, 0.0f, 10.0f, 10.0f)));
    // The fourth child wraps to a second row, which starts at 10, the height of the content in the
    // first.
    EXPECT_TRUE(SameRect(BoundsOf(*items[3]), Rect(0.0f, 10.0f, 10.0f, 10.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*items[4]), Rect(100.0f, 10.0f, 10.0f, 10.0f)));

    // Spans 2, 2, 1: the cursor never goes back, row 1 column 3 stays empty.
    auto spans = MakeGrid(300.0f, [](LayoutStyle& s) { s.gridTemplateColumns = Tracks({Fixed(100), Fixed(100), Fixed(100)}); });
    LayoutBox* a = AddSpan(*spans, 0, 2);
    // After the first span only column 3 is free in row 0, too little for two columns, so this one
    // starts row 1.
    LayoutBox* b = AddSpan(*spans, 0, 2);
    // Placed after the second span, in column 3 of row 1 at x 200, and not in the hole above it.
    LayoutBox* c = AddSpan(*spans, 0, 1);
    spans->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*a), Rect(0.0f, 0.0f, 10.0f, 10.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*b), Rect(0.0f, 10.0f, 10.0f, 10.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*c), Rect(200.0f, 10.0f, 10.0f, 10.0f)));
}

TEST(GridLayout, ColumnCounts)
{
    struct Case
    {
        char const* what;
        float width;
        core::Array<GridTrack> columns;
        GridAutoRepeat repeat;
        float gap;
        i32 childStart;
        float expectedWidth;
    };
    // The measured content width: the tracks with their gaps.
    Case const cases[] = {
        {"auto-fill of 100 with gap 10 in 330: 3 columns", 330.0f, Tracks({Fixed(100)}), {0, 1}, 10.0f, 0, 320.0f},
        {"a child on line 3 of two columns adds one", 1e30f, Tracks({Fixed(20), Fixed(20)}), {}, 0.0f, 3, 45.0f},
        // A start line past 1000 is placed on line 1000; an auto-fill track
        // of 0.001 repeats 1000 times, not 330,000.
        {"a start line past the cap", 1e30f, Tracks({Fixed(20), Fixed(20)}), {}, 0.0f, INT_MAX, 45.0f},
        {"a tiny auto-fill track", 330.0f, Tracks({Fixed(0.001f)}), {0, 1}, 0.0f, 0, 1.0f},
    };
    for (Case const& c : cases)
    {
        auto grid = MakeGrid(c.width,
                             [&](LayoutStyle& s)
                             {
                                 // Without a fixed width the grid is measured from its tracks and
                                 // the limits passed in.
                                 s.width = LayoutLength{};
                                 s.columnGap = c.gap;
                                 s.gridTemplateColumns = c.columns;
                                 s.gridAutoRepeat = c.repeat;
                             });
        AddSpan(*grid, c.childStart, 1, {5.0f, 5.0f});
        LayoutConstraints k;
        k.max = {c.width, 1e30f};
        // A width of 1e30 stands for no limit, so there is nothing percentages could refer to, and
        // -1 is passed instead.
        k.percentBase = {c.width >= 1e29f ? -1.0f : c.width, -1.0f};
        // The tolerance leaves room for the rounding of a thousand small tracks added up.
        EXPECT_NEAR(grid->Measure(k).x, c.expectedWidth, 1e-3f) << c.what;
    }
}

TEST(GridLayout, TrackSizing)
{
    // 1fr and 3fr share 400; unbounded, both size to their content.
    auto grid400 = MakeGrid(400.0f, [](LayoutStyle& s) { s.gridTemplateColumns = Tracks({Fr(1), Fr(3)}); });
    AddSpan(*grid400, 0, 1, {30.0f, 10.0f});
    LayoutBox* second = AddSpan(*grid400, 0, 1, {50.0f, 10.0f});
    grid400->UpdateLayout();
    // One share is 400 / (1 + 3) = 100, so the second column starts there.
    EXPECT_FLOAT_EQ(second->GetX(), 100.0f);
    LayoutStyle st = grid400->GetLayoutStyle();
    st.width = LayoutLength{};
    grid400->SetLayoutStyle(st);
    // With no width to share, the columns are as wide as their children: 30 + 50 = 80.
    EXPECT_FLOAT_EQ(grid400->Measure(LayoutConstraints{}).x, 80.0f);

    // A child across an auto and a fixed column grows only the auto one.
    auto grid = MakeGrid(400.0f, [](LayoutStyle& s) { s.gridTemplateColumns = Tracks({GridTrack{}, Fixed(50), Fixed(10)}); });
    // Of the 150 points the fixed column covers 50, so the auto column grows to 100, and the third
    // column starts at 100 + 50 = 150.
    AddSpan(*grid, 1, 2, {150.0f, 10.0f});
    LayoutBox* third = AddSpan(*grid, 3, 1);
    grid->UpdateLayout();
    EXPECT_FLOAT_EQ(third->GetX(), 150.0f);
}

// No columns are defined, so each child gets a new one as wide as its content, and the second
// starts at 10 in the same row.
TEST(GridLayout, ColumnFlowHasOneRow)
{
    auto grid = MakeGrid(300.0f, [](LayoutStyle& s) { s.gridAutoFlow = AutoFlow::Column; });
    LayoutBox* a = AddSpan(*grid, 0, 1, {10.0f, 10.0f});
    LayoutBox* b = AddSpan(*grid, 0, 1, {20.0f, 10.0f});
    grid->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*a), Rect(0.0f, 0.0f, 10.0f, 10.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*b), Rect(10.0f, 0.0f, 20.0f, 10.0f)));
}

// Built without MakeGrid, whose start alignments would prevent the stretch. Each column is (200 -
// 20) / 2 = 90 wide, and the second starts at 110.
TEST(GridLayout, StretchFillsTheCell)
{
    auto grid = MakeContainer(200.0f, 100.0f,
                              [](LayoutStyle& s)
                              {
                                  s.display = Display::Grid;
                                  s.gridTemplateColumns = Tracks({Fr(1), Fr(1)});
                                  s.gridTemplateRows = Tracks({Fr(1)});
                                  s.columnGap = 20.0f;
                              });
    AddSpan(*grid, 0, 1);
    // Centered in its column, the box keeps its 10 points at 110 + (90 - 10) / 2 = 150, while its
    // height still stretches to the row's 100.
    LayoutBox* b = AddBox(*grid, {10.0f, 10.0f}, [](LayoutStyle& s) { s.justifySelf = Align::Center; });
    grid->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*b), Rect(150.0f, 0.0f, 10.0f, 100.0f)));
}

} // namespace
} // namespace foundation::gui
