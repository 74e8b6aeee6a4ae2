// Flex lines, flexible lengths and alignment; stack and dock placement.
#include "LayoutTestSupport.h"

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

void Row(LayoutStyle& s)
{
    s.flexDirection = Direction::Row;
}

LayoutBox* AddBasis(Node& parent, float basis)
{
    return AddBox(parent, {0.0f, 10.0f}, [basis](LayoutStyle& s) { s.flexBasis = LayoutLength::Points(basis); });
}

TEST(FlowLayout, ColumnStacksAndStretches)
{
    auto root = MakeContainer(120.0f, 200.0f, [](LayoutStyle&) {});
    LayoutBox* a = AddBox(*root, {30.0f, 10.0f});
    LayoutBox* b = AddBox(*root, {50.0f, 20.0f}, [](LayoutStyle& s) { s.margin = {0.0f, 5.0f, 0.0f, 0.0f}; });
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
        float secondX;
    };
    // 3 x 40 does not fit 100; 2 x 50.2 = 100.4 still does (and shrinks).
    for (Case const c : {Case{40.0f, 40.0f}, Case{50.2f, 50.0f}})
    {
        auto root = MakeContainer(100.0f, 100.0f, [](LayoutStyle& s) { Row(s); s.flexWrap = Wrap::Wrap; s.alignContent = Justify::Start; });
        AddBasis(*root, c.basis);
        LayoutBox* second = AddBasis(*root, c.basis);
        LayoutBox* third = AddBasis(*root, c.basis);
        root->UpdateLayout();
        EXPECT_FLOAT_EQ(second->GetY(), 0.0f) << c.basis;
        EXPECT_FLOAT_EQ(second->GetX(), c.secondX) << c.basis;
        EXPECT_FLOAT_EQ(third->GetX(), 0.0f) << c.basis;
        EXPECT_FLOAT_EQ(third->GetY(), 10.0f) << c.basis;
    }
}

TEST(FlowLayout, FlexibleLengths)
{
    // Shrinking in proportion to the basis.
    auto shrink = MakeContainer(200.0f, 50.0f, Row);
    LayoutBox* a = AddBasis(*shrink, 100.0f);
    LayoutBox* b = AddBasis(*shrink, 300.0f);
    shrink->UpdateLayout();
    EXPECT_FLOAT_EQ(a->GetWidth(), 50.0f);
    EXPECT_FLOAT_EQ(b->GetWidth(), 150.0f);

    // A scrolling item shrinks down to its chrome; content keeps the other.
    auto scroll = MakeContainer(100.0f, 50.0f, Row);
    LayoutBox* s = AddBox(*scroll, {80.0f, 10.0f}, [](LayoutStyle& st) { st.overflowX = Overflow::Scroll; });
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
        if (c.row < 200.0f)
            AddBasis(*row, 200.0f);
        row->UpdateLayout();
        EXPECT_FLOAT_EQ(item->GetWidth(), c.expected) << "row " << c.row << " min " << c.min.value;
    }
}

TEST(FlowLayout, MeasuringLeavesGrowthOut)
{
    auto row = MakeContainer(0.0f, 0.0f, Row);
    LayoutStyle st = row->GetLayoutStyle();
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

TEST(FlowLayout, JustifyTable)
{
    struct Case
    {
        char const* what;
        Justify justify;
        float basis;
        int count;
        float firstX, secondX;
    };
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
                                  s.flexShrink = 0.0f;
                              });
        row->UpdateLayout();
        EXPECT_FLOAT_EQ(items[0]->GetX(), c.firstX) << c.what;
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
    LayoutBox* c = AddBox(*row, {0.0f, 10.0f}, [](LayoutStyle& s) { s.flexBasis = LayoutLength::Points(30.0f); s.order = -1; });
    row->UpdateLayout();
    // Order c, a, b from the right edge.
    EXPECT_FLOAT_EQ(c->GetX(), 70.0f);
    EXPECT_FLOAT_EQ(a->GetX(), 60.0f);
    EXPECT_FLOAT_EQ(b->GetX(), 40.0f);
}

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

TEST(FlowLayout, StackAligns)
{
    auto stack = MakeContainer(200.0f, 100.0f, [](LayoutStyle& s) { s.display = Display::Stack; s.justifyItems = Align::Center; });
    stack->SetPadding({10.0f, 10.0f, 10.0f, 10.0f});
    LayoutBox* a = AddBox(*stack, {40.0f, 20.0f});
    LayoutBox* b = AddBox(*stack, {60.0f, 20.0f}, [](LayoutStyle& s) { s.alignSelf = Align::End; });
    stack->UpdateLayout();
    EXPECT_TRUE(SameRect(BoundsOf(*a), Rect(80.0f, 10.0f, 40.0f, 80.0f)));
    EXPECT_TRUE(SameRect(BoundsOf(*b), Rect(70.0f, 70.0f, 60.0f, 20.0f)));
}

TEST(FlowLayout, DockSides)
{
    for (bool rtl : {false, true})
    {
        auto dock = MakeContainer(200.0f, 100.0f, [](LayoutStyle& s) { s.display = Display::Dock; });
        dock->rightToLeft = rtl;
        LayoutBox* fill = AddBox(*dock, {5.0f, 5.0f});
        LayoutBox* start = AddBox(*dock, {30.0f, 10.0f}, [](LayoutStyle& s) { s.dock = Dock::Start; });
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
            EXPECT_TRUE(SameRect(BoundsOf(*start), Rect(170.0f, 0.0f, 30.0f, 100.0f))) << "start docks right";
            EXPECT_TRUE(SameRect(BoundsOf(*top), Rect(0.0f, 0.0f, 170.0f, 20.0f)));
            EXPECT_TRUE(SameRect(BoundsOf(*fill), Rect(0.0f, 20.0f, 170.0f, 80.0f)));
        }
    }
}

} // namespace
} // namespace foundation::gui
