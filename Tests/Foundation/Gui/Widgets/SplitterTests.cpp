// The splitter: weighted sharing above minimums, pane synchronisation, the
// weights text, handle drags, keys, values and double clicks; and the panel,
// separator and spacer.
#include <cmath>

#include "Foundation/Gui/Input/Keymap.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Widgets/Panel.h"
#include "Foundation/Gui/Widgets/Splitter.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>

namespace foundation::gui
{
namespace
{

// A splitter of fixed size with a number of empty panels as panes, and a count of its resize
// reports. Style and minimum changes show in the sizes after the next Layout call.
struct SplitterRig
{
    // The callback goes in after the panes, so reports raised while the panes are added are not
    // counted. The splitter member is created before this body runs, although it is declared
    // further down.
    explicit SplitterRig(usize panes, f32 width = 400.0f)
    {
        LayoutStyle style = splitter->GetLayoutStyle();
        style.width = LayoutLength::Points(width);
        style.height = LayoutLength::Points(100.0f);
        splitter->SetLayoutStyle(style);
        for (usize i = 0; i < panes; ++i)
            Add();
        splitter->SetOnResized([this] { ++resized; });
    }
    // The local reference ends with this call; the returned one stays good because the splitter
    // keeps the pane as its child.
    Panel& Add()
    {
        auto pane = core::MakeRef<Panel>(core::DefaultAllocator());
        splitter->AddChild(pane.Get());
        return *pane;
    }
    void Layout() { splitter->UpdateLayout(); }
    // Copies the sizes, so a test can compare them as a whole and keep them across a later layout
    // or move.
    std::vector<f32> Sizes() const
    {
        std::vector<f32> sizes;
        for (f32 size : splitter->GetPaneSizes())
            sizes.push_back(size);
        return sizes;
    }
    core::RefPtr<Splitter> splitter = core::MakeRef<Splitter>(core::DefaultAllocator());
    int resized = 0;
};

// Reads the whole style, changes one field and writes it back, which keeps the node's other layout
// settings.
void SplitterMinWidth(Node& node, f32 width)
{
    LayoutStyle style = node.GetLayoutStyle();
    style.minWidth = LayoutLength::Points(width);
    node.SetLayoutStyle(style);
}

KeyEvent SplitterKey(Node& target, KeyCode key, u32 modifiers = 0)
{
    return KeyEvent(EventType::KeyDown, &target, static_cast<u32>(key), modifiers);
}

TEST(SplitterLayout, WeightsShareTheFreeLengthAboveMinimums)
{
    SplitterRig rig(3);
    // Three panes and the two handles between them are all children, in the order pane, handle,
    // pane, handle, pane. Pane i is child 2i and handle i is child 2i + 1.
    ASSERT_EQ(rig.splitter->ChildCount(), 5u);
    EXPECT_EQ(rig.splitter->GetHandleCount(), 2u);
    EXPECT_EQ(rig.splitter->GetChildAt(1), rig.splitter->GetHandle(0));
    EXPECT_TRUE(rig.splitter->GetHandle(0)->HasClass(u8"horizontal"));
    EXPECT_EQ(rig.splitter->GetHandle(0)->GetCursor(), Cursor::EwResize);
    f32 const weights[] = {1.0f, 2.0f, 1.0f};
    // Two handles of 6 px leave 400 - 12 = 388 px. Weights 1:2:1 split that into 97, 194 and 97,
    // and the last pane starts at 97 + 6 + 194 + 6 = 303.
    rig.splitter->SetWeights(core::Span<f32 const>(weights, 3));
    EXPECT_EQ(rig.resized, 1);
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{97.0f, 194.0f, 97.0f}));
    EXPECT_EQ(rig.splitter->GetHandle(0)->GetPosition().x, 97.0f);
    EXPECT_EQ(rig.splitter->GetPane(2)->GetPosition().x, 303.0f);
    EXPECT_EQ(rig.resized, 1) << "layout never reports a resize";

    // The first pane's share of 97 is below 150, so it is held there. The other two divide the
    // remaining 388 - 150 = 238 by their weights 2:1.
    SplitterMinWidth(*rig.splitter->GetPane(0), 150.0f);
    rig.Layout();
    EXPECT_EQ(rig.Sizes()[0], 150.0f);
    EXPECT_NEAR(rig.Sizes()[1], 238.0f * 2.0f / 3.0f, 1e-3);
    EXPECT_NEAR(rig.Sizes()[2], 238.0f / 3.0f, 1e-3);

    // The minimums now add up to 450, more than the 388 available. Each pane gets its minimum and
    // the content runs past the splitter's length.
    SplitterMinWidth(*rig.splitter->GetPane(1), 200.0f);
    SplitterMinWidth(*rig.splitter->GetPane(2), 100.0f);
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{150.0f, 200.0f, 100.0f})) << "minimums at least the free length";

    // Handles stand between panes, so one pane and no pane both have none; the count must not wrap
    // below zero.
    SplitterRig one(1);
    EXPECT_EQ(one.splitter->GetHandleCount(), 0u);
    SplitterRig none(0);
    EXPECT_EQ(none.splitter->GetHandleCount(), 0u);
    EXPECT_EQ(none.splitter->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(0.0f, 0.0f));
}

// Shares above minimums are water filling: each pane gets the larger of its
// minimum and weight times one level, the level found by bisection so the
// shares fill the free length exactly. A handle moved anywhere then moves
// only its two panes, keeps their sum, and stops at either one's minimum.
std::vector<double> WaterFill(std::vector<double> const& weights, std::vector<double> const& minimums, double free)
{
    double sum = 0;
    for (double m : minimums)
        sum += m;
    // Minimums that already fill the length leave nothing to share. Returning here also gives the
    // search below its starting point: at level 0 the total is under the free length.
    if (sum >= free)
        return minimums;
    double lo = 0, hi = 1;
    // Total length at a given level. With weights 1, 2, 1, minimums 150, 0, 0 and 388 free, level
    // 79.33 gives 150 + 158.67 + 79.33 = 388.
    auto filled = [&](double level)
    {
        double total = 0;
        for (size_t i = 0; i < weights.size(); ++i)
            total += std::max(minimums[i], weights[i] * level);
        return total;
    };
    // Doubles the upper end until it fills the length. This needs a positive weight: if all were
    // zero the total would stay at the minimums and the loop would not end.
    while (filled(hi) < free)
        hi *= 2;
    // Keeps lo below the wanted level and hi at or above it, moving one of them to the middle each
    // time. 200 halvings go well past what a double can tell apart.
    for (int i = 0; i < 200; ++i)
        (filled((lo + hi) / 2) < free ? lo : hi) = (lo + hi) / 2;
    std::vector<double> sizes;
    for (size_t i = 0; i < weights.size(); ++i)
        sizes.push_back(std::max(minimums[i], weights[i] * hi));
    return sizes;
}

TEST(SplitterLayout, SharesAreWaterFillingAndMovesKeepThePairsSum)
{
    // A fixed seed and plain remainders, since the standard fixes this generator's output but not
    // that of its distributions. A failing round number therefore names the same case on every
    // platform.
    std::mt19937 random(2027);
    double const weightChoices[] = {0.5, 1, 2, 3, 7};
    double const minimumChoices[] = {0, 0, 20, 50, 90, 130};
    for (int round = 0; round < 300; ++round)
    {
        // Two to six panes, so there is at least one handle to move.
        usize const panes = 2 + random() % 5;
        f32 const width = random() % 2 == 0 ? 400.0f : 700.0f;
        SplitterRig rig(panes, width);
        std::vector<f32> weights;
        // Weights and minimums are kept as doubles for the expected result, while the splitter
        // receives them as floats.
        std::vector<double> wide, minimums;
        for (usize i = 0; i < panes; ++i)
        {
            wide.push_back(weightChoices[random() % 5]);
            weights.push_back(f32(wide.back()));
            minimums.push_back(minimumChoices[random() % 6]);
            SplitterMinWidth(*rig.splitter->GetPane(i), f32(minimums.back()));
        }
        rig.splitter->SetWeights(core::Span<f32 const>(weights.data(), weights.size()));
        rig.Layout();
        // The handles take their length first; panes share what is left. Six panes in 400 px have
        // 400 - 5 * 6 = 370.
        double free = width;
        for (usize k = 0; k + 1 < panes; ++k)
            free -= rig.splitter->GetHandle(k)->GetWidth();
        std::vector<double> const expected = WaterFill(wide, minimums, std::max(free, 0.0));
        std::vector<f32> sizes = rig.Sizes();
        ASSERT_EQ(sizes.size(), panes);
        double total = 0;
        for (usize i = 0; i < panes; ++i)
        {
            EXPECT_NEAR(sizes[i], expected[i], 1e-3 * std::max(1.0, expected[i])) << "round " << round << " pane " << i;
            total += sizes[i];
        }
        // The panes fill the free length exactly unless their minimums need more, such as six
        // panes of 130 in 700 px; then the total is the sum of the minimums.
        EXPECT_NEAR(total, std::max(free, [&] { double m = 0; for (double v : minimums) m += v; return m; }()), 1e-2)
            << "round " << round;

        usize const k = random() % (panes - 1);
        // From -100 to 799, so some moves aim before the splitter's start or past its end and have
        // to be held.
        f32 const position = f32(random() % 900) - 100.0f;
        // Where handle k begins now: the panes up to and including k plus the handles before it.
        // For sizes 97, 194, 97 and k = 1 that is 97 + 6 + 194 = 297.
        double edge = 0;
        for (usize i = 0; i <= k; ++i)
            edge += sizes[i] + (i < k ? rig.splitter->GetHandle(i)->GetWidth() : 0.0f);
        double const pair = double(sizes[k]) + sizes[k + 1];
        double const lower = minimums[k], upper = pair - minimums[k + 1];
        rig.splitter->MoveHandleTo(k, position);
        std::vector<f32> const moved = rig.Sizes();
        // The pane before the handle changes by the distance from the handle's present edge,
        // within the limits of both panes. The order of the limits is tested first because
        // std::clamp requires lower <= upper.
        double const wanted = lower > upper ? sizes[k] : std::clamp(sizes[k] + position - edge, lower, upper);
        // No layout runs between the move and this reading: MoveHandleTo updates the sizes itself.
        // Panes outside the pair must keep theirs.
        for (usize i = 0; i < panes; ++i)
        {
            double const want = i == k ? wanted : i == k + 1 ? pair - wanted : sizes[i];
            EXPECT_NEAR(moved[i], want, 1e-3 * std::max(1.0, want)) << "round " << round << " moving handle " << k;
        }
    }
}

TEST(SplitterLayout, AxisNamesAndVerticalStacking)
{
    SplitterRig rig(2);
    // Axis names are case-sensitive, so this one leaves the splitter horizontal.
    rig.splitter->SetAxisName(u8"Vertical");
    EXPECT_EQ(rig.splitter->GetAxis(), SplitterAxis::Horizontal);
    rig.splitter->SetAxisName(u8"vertical");
    EXPECT_EQ(rig.splitter->GetAxisName(), core::String(u8"vertical"));
    SplitterHandle* handle = rig.splitter->GetHandle(0);
    EXPECT_TRUE(handle->HasClass(u8"vertical"));
    EXPECT_FALSE(handle->HasClass(u8"horizontal"));
    EXPECT_EQ(handle->GetCursor(), Cursor::NsResize);
    // The handle has a fixed thickness of 6 along the axis and asks for nothing across it.
    EXPECT_EQ(handle->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(0.0f, 6.0f));
    // Now the height is shared: (100 - 6) / 2 = 47 for each pane.
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{47.0f, 47.0f}));
    EXPECT_EQ(handle->GetPosition().y, 47.0f);
}

TEST(SplitterWeights, TextKeepsRequestsAndBadPiecesCountOne)
{
    SplitterRig rig(3);
    // Commas and spaces both separate, and the empty piece between them is dropped. The word is no
    // number and counts 1, which leaves 2, 1, 3.
    rig.splitter->SetWeightsText(u8"2, ,abc 3");
    EXPECT_EQ(rig.splitter->GetRequestedWeights().Size(), 3u);
    EXPECT_EQ(rig.splitter->GetWeightsText(), core::String(u8"2 1 3"));
    EXPECT_EQ(rig.splitter->GetPaneWeight(2), 3.0f);
    // A request and the weight in use are kept apart: the text still reads -1, while the pane
    // works with 1.
    rig.splitter->SetWeightsText(u8"-1 2");
    EXPECT_EQ(rig.splitter->GetWeightsText(), core::String(u8"-1 2"));
    EXPECT_EQ(rig.splitter->GetPaneWeight(0), 1.0f);
    EXPECT_EQ(rig.splitter->GetPaneWeight(2), 1.0f) << "no request: 1";
    rig.splitter->SetWeightsText(u8"");
    EXPECT_EQ(rig.splitter->GetWeightsText(), core::String(u8""));
    // 1e39 is finite as text but too large for a float, so it counts as non-finite. The tab and
    // newline around 1.5 are trimmed. Four requests are kept although there are three panes.
    rig.splitter->SetWeightsText(u8"inf,nan 1e39 \t1.5\n");
    EXPECT_EQ(rig.splitter->GetWeightsText(), core::String(u8"1 1 1 1.5")) << "non-finite pieces count 1";
    // Space splits this into two pieces; the second, with a tab inside, is not a number as a whole
    // and counts 1.
    rig.splitter->SetWeightsText(u8"inf 2\t3");
    EXPECT_EQ(rig.splitter->GetWeightsText(), core::String(u8"1 1")) << "a tab does not separate";
    rig.Layout();
    for (f32 size : rig.Sizes())
        EXPECT_TRUE(std::isfinite(size));
}

TEST(SplitterWeights, WeightsNearTheFloatRangeShareAndMoveWithoutOverflow)
{
    // 1e38 times a length, or two such weights summed, is beyond the float range.
    SplitterRig rig(3, 304.0f);
    // 304 - 12 = 292 px are free. Against 1e38 the two weights of 1 get practically nothing.
    rig.splitter->SetWeightsText(u8"1 1 1e38");
    rig.Layout();
    std::vector<f32> sizes = rig.Sizes();
    ASSERT_EQ(sizes.size(), 3u);
    EXPECT_GT(sizes[2], 280.0f) << "the huge weight takes the length";
    EXPECT_NEAR(sizes[0], 0.0f, 0.01f);

    // Each weight fits in a float, but their sum of 6e38 does not. The third pane has no request
    // and counts 1, so the first two get about 146 px each.
    rig.splitter->SetWeightsText(u8"3e38 3e38");
    rig.Layout();
    sizes = rig.Sizes();
    EXPECT_GT(sizes[0], 140.0f);
    EXPECT_EQ(sizes[0], sizes[1]);
    EXPECT_NEAR(sizes[2], 0.0f, 0.01f);
    // Moving the handle from about 146 to 100 gives the first pane less than the second. The
    // weights are rewritten to match and must stay finite and positive, or the next layout would
    // fail.
    rig.splitter->MoveHandleTo(0, 100.0f);
    for (u64 i = 0; i < rig.splitter->GetPaneCount(); ++i)
        EXPECT_TRUE(std::isfinite(rig.splitter->GetPaneWeight(i)) && rig.splitter->GetPaneWeight(i) > 0.0f) << i;
    EXPECT_GT(rig.splitter->GetPaneWeight(1), rig.splitter->GetPaneWeight(0)) << "the moved handle shifts the share";
    rig.Layout();
    for (f32 size : rig.Sizes())
        EXPECT_TRUE(std::isfinite(size) && size >= 0.0f);
}

TEST(SplitterSync, RemovedPanesHandTheirWeightToNeighbours)
{
    SplitterRig rig(3);
    f32 const weights[] = {1.0f, 2.0f, 1.0f};
    rig.splitter->SetWeights(core::Span<f32 const>(weights, 3));
    // Holds the pane while it is taken out of the tree, so the pointer given to RemoveChild stays
    // valid throughout the call.
    core::RefPtr<Node> middle(rig.splitter->GetPane(1));
    rig.splitter->RemoveChild(middle.Get());
    ASSERT_EQ(rig.splitter->GetPaneCount(), 2u);
    // The removed weight of 2 is halved between the panes on either side: 1 + 1 for each. One
    // handle goes along with the pane, leaving three children.
    EXPECT_EQ(rig.splitter->GetPaneWeight(0), 2.0f);
    EXPECT_EQ(rig.splitter->GetPaneWeight(1), 2.0f);
    EXPECT_EQ(rig.splitter->GetHandleCount(), 1u);
    EXPECT_EQ(rig.splitter->ChildCount(), 3u);
    rig.splitter->SetWeightsText(u8"1 3");
    // The new pane gets (1 + 3) / 2 = 2, and a handle is put in before it.
    Panel& added = rig.Add();
    EXPECT_EQ(rig.splitter->GetPaneWeight(2), 2.0f) << "the average of the panes that stayed";
    EXPECT_EQ(rig.splitter->GetPane(2), &added);
    EXPECT_EQ(rig.splitter->GetChildAt(4), &added);
    EXPECT_EQ(rig.splitter->GetChildAt(3), rig.splitter->GetHandle(1));
}

TEST(SplitterHandles, DragKeysValueAndDoubleClick)
{
    // 206 - 6 leaves 200 px, so equal panes are 100 each and the handle covers 100 to 106.
    // Percentages below are of these 200 px.
    SplitterRig rig(2, 206.0f);
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{100.0f, 100.0f}));
    SplitterMinWidth(*rig.splitter->GetPane(1), 40.0f);
    rig.Layout();
    SplitterHandle& handle = *rig.splitter->GetHandle(0);
    // The press lands 2 px inside the handle. Moving to 182 is 80 px further and asks for 180, but
    // the second pane's 40 px minimum stops the first at 160.
    MouseEvent press(EventType::MouseDown, &handle, core::Float2(102.0f, 10.0f), MouseButton::Left, 0);
    handle.OnMouseDown(press);
    EXPECT_TRUE(press.m_stopped);
    EXPECT_TRUE(handle.OwnsPressDrag(core::Float2(0.0f, 0.0f)));
    MouseEvent move(EventType::MouseMove, &handle, core::Float2(182.0f, 10.0f), MouseButton::Left, 0);
    handle.OnMouseMove(move);
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{160.0f, 40.0f})) << "stops at the neighbour's minimum";
    EXPECT_EQ(rig.resized, 1);
    // The handler is called directly, so the move event can stand in for the release.
    handle.OnMouseUp(move);
    handle.OnMouseMove(move);
    EXPECT_EQ(rig.resized, 1) << "no drag after the release";
    // A layout works the sizes out again from the weights. Had the drag changed the sizes alone,
    // this would bring back 100 and 100.
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{160.0f, 40.0f})) << "weights follow the move";

    // The handle now begins at 160, so the press at 162 is on it. A double click makes the weights
    // equal again and counts as one resize.
    MouseEvent twice(EventType::MouseDown, &handle, core::Float2(162.0f, 10.0f), MouseButton::Left, 0);
    twice.m_clickCount = 2;
    handle.OnMouseDown(twice);
    EXPECT_EQ(rig.resized, 2);
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{100.0f, 100.0f}));

    // With Shift one key press moves the handle by 48 px.
    KeyEvent right = SplitterKey(handle, KeyCode::Right, KeyModifier::Shift);
    handle.OnKeyDown(right);
    EXPECT_TRUE(right.m_stopped);
    rig.Layout();
    EXPECT_EQ(rig.Sizes()[0], 148.0f);
    KeyEvent down = SplitterKey(handle, KeyCode::Down);
    handle.OnKeyDown(down);
    EXPECT_FALSE(down.m_stopped) << "across the axis";
    // The first pane has no minimum, so Home can close it completely.
    KeyEvent home = SplitterKey(handle, KeyCode::Home);
    handle.OnKeyDown(home);
    rig.Layout();
    EXPECT_EQ(rig.Sizes()[0], 0.0f);

    // Values are percentages held to 0..100. 160 of 200 px reads back as 80, the value reached and
    // not the one asked for.
    handle.SetValue(150.0);
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{160.0f, 40.0f})) << "150 acts as 100, held by the minimum";
    EXPECT_DOUBLE_EQ(handle.GetValue(), 80.0);
    handle.SetValue(-3.0);
    rig.Layout();
    EXPECT_EQ(rig.Sizes()[0], 0.0f);
    handle.SetValue(25.0);
    rig.Layout();
    EXPECT_EQ(rig.Sizes()[0], 50.0f);
    int const before = rig.resized;
    handle.SetValue(handle.GetValue());
    EXPECT_EQ(rig.resized, before) << "the same value moves nothing";

    // Pane 0 is now on the right. With sizes 50 and 150 the second pane takes 0 to 150, the handle
    // 150 to 156, and pane 0 begins at 156.
    rig.splitter->SetDirectionName(u8"rtl");
    rig.Layout();
    EXPECT_EQ(rig.splitter->GetPane(0)->GetPosition().x, 156.0f);
    // The key acts on pane 0 in order, not on the left side, so the sizes come out as they would
    // left to right.
    handle.OnKeyDown(home);
    rig.Layout();
    EXPECT_EQ(rig.Sizes(), (std::vector<f32>{0.0f, 200.0f})) << "Home under right to left shrinks the pane on its right";
}

// Both widgets take their direction from the container's flex direction, and must follow it when
// the container's style changes later.
TEST(LayoutWidgets, SeparatorAndSpacerFollowTheContainer)
{
    auto separator = core::MakeRef<Separator>(core::DefaultAllocator());
    EXPECT_FALSE(separator->IsHitTestVisible());
    // Without a parent the separator is a horizontal line, 1 px thick and with no length of its
    // own; stretching gives it the length.
    EXPECT_FALSE(separator->IsVertical());
    EXPECT_EQ(separator->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(0.0f, 1.0f));
    EXPECT_EQ(separator->GetLayoutStyle().flexShrink, 0.0f);
    EXPECT_EQ(separator->GetLayoutStyle().alignSelf, Align::Stretch);
    separator->SetThickness(-3.0f);
    EXPECT_EQ(separator->GetThickness(), 0.0f);
    separator->SetThickness(2.0f);

    auto row = core::MakeRef<Panel>(core::DefaultAllocator());
    EXPECT_EQ(row->GetTag(), core::StringView(u8"panel"));
    LayoutStyle rowStyle = row->GetLayoutStyle();
    // The reversed directions count like the plain ones: in a row the separator stands upright and
    // its thickness of 2 moves to the width.
    rowStyle.flexDirection = Direction::RowReverse;
    row->SetLayoutStyle(rowStyle);
    row->AddChild(separator.Get());
    EXPECT_TRUE(separator->IsVertical());
    EXPECT_EQ(separator->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(2.0f, 0.0f));
    // The separator is already a child here, so its direction has to be read from the parent again
    // and not fixed when it was added.
    rowStyle.flexDirection = Direction::ColumnReverse;
    row->SetLayoutStyle(rowStyle);
    EXPECT_FALSE(separator->IsVertical());

    auto spacer = core::MakeRef<Spacer>(core::DefaultAllocator());
    EXPECT_EQ(spacer->GetLayoutStyle().flexGrow, 1.0f);
    // A negative space is held at 0, and a spacer of 0 stays flexible.
    spacer->SetSpace(-5.0f);
    EXPECT_EQ(spacer->GetSpace(), 0.0f);
    EXPECT_EQ(spacer->GetLayoutStyle().flexShrink, 1.0f);
    rowStyle.flexDirection = Direction::Row;
    row->SetLayoutStyle(rowStyle);
    row->AddChild(spacer.Get());
    // A positive space makes the spacer rigid: it neither grows nor shrinks, and asks for 12 px
    // along the row.
    spacer->SetSpace(12.0f);
    EXPECT_EQ(spacer->GetLayoutStyle().flexGrow, 0.0f);
    EXPECT_EQ(spacer->GetLayoutStyle().flexShrink, 0.0f);
    EXPECT_EQ(spacer->MeasureContent(core::Float2(0.0f, 0.0f)), core::Float2(12.0f, 0.0f));
}

} // namespace
} // namespace foundation::gui
