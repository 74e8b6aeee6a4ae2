// Flex lines, flexible lengths and alignment; stack and dock placement.
#include "LayoutTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace foundation::gui
{
namespace
{

using testing::AddBox;
using testing::BoundsOf;
using testing::LayoutBox;
using testing::MakeContainer;
using testing::SameRect;

// Checks the layout of flex, stack and dock containers against boxes worked out by hand. Each test
// sets a style on a container, adds boxes of known content size, runs UpdateLayout or Measure, and
// compares the positions and sizes that come out. Nothing has a size or place until that call, so
// style and box fields are set before it. The last test has no fixed numbers: it computes its
// expected boxes from the written rules and demands exact equality on several layout passes over
// one tree.
void Row(LayoutStyle& s)
{
    s.flexDirection = Direction::Row;
}

// The content is 0 wide, so in a row the width comes from the basis alone, and no content minimum
// stops the box from shrinking. The height of 10 gives each line its thickness.
LayoutBox* AddBasis(Node& parent, float basis)
{
    return AddBox(parent, {0.0f, 10.0f}, [basis](LayoutStyle& s) { s.flexBasis = LayoutLength::Points(basis); });
}

// The container's style is left alone, so this also fixes the defaults: children run down a column
// and stretch across its 120 points.
TEST(FlowLayout, ColumnStacksAndStretches)
{
    auto root = MakeContainer(120.0f, 200.0f, [](LayoutStyle&) {});
    LayoutBox* a = AddBox(*root, {30.0f, 10.0f});
    // The second margin entry is the top one: the box starts at 10 + 5 = 15 and ends at 35, where
    // the next one begins.
    LayoutBox* b = AddBox(*root, {50.0f, 20.0f}, [](LayoutStyle& s) { s.margin = {0.0f, 5.0f, 0.0f, 0.0f}; });
    // An alignment of its own switches the stretch off, so the box keeps its 40 points and sits at
    // 120 - 40 = 80.
    LayoutBox* c = AddBox(*root, {40.0f, 10.0f}, [](LayoutStyle& s) { s.alignSelf = Align::End; });
    root->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*a), Rect(0.0f, 0.0f, 120.0f, 10.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*b), Rect(0.0f, 15.0f, 120.0f, 20.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*c), Rect(80.0f, 35.0f, 40.0f, 10.0f)));
}

TEST(FlowLayout, WrapUsesHalfAPointOfTolerance)
{
    struct Case
    {
        float basis;
        // X of the second box, which shows whether the first line was shrunk: 40 is the plain
        // basis, while 50 is half of the 100 points after 50.2 gave way.
        float secondX;
    };
    // 3 x 40 does not fit 100; 2 x 50.2 = 100.4 still does (and shrinks).
    for (Case const c : {Case{40.0f, 40.0f}, Case{50.2f, 50.0f}})
    {
        // Packing the lines at the start puts the second line directly under the first, at y 10;
        // any share of the free height would move it.
        auto root = MakeContainer(100.0f, 100.0f, [](LayoutStyle& s) { Row(s); s.flexWrap = Wrap::Wrap; s.alignContent = Justify::Start; });
        AddBasis(*root, c.basis);
        LayoutBox* second = AddBasis(*root, c.basis);
        LayoutBox* third = AddBasis(*root, c.basis);
        root->UpdateLayout();
        EXPECT_FLOAT_EQ(second->GetY(), 0.0f) << c.basis;
        EXPECT_FLOAT_EQ(second->GetX(), c.secondX) << c.basis;
        // X back at 0 together with y 10 shows that the third box opened a new line in both cases.
        EXPECT_FLOAT_EQ(third->GetX(), 0.0f) << c.basis;
        EXPECT_FLOAT_EQ(third->GetY(), 10.0f) << c.basis;
    }
}

TEST(FlowLayout, FlexibleLengths)
{
    // Shrinking in proportion to the basis.
    auto shrink = MakeContainer(200.0f, 50.0f, Row);
    // The bases add up to 400 in a row of 200, so 200 must go. Split 100 to 300, that takes 50
    // from the first and 150 from the second.
    LayoutBox* a = AddBasis(*shrink, 100.0f);
    LayoutBox* b = AddBasis(*shrink, 300.0f);
    shrink->UpdateLayout();
    EXPECT_FLOAT_EQ(a->GetWidth(), 50.0f);
    EXPECT_FLOAT_EQ(b->GetWidth(), 150.0f);

    // A scrolling item shrinks down to its chrome; content keeps the other.
    auto scroll = MakeContainer(100.0f, 50.0f, Row);
    LayoutBox* s = AddBox(*scroll, {80.0f, 10.0f}, [](LayoutStyle& st) { st.overflowX = Overflow::Scroll; });
    // The padding of 4 + 4 is the chrome, a floor of 8. The other box holds on to its 80 points of
    // content, so this one is left with 100 - 80 = 20, still above that floor.
    s->SetPadding({4.0f, 0.0f, 4.0f, 0.0f});
    LayoutBox* t = AddBox(*scroll, {80.0f, 10.0f});
    scroll->UpdateLayout();
    EXPECT_FLOAT_EQ(s->GetWidth(), 20.0f);
    EXPECT_FLOAT_EQ(t->GetWidth(), 80.0f);

    // Minimums: 30 % of 400 is not applied again; 120 points is.
    struct MinCase
    {
        LayoutLength min;
        float row, expected;
    };
    // In the row of 400 the item fits: the percentage minimum (120) leaves its basis of 50 alone,
    // while the one in points raises it to 120. In the row of 150 the item and its neighbour ask
    // for 250, and a plain shrink would leave the item 50 - 100 * 50 / 250 = 30. There both
    // minimums hold: 30 % of 150 is 45, and 120 points stay 120.
    for (MinCase const c : {MinCase{LayoutLength::Percent(30.0f), 400.0f, 50.0f},
                            MinCase{LayoutLength::Points(120.0f), 400.0f, 120.0f},
                            MinCase{LayoutLength::Percent(30.0f), 150.0f, 45.0f},
                            MinCase{LayoutLength::Points(120.0f), 150.0f, 120.0f}})
    {
        auto row = MakeContainer(c.row, 50.0f, Row);
        LayoutBox* item = AddBox(*row, {0.0f, 10.0f},
                                 [&](LayoutStyle& st)
                                 {
                                     st.flexBasis = LayoutLength::Points(50.0f);
                                     st.minWidth = c.min;
                                 });
        // Only the narrow rows get a neighbour of 200, which pushes them into shrinking; in the
        // wide rows the item is alone and has room to spare.
        if (c.row < 200.0f)
            AddBasis(*row, 200.0f);
        row->UpdateLayout();
        EXPECT_FLOAT_EQ(item->GetWidth(), c.expected) << "row " << c.row << " min " << c.min.value;
    }
}

// Measure reports what the content needs: 30 + 20 = 50, although 200 points are on offer and the
// first box could grow into them.
TEST(FlowLayout, MeasuringLeavesGrowthOut)
{
    auto row = MakeContainer(0.0f, 0.0f, Row);
    LayoutStyle st = row->GetLayoutStyle();
    // A default length clears the fixed size of 0 by 0 the container was made with; otherwise that
    // size and not the children would decide the result.
    st.width = LayoutLength{};
    st.height = LayoutLength{};
    row->SetLayoutStyle(st);
    AddBox(*row, {30.0f, 10.0f}, [](LayoutStyle& s) { s.flexGrow = 1.0f; });
    AddBox(*row, {20.0f, 10.0f});
    LayoutConstraints c;
    c.max = {200.0f, 1e30f};
    c.percentBase = {200.0f, -1.0f};
    core::Float2 const size = row->Measure(c);
    EXPECT_FLOAT_EQ(size.x, 50.0f);
    EXPECT_FLOAT_EQ(size.y, 10.0f);
}

// Two items of 40 leave 120 of the 200 points free, and the table says where that space goes.
TEST(FlowLayout, JustifyTable)
{
    struct Case
    {
        char const* what;
        Justify justify;
        float basis;
        int count;
        // The x of each item; secondX is not looked at when count is 1.
        float firstX, secondX;
    };
    // Between puts all 120 in the middle: 40 + 120 = 160. Around gives each item 60, half on
    // either side: 30, then 30 + 40 + 60 = 130. Evenly makes three gaps of 40: 40, then 120. Two
    // items of 150 overflow by 100, and centering puts half of that before the start: -50, then
    // 100.
    Case const cases[] = {
        {"space-between, one item", Justify::SpaceBetween, 40.0f, 1, 0.0f, 0.0f},
        {"space-between", Justify::SpaceBetween, 40.0f, 2, 0.0f, 160.0f},
        {"space-around", Justify::SpaceAround, 40.0f, 2, 30.0f, 130.0f},
        {"space-evenly", Justify::SpaceEvenly, 40.0f, 2, 40.0f, 120.0f},
        {"end", Justify::End, 40.0f, 2, 120.0f, 160.0f},
        {"center overflows both sides", Justify::Center, 150.0f, 2, -50.0f, 100.0f},
    };
    for (Case const& c : cases)
    {
        auto row = MakeContainer(200.0f, 50.0f, [&](LayoutStyle& s) { Row(s); s.justifyContent = c.justify; });
        LayoutBox* items[2] = {};
        for (int i = 0; i < c.count; ++i)
            items[i] = AddBox(*row, {0.0f, 10.0f},
                              [&](LayoutStyle& s)
                              {
                                  s.flexBasis = LayoutLength::Points(c.basis);
                                  // Without this the two items of 150 would shrink to 100 each,
                                  // and the centered case would have no overflow left to show.
                                  s.flexShrink = 0.0f;
                              });
        row->UpdateLayout();
        EXPECT_FLOAT_EQ(items[0]->GetX(), c.firstX) << c.what;
        // A row of one item leaves items[1] null, so it must not be read.
        if (c.count > 1)
        {
            EXPECT_FLOAT_EQ(items[1]->GetX(), c.secondX) << c.what;
        }
    }
}

TEST(FlowLayout, OrderAndReverse)
{
    auto row = MakeContainer(100.0f, 50.0f, [](LayoutStyle& s) { s.flexDirection = Direction::RowReverse; });
    LayoutBox* a = AddBasis(*row, 10.0f);
    LayoutBox* b = AddBasis(*row, 20.0f);
    // Added last but placed first, because -1 sorts before the order the others have by default;
    // those two keep the sequence they were added in.
    LayoutBox* c = AddBox(*row, {0.0f, 10.0f}, [](LayoutStyle& s) { s.flexBasis = LayoutLength::Points(30.0f); s.order = -1; });
    row->UpdateLayout();
    // Order c, a, b from the right edge.
    EXPECT_FLOAT_EQ(c->GetX(), 70.0f);
    // The row fills leftwards from 100: c takes 70 to 100, a takes 60 to 70 and b takes 40 to 60.
    EXPECT_FLOAT_EQ(a->GetX(), 60.0f);
    EXPECT_FLOAT_EQ(b->GetX(), 40.0f);
}

// Items shift down until their baselines meet the lowest one. The tall box has it at 25 and stays
// at the top; the small one moves by 25 - 8 = 17.
TEST(FlowLayout, BaselineAlignment)
{
    auto row = MakeContainer(200.0f, 100.0f, [](LayoutStyle& s) { Row(s); s.alignItems = Align::Baseline; });
    LayoutBox* tall = AddBox(*row, {20.0f, 30.0f});
    tall->baseline = 25.0f;
    LayoutBox* small = AddBox(*row, {20.0f, 10.0f});
    small->baseline = 8.0f;
    row->UpdateLayout();
    EXPECT_FLOAT_EQ(tall->GetY(), 0.0f);
    EXPECT_FLOAT_EQ(small->GetY(), 17.0f);
}

// Stack children do not push each other along: each is aligned by itself in the same area, here
// 180 by 80 at (10, 10) inside the padding.
TEST(FlowLayout, StackAligns)
{
    auto stack = MakeContainer(200.0f, 100.0f, [](LayoutStyle& s) { s.display = Display::Stack; s.justifyItems = Align::Center; });
    stack->SetPadding({10.0f, 10.0f, 10.0f, 10.0f});
    LayoutBox* a = AddBox(*stack, {40.0f, 20.0f});
    LayoutBox* b = AddBox(*stack, {60.0f, 20.0f}, [](LayoutStyle& s) { s.alignSelf = Align::End; });
    stack->UpdateLayout();
    // Centered across: 10 + (180 - 40) / 2 = 80. Vertically nothing is set, so the box stretches
    // to the full 80.
    EXPECT_TRUE(SameRect(BoundsOf(*a), Rect(80.0f, 10.0f, 40.0f, 80.0f)));
    // Centered across at 10 + (180 - 60) / 2 = 70; its own end alignment replaces the stretch and
    // puts it at 90 - 20 = 70.
    EXPECT_TRUE(SameRect(BoundsOf(*b), Rect(70.0f, 70.0f, 60.0f, 20.0f)));
}

TEST(FlowLayout, DockSides)
{
    for (bool rtl : {false, true})
    {
        auto dock = MakeContainer(200.0f, 100.0f, [](LayoutStyle& s) { s.display = Display::Dock; });
        dock->rightToLeft = rtl;
        // No dock side is set, so this box gets what the docked ones leave. It is added first,
        // which shows that the remainder is handed out last whatever the child order.
        LayoutBox* fill = AddBox(*dock, {5.0f, 5.0f});
        LayoutBox* start = AddBox(*dock, {30.0f, 10.0f}, [](LayoutStyle& s) { s.dock = Dock::Start; });
        // Docked after the start box, so it spans only the 170 points that one left; the start box
        // has the full height because it came first.
        LayoutBox* top = AddBox(*dock, {30.0f, 20.0f}, [](LayoutStyle& s) { s.dock = Dock::Top; });
        dock->UpdateLayout();
        if (!rtl)
        {
            EXPECT_TRUE(SameRect(BoundsOf(*start), Rect(0.0f, 0.0f, 30.0f, 100.0f)));
            EXPECT_TRUE(SameRect(BoundsOf(*top), Rect(30.0f, 0.0f, 170.0f, 20.0f)));
            EXPECT_TRUE(SameRect(BoundsOf(*fill), Rect(30.0f, 20.0f, 170.0f, 80.0f)));
        }
        else
        {
            // Right to left, start means the right edge, 200 - 30 = 170, and the other two move to
            // x 0 with their sizes unchanged.
            EXPECT_TRUE(SameRect(BoundsOf(*start), Rect(170.0f, 0.0f, 30.0f, 100.0f))) << "start docks right";
            EXPECT_TRUE(SameRect(BoundsOf(*top), Rect(0.0f, 0.0f, 170.0f, 20.0f)));
            EXPECT_TRUE(SameRect(BoundsOf(*fill), Rect(0.0f, 20.0f, 170.0f, 80.0f)));
        }
    }
}


// Wrapped rows and columns of many lines, from a plain reference of the
// rules: each line takes items while they fit with half a point to spare,
// items run from the line's start with the gap between, lines stack from
// the cross start (the last first for wrap-reverse), content sizes round up
// to the pixel grid (ceil(v * s - 0.001) / s) and both edges of a box snap
// to it (round(v * s) / s). Laid out from scratch, again as a whole tree,
// and again after a wider box and back, every box is the reference's to
// the bit.
TEST(FlowLayout, WrappedLinesPlaceAsTheirReference)
{
    struct Case
    {
        Direction direction;
        Wrap wrap;
        int items;
        float scale;
        bool rightToLeft;
        // Adds fractions to the content sizes, so that rounding to the pixel grid has something to
        // do.
        bool fractional;
    };
    Case const cases[] = {
        {Direction::Row, Wrap::Wrap, 1, 1.0f, false, false},
        {Direction::Row, Wrap::Wrap, 7, 1.0f, false, true},
        {Direction::Row, Wrap::Wrap, 40, 1.0f, false, false},
        {Direction::Row, Wrap::WrapReverse, 23, 2.0f, false, true},
        {Direction::Row, Wrap::Wrap, 31, 1.5f, true, true},
        {Direction::Column, Wrap::Wrap, 19, 1.0f, false, true},
        {Direction::Column, Wrap::WrapReverse, 40, 3.0f, false, false},
        {Direction::Column, Wrap::Wrap, 12, 1.25f, true, true},
    };
    // The two gaps differ, so mixing up the main and the cross gap would show in the boxes.
    constexpr float kMainGap = 3.0f;
    constexpr float kCrossGap = 2.0f;
    // Gives item i its size as (main, cross) whatever the direction. Item 5 is 10 + 35 % 23 = 22
    // by 5 + 15 % 11 = 9; with fractions it is 22.685 by 9.3425.
    auto contentOf = [](Case const& c, int i)
    {
        float const main = 10.0f + static_cast<float>((i * 7) % 23), cross = 5.0f + static_cast<float>((i * 3) % 11);
        float const extra = c.fractional ? 0.137f * static_cast<float>(i % 9) : 0.0f;
        return core::Float2(main + extra, cross + extra * 0.5f);
    };
    for (Case const& c : cases)
    {
        bool const row = c.direction == Direction::Row;
        for (float const mainSize : {100.0f, 137.0f})
        {
            auto root = MakeContainer(row ? mainSize : 1000.0f, row ? 1000.0f : mainSize,
                                      [&](LayoutStyle& s)
                                      {
                                          s.flexDirection = c.direction;
                                          s.flexWrap = c.wrap;
                                          s.alignItems = Align::Start;
                                          s.alignContent = Justify::Start;
                                          // The column gap lies between boxes side by side, so it
                                          // is the main gap in a row but the gap between lines in
                                          // a column.
                                          s.columnGap = row ? kMainGap : kCrossGap;
                                          s.rowGap = row ? kCrossGap : kMainGap;
                                      });
            root->scale = c.scale;
            root->rightToLeft = c.rightToLeft;
            std::vector<LayoutBox*> boxes;
            for (int i = 0; i < c.items; ++i)
            {
                core::Float2 const content = contentOf(c, i);
                // AddBox takes width and height, so a column needs main and cross exchanged.
                boxes.push_back(AddBox(*root, row ? content : core::Float2(content.y, content.x)));
            }
            // The reference: sizes on the grid, lines, then boxes.
            float const s = c.scale;
            // Rounds up, but forgives float noise: at scale 1, 22.685 becomes 23, while 10.0004
            // stays 10 because 0.001 is taken off first.
            auto onGrid = [s](float v) { return std::ceil(v * s - 0.001f) / s; };
            auto snap = [s](float v) { return std::round(v * s) / s; };
            // The root's own box is on the grid too: the flow has its size.
            float const mainAvail = snap(mainSize);
            std::vector<float> mains, crosses;
            for (int i = 0; i < c.items; ++i)
            {
                mains.push_back(onGrid(contentOf(c, i).x));
                crosses.push_back(onGrid(contentOf(c, i).y));
            }
            // A run of consecutive items, by index into mains and crosses, with the largest cross
            // size among them.
            struct Line
            {
                int first, count;
                float cross;
            };
            // Starting with one empty line keeps lines.back() valid from the first item on.
            std::vector<Line> lines{{0, 0, 0.0f}};
            float extent = 0.0f;
            for (int i = 0; i < c.items; ++i)
            {
                Line* line = &lines.back();
                // The first item of a line is accepted whatever its size, so no line stays empty.
                // With the plain sizes and 100 points, items 0 to 3 (10, 17, 24, 31) reach 91 with
                // their gaps; item 4 would make it 91 + 3 + 15 = 109, above 100.5, and opens the
                // next line.
                if (line->count != 0 && extent + kMainGap + mains[i] + 0.0f > mainAvail + 0.5f)
                {
                    lines.push_back({i, 0, 0.0f});
                    line = &lines.back();
                }
                // On a line just opened count is 0, so the old extent is dropped and no gap is put
                // before its first item.
                extent = (line->count != 0 ? extent + kMainGap : 0.0f) + mains[i] + 0.0f;
                ++line->count;
                line->cross = std::max(line->cross, crosses[i]);
            }
            std::vector<Rect> expected(static_cast<size_t>(c.items));
            float crossStart = 0.0f;
            for (size_t l = 0; l < lines.size(); ++l)
            {
                // For wrap-reverse the lines are read from the last to the first while crossStart
                // still grows, so the last line lands at the cross start.
                Line const& line = lines[c.wrap == Wrap::WrapReverse ? lines.size() - 1 - l : l];
                float offset = 0.0f;
                for (int i = line.first; i < line.first + line.count; ++i)
                {
                    float const x = row ? offset : crossStart, y = row ? crossStart : offset;
                    float const w = row ? mains[i] : crosses[i], h = row ? crosses[i] : mains[i];
                    float const px = snap(x), py = snap(y);
                    // The size is the difference of the two snapped edges, not a rounded w or h;
                    // the two can differ in the last bit.
                    expected[static_cast<size_t>(i)] = Rect(px, py, snap(x + w) - px, snap(y + h) - py);
                    // The results are compared bit for bit, so regrouping these sums may break the
                    // match at scales such as 1.5 or 3, where grid positions are not exact floats.
                    // The gap after the last item does no harm, as offset restarts with the next
                    // line.
                    offset += mains[i] + 0.0f + kMainGap + 0.0f;
                }
                crossStart += line.cross + kCrossGap + 0.0f;
            }
            // Mirrors the finished boxes inside the root's width: in 100 points, a box at 0 that
            // is 18 wide moves to 82. Columns are mirrored too, so their first line ends up on the
            // right.
            if (c.rightToLeft)
            {
                float const width = snap(row ? mainSize : 1000.0f);
                for (Rect& r : expected)
                    r.x = 0.0f + (0.0f + width) - (r.x + r.width);
            }
            auto check = [&](char const* when)
            {
                for (int i = 0; i < c.items; ++i)
                {
                    Rect const got = BoundsOf(*boxes[static_cast<size_t>(i)]);
                    Rect const& want = expected[static_cast<size_t>(i)];
                    // Plain equality rather than a tolerance: a pass that is off by one bit fails.
                    EXPECT_TRUE(got.x == want.x && got.y == want.y && got.width == want.width &&
                                got.height == want.height)
                        << when << ", " << (row ? "row" : "column") << " of " << c.items << " at scale " << c.scale
                        << ", main " << mainSize << ", item " << i << ": got (" << got.x << ", " << got.y << ", "
                        << got.width << ", " << got.height << "), expected (" << want.x << ", " << want.y << ", "
                        << want.width << ", " << want.height << ")";
                }
            };
            root->UpdateLayout();
            check("from scratch");
            // Nothing has changed since the last pass, so the tree has to be asked for a new
            // layout or the second check would only read the old boxes.
            root->RequestLayoutTree();
            root->UpdateLayout();
            check("as a whole tree again");
            // Laid out wider, then back: the narrow run comes back from
            // those kept.
            LayoutStyle st = root->GetLayoutStyle();
            // Keeps the narrow length for the way back. With 41 points more the lines break
            // elsewhere: of the plain sizes, 141 points take items 0 to 5 on the first line
            // instead of 0 to 3.
            LayoutLength const main = row ? st.width : st.height;
            (row ? st.width : st.height) = LayoutLength::Points(mainSize + 41.0f);
            root->SetLayoutStyle(st);
            // The wide size has to be laid out for real; without this call the style would return
            // to the narrow one with nothing in between.
            root->UpdateLayout();
            (row ? st.width : st.height) = main;
            root->SetLayoutStyle(st);
            root->RequestLayoutTree();
            root->UpdateLayout();
            check("after a wider box and back");
        }
    }
}

} // namespace
} // namespace foundation::gui
