// Layout lengths, constraints and the slots of changed layout fields.
#include "Foundation/Gui/Nodes/LayoutStyle.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

TEST(LayoutStyle, LengthsResolveAgainstTheirBase)
{
    struct Row
    {
        LayoutLength length;
        float base;
        float expected; // NAN: nothing
    };
    Row const rows[] = {
        {LayoutLength::Points(12.0f), -1.0f, 12.0f},
        {LayoutLength::Percent(25.0f), 200.0f, 50.0f},
        {LayoutLength::Percent(25.0f), -1.0f, NAN},
        {LayoutLength{LayoutUnit::Mixed, 10.0f, 50.0f}, 100.0f, 60.0f},
        {LayoutLength{LayoutUnit::Mixed, 10.0f, 50.0f}, -0.5f, NAN},
        {LayoutLength{}, 100.0f, NAN},
        {LayoutLength{LayoutUnit::MaxContent, 5.0f, 0.0f}, 100.0f, NAN},
    };
    for (Row const& row : rows)
    {
        core::Optional<f32> const got = row.length.Resolve(row.base);
        if (std::isnan(row.expected))
            EXPECT_FALSE(got.HasValue()) << int(row.length.unit) << " base " << row.base;
        else
            EXPECT_EQ(got.HasValue() ? got.Value() : -1.0f, row.expected) << int(row.length.unit);
    }

    LayoutConstraints const tight = LayoutConstraints::Tight({10.0f, 20.0f}, {-1.0f, -1.0f});
    EXPECT_TRUE(tight.fixedWidth && tight.fixedHeight);
    EXPECT_TRUE(tight == LayoutConstraints::Tight({10.0f, 20.0f}, {-1.0f, -1.0f}));
    LayoutConstraints nan = tight;
    nan.min.x = NAN;
    EXPECT_FALSE(nan == nan) << "NaN never matches";
}

TEST(LayoutStyle, ChangedFieldsNameTheirSlots)
{
    struct Row
    {
        char const* what;
        void (*change)(LayoutStyle&);
        StyleSlot slot;
    };
    Row const rows[] = {
        {"width", [](LayoutStyle& s) { s.width = LayoutLength::Points(1.0f); }, 9},
        {"top", [](LayoutStyle& s) { s.top.percent = 1.0f; }, 15},
        {"aspect ratio", [](LayoutStyle& s) { s.aspectRatio = 1.5f; }, 65},
        {"margin top percent", [](LayoutStyle& s) { s.marginPercent.top = 5.0f; }, 5},
        {"margin left", [](LayoutStyle& s) { s.margin.left = 5.0f; }, 8},
        {"column gap percent", [](LayoutStyle& s) { s.columnGapPercent = 5.0f; }, 25},
        {"track", [](LayoutStyle& s) { s.gridTemplateRows.PushBack(GridTrack{}); }, 42},
        {"auto repeat", [](LayoutStyle& s) { s.gridAutoRepeat.count = 2; }, 41},
        {"grid row", [](LayoutStyle& s) { s.gridRow.span = 2; }, 46},
        {"scrollbar visibility", [](LayoutStyle& s) { s.scrollbarVisibility = ScrollbarVisibility::Overlay; }, 50},
    };
    for (Row const& row : rows)
    {
        LayoutStyle changed;
        row.change(changed);
        StyleSlotSet const slots = ChangedLayoutSlots(LayoutStyle{}, changed);
        EXPECT_TRUE(slots.Has(row.slot)) << row.what;
        StyleSlotSet only;
        only.Set(row.slot);
        EXPECT_TRUE(slots == only) << row.what << ": exactly one slot";
    }
    EXPECT_TRUE(ChangedLayoutSlots(LayoutStyle{}, LayoutStyle{}).IsEmpty());

    // Tracks compare track by track.
    LayoutStyle a;
    a.gridTemplateColumns.PushBack(GridTrack{LayoutLength::Points(10.0f), LayoutLength::Points(10.0f), 0.0f});
    LayoutStyle b = a;
    EXPECT_TRUE(ChangedLayoutSlots(a, b).IsEmpty());
    b.gridTemplateColumns[0].fr = 1.0f;
    EXPECT_TRUE(ChangedLayoutSlots(a, b).Has(41));
}

} // namespace
} // namespace foundation::gui
