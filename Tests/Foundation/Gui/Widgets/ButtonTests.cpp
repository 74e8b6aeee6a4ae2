// Buttons: activation and toggling, groups (named, explicit, joined), the
// auto-repeat clock, arrow keys, text parts and the toggles' indicators.
#include "Foundation/Gui/DispatcherTestSupport.h"
#include "Foundation/Gui/NodeTestSupport.h"
#include "Foundation/Gui/Nodes/ActionManager.h"
#include "Foundation/Gui/Widgets/Button.h"
#include "Foundation/Gui/Widgets/Label.h"

#include <cmath>
#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

// Records what one button reports, in order of arrival, so a test can compare the sequence as well
// as the set of events. The callbacks hold this, so the log must stay where it is for as long as
// the button can still report.
struct ButtonLog
{
    explicit ButtonLog(ButtonBase& button)
    {
        button.SetOnToggled([this](bool on) { entries.push_back(on ? "toggled on" : "toggled off"); });
        button.SetOnClick([this] { entries.push_back("click"); });
        button.AddEventListener(EventType::Change, [this](Event const&) { entries.push_back("change"); });
    }
    std::vector<std::string> Take()
    {
        // Swapping with an empty list clears the log, so each call returns what happened since the
        // one before it.
        std::vector<std::string> taken;
        taken.swap(entries);
        return taken;
    }
    std::vector<std::string> entries;
};

using Log = std::vector<std::string>;

// Absolutely placed in points; the caller keeps the reference.
template <class T>
T& ButtonPlace(Node& parent, core::RefPtr<T> const& node, f32 x, f32 y, f32 w, f32 h, bool focusable = false)
{
    // Starts from the node's present style, so settings other than the position and size are kept.
    LayoutStyle style = node->GetLayoutStyle();
    style.position = Position::Absolute;
    style.left = LayoutLength::Points(x);
    style.top = LayoutLength::Points(y);
    style.width = LayoutLength::Points(w);
    style.height = LayoutLength::Points(h);
    node->SetLayoutStyle(style);
    node->SetTabFocusable(focusable);
    parent.AddChild(node.Get());
    return *node;
}

// Activation reports in a fixed order: the toggled callback, the change event, then the click.
// Where the checked state stays as it was, the first two are left out and the click still comes.
TEST(ButtonActivation, TogglesKeepsAndMixedStates)
{
    auto box = core::MakeRef<CheckBox>(core::DefaultAllocator());
    ButtonLog log(*box);
    box->Activate();
    EXPECT_EQ(log.Take(), (Log{"toggled on", "change", "click"}));
    box->Activate();
    EXPECT_EQ(log.Take(), (Log{"toggled off", "change", "click"}));
    EXPECT_EQ(box->GetWidgetStates(), 0u);

    // Mixed is a flag beside checked, not a third value: the box is unchecked here, so the state
    // is Mixed alone, and further down it is both flags at once. Activating a mixed box clears the
    // flag and leaves the box checked in either case.
    box->SetIndeterminate(true);
    EXPECT_EQ(box->GetWidgetStates(), WidgetState::Mixed);
    box->Activate();
    EXPECT_TRUE(box->IsChecked());
    EXPECT_FALSE(box->IsIndeterminate());
    // Drops the entries of the activation above, so the later comparison sees the second one
    // alone.
    log.Take();
    box->SetIndeterminate(true);
    EXPECT_EQ(box->GetWidgetStates(), WidgetState::Checked | WidgetState::Mixed);
    box->Activate();
    EXPECT_TRUE(box->IsChecked()) << "checked and mixed keeps checked";
    EXPECT_FALSE(box->IsIndeterminate());
    EXPECT_EQ(log.Take(), (Log{"click"})) << "no toggled callback, no change";

    auto radio = core::MakeRef<RadioButton>(core::DefaultAllocator());
    ButtonLog radioLog(*radio);
    radio->Activate();
    radio->Activate();
    EXPECT_TRUE(radio->IsChecked()) << "a radio stays checked";
    EXPECT_EQ(radioLog.Take(), (Log{"toggled on", "change", "click", "click"}));

    // A name is enough to make the box act as a member of a group, even with no parent and no
    // second member: activating it while checked does not uncheck it.
    auto named = core::MakeRef<CheckBox>(core::DefaultAllocator());
    named->SetName(core::String(u8"size"));
    named->SetChecked(true);
    ButtonLog namedLog(*named);
    named->Activate();
    EXPECT_TRUE(named->IsChecked());
    EXPECT_EQ(namedLog.Take(), (Log{"click"})) << "a named checked button still clicks";

    auto plain = core::MakeRef<Button>(core::DefaultAllocator());
    plain->SetChecked(true);
    EXPECT_FALSE(plain->IsChecked()) << "SetChecked(true) needs a toggle";
    plain->SetToggle(true);
    plain->SetChecked(true);
    // Giving up the toggle also unchecks the button, so a plain button is not left in a checked
    // state.
    plain->SetToggle(false);
    EXPECT_FALSE(plain->IsChecked());

    struct Setting
    {
        f32 in;
        f32 delay;
        f32 interval;
    };
    // The delay is held at 0 or more and the interval at 0.01 or more, so the same input of -1
    // reads back as 0 and 0.01, while 0.2 passes through both unchanged. The first entry names the
    // type, which the braced ones after it take over.
    for (Setting const s : {Setting{0.0f, 0.0f, 0.01f}, {-1.0f, 0.0f, 0.01f}, {0.2f, 0.2f, 0.2f}})
    {
        plain->SetRepeatDelay(s.in);
        plain->SetRepeatInterval(s.in);
        EXPECT_EQ(plain->GetRepeatDelay(), s.delay);
        EXPECT_EQ(plain->GetRepeatInterval(), s.interval);
    }
    // Names are matched by case: the capitalised one does not select Press, and the action still
    // reads Release.
    plain->SetActionOnName(core::String(u8"Press"));
    EXPECT_EQ(plain->GetActionOn(), ButtonAction::Release);
    plain->SetActionOnName(core::String(u8"press"));
    EXPECT_EQ(testing::Text(plain->GetActionOnName()), "press");
}

TEST(ButtonGroups, CheckingUnchecksTheOthersSilently)
{
    auto panel = testing::MakeTestNode();
    std::vector<core::RefPtr<RadioButton>> radios;
    for (int i = 0; i < 3; ++i)
    {
        radios.push_back(core::MakeRef<RadioButton>(core::DefaultAllocator()));
        radios.back()->SetName(core::String(u8"pick"));
        panel->AddChild(radios.back().Get());
    }
    // A button that is no toggle shares the name and the parent, so the radios have to uncheck one
    // another with it among them.
    auto other = core::MakeRef<Button>(core::DefaultAllocator());
    other->SetName(core::String(u8"pick"));
    panel->AddChild(other.Get());
    ButtonLog second(*radios[1]);
    radios[1]->Activate();
    // Removes the button's own activation from its log; what is found there later can only come
    // from being unchecked by the other radio.
    second.Take();
    ButtonLog first(*radios[0]);
    radios[0]->Activate();
    EXPECT_TRUE(radios[0]->IsChecked());
    EXPECT_FALSE(radios[1]->IsChecked());
    EXPECT_TRUE(second.Take().empty()) << "the unchecked one hears nothing";
    EXPECT_TRUE(radios[0]->IsCurrentInGroup());

    // An explicit group needs neither names nor a common parent. Its callback receives the button
    // that became checked.
    auto group = core::MakeRef<ButtonGroup>(core::DefaultAllocator());
    ButtonBase* changed = nullptr;
    group->SetOnChanged([&](ButtonBase* button) { changed = button; });
    auto a = core::MakeRef<CheckBox>(core::DefaultAllocator());
    auto b = core::MakeRef<CheckBox>(core::DefaultAllocator());
    a->SetGroup(group);
    b->SetGroup(group);
    a->Activate();
    EXPECT_EQ(changed, a.Get());
    b->Activate();
    EXPECT_FALSE(a->IsChecked());
    // The same call gives two results: with b checked it changes nothing until the group allows
    // none, and then it unchecks b.
    b->Activate();
    EXPECT_TRUE(b->IsChecked()) << "a group without none keeps its checked member";
    group->SetAllowsNone(true);
    b->Activate();
    EXPECT_FALSE(b->IsChecked());
}

TEST(ButtonGroups, DestroyedMembersLeaveEveryGroupListingThem)
{
    auto group = core::MakeRef<ButtonGroup>(core::DefaultAllocator());
    auto kept = core::MakeRef<CheckBox>(core::DefaultAllocator());
    kept->SetGroup(group);
    {
        // The group does not keep its members alive: the last reference goes at the closing brace.
        // Joining twice lists the button twice, which with the kept one makes 3, so leaving has to
        // remove each occurrence and not just the first.
        auto joined = core::MakeRef<CheckBox>(core::DefaultAllocator());
        group->Join(joined.Get());
        group->Join(joined.Get());
        EXPECT_EQ(group->GetButtons().Size(), 3u);
    }
    // Stops the test on a wrong count, because the calls below walk the list and a leftover entry
    // would point to a destroyed button.
    ASSERT_EQ(group->GetButtons().Size(), 1u) << "both occurrences left with the button";
    kept->Activate();
    core::Array<ButtonBase*> members;
    kept->CollectGroup(members);
    EXPECT_EQ(members.Size(), 1u);

    // The reverse order of destruction: here the group goes at the closing brace while its member
    // lives on.
    auto survivor = core::MakeRef<CheckBox>(core::DefaultAllocator());
    {
        auto gone = core::MakeRef<ButtonGroup>(core::DefaultAllocator());
        gone->Join(survivor.Get());
    }
    survivor = nullptr; // a group destroyed first leaves the button no link to it
}

TEST(ButtonRepeat, FirstRepeatAfterDelayAndIntervalWhileHovered)
{
    testing::DispatcherRig rig;
    auto button = core::MakeRef<Button>(core::DefaultAllocator());
    ButtonPlace(*rig.root, button, 10.0f, 10.0f, 60.0f, 20.0f);
    // The pointer is matched against laid-out rectangles, so the layout has to be up to date
    // before the first mouse event. The button covers 10 to 70 across and 10 to 30 down: (20, 20)
    // hits it and (150, 150) does not.
    rig.root->UpdateLayout();
    button->SetRepeat(true);
    int clicks = 0;
    button->SetOnClick([&] { ++clicks; });
    rig.dispatcher.InjectMouseMove({20.0f, 20.0f}, 0);
    rig.dispatcher.InjectMouseDown({20.0f, 20.0f}, MouseButton::Left, 0);
    EXPECT_EQ(clicks, 1) << "a repeating button activates on press";
    ActionManager& actions = rig.context->GetActionManager();
    // Durations are in nanoseconds, so a step is 0.01 s and 57 steps stay just short of the first
    // repeat at 0.5 + 0.08 = 0.58 s.
    constexpr core::Duration kStep = 10'000'000;
    for (int i = 0; i < 57; ++i)
        actions.Update(kStep, {});
    EXPECT_EQ(clicks, 1) << "0.57 s";
    actions.Update(kStep, {});
    actions.Update(kStep, {});
    EXPECT_EQ(clicks, 2) << "first repeat after 0.58 s";
    // Eight more steps bring the hold from 0.59 to 0.67 s, past the second repeat at 0.66 and
    // short of the third at 0.74.
    for (int i = 0; i < 8; ++i)
        actions.Update(kStep, {});
    EXPECT_EQ(clicks, 3) << "then every 0.08 s";
    rig.dispatcher.InjectMouseMove({150.0f, 150.0f}, 0);
    // These 0.3 s would hold at least three repeats if the clock ran on while the pointer is away.
    for (int i = 0; i < 30; ++i)
        actions.Update(kStep, {});
    EXPECT_EQ(clicks, 3) << "paused off the button";
    // Let go outside the button, so the release adds no click, and coming back over it must not
    // start the repeats again.
    rig.dispatcher.InjectMouseUp({150.0f, 150.0f}, MouseButton::Left, 0);
    actions.Update(kStep, {});
    rig.dispatcher.InjectMouseMove({20.0f, 20.0f}, 0);
    for (int i = 0; i < 30; ++i)
        actions.Update(kStep, {});
    EXPECT_EQ(clicks, 3) << "released: stopped";
}

// Against exact arithmetic: a display at a steady rate hands the actions the
// nanoseconds between its frame stamps; the k-th repeat comes on the frame
// whose sum of them reaches the delay plus k intervals, at any frame rate.
TEST(ButtonRepeat, RepeatsComeOnTheFrameThatReachesThemAtEveryFrameRate)
{
    struct Case
    {
        f32 delay;
        f32 interval;
        int hz;
    };
    Case const cases[] = {{0.5f, 0.08f, 50},    {0.5f, 0.08f, 60},    {0.5f, 0.08f, 100},  {0.5f, 0.08f, 144},
                          {0.5f, 0.08f, 240},   {0.25f, 0.125f, 60},  {0.25f, 0.125f, 144}, {0.5f, 0.25f, 30}};
    for (Case const& c : cases)
    {
        testing::DispatcherRig rig;
        auto button = core::MakeRef<Button>(core::DefaultAllocator());
        ButtonPlace(*rig.root, button, 10.0f, 10.0f, 60.0f, 20.0f);
        rig.root->UpdateLayout();
        button->SetRepeat(true);
        button->SetRepeatDelay(c.delay);
        button->SetRepeatInterval(c.interval);
        int clicks = 0;
        button->SetOnClick([&] { ++clicks; });
        rig.dispatcher.InjectMouseMove({20.0f, 20.0f}, 0);
        rig.dispatcher.InjectMouseDown({20.0f, 20.0f}, MouseButton::Left, 0);
        ActionManager& actions = rig.context->GetActionManager();
        core::Duration stamp = 0;
        // Two seconds of frames, which is long enough for many repeats, so an error that builds up
        // from one to the next would shift a later click to another frame.
        for (int frame = 1; frame <= 2 * c.hz; ++frame)
        {
            // Each stamp is rounded from the exact time and not summed from rounded steps, so
            // rounding does not pile up. At 60 Hz the stamps 16666667, 33333333 and 50000000 make
            // steps of 16666667, 16666666 and 16666667 ns.
            core::Duration const next = std::llround(frame * 1e9L / c.hz);
            actions.Update(next - stamp, {});
            stamp = next;
            long double const held = static_cast<long double>(stamp) / 1e9L;
            int repeats = 0;
            // Counts the repeats due by now, with the float settings widened as they are. A repeat
            // that falls exactly on a frame belongs to it, hence the <=: with 0.25 and 0.125 at
            // 144 Hz, frame 54 stands at 0.375 s and is the first to expect one.
            while (static_cast<long double>(c.delay) + (repeats + 1) * static_cast<long double>(c.interval) <= held)
                ++repeats;
            // The 1 is the activation on press. The first wrong frame ends the test, since the
            // frames after it would mostly repeat the same failure.
            ASSERT_EQ(clicks, 1 + repeats) << c.delay << " s, then every " << c.interval << " s at " << c.hz
                                           << " Hz, frame " << frame;
        }
    }
}

TEST(ButtonKeys, ArrowsMoveThroughTheGroupWithoutModifiers)
{
    testing::DispatcherRig rig;
    // Plain pointers for the calls below; the references in held keep the buttons alive.
    std::vector<RadioButton*> radios;
    std::vector<core::RefPtr<RadioButton>> held;
    for (int i = 0; i < 3; ++i)
    {
        held.push_back(core::MakeRef<RadioButton>(core::DefaultAllocator()));
        held.back()->SetName(core::String(u8"size"));
        radios.push_back(&ButtonPlace(*rig.root, held.back(), 10.0f, 10.0f + 30.0f * static_cast<f32>(i), 60.0f, 20.0f, true));
    }
    rig.root->UpdateLayout();
    radios[1]->SetEnabled(false);
    // The event goes straight to the button and not through the dispatcher, so its stopped flag
    // can be read afterwards.
    KeyEvent down(EventType::KeyDown, radios[0], static_cast<u32>(KeyCode::Down), 0);
    radios[0]->OnKeyDown(down);
    EXPECT_TRUE(down.m_stopped);
    EXPECT_TRUE(radios[2]->IsChecked()) << "the disabled one is skipped";
    KeyEvent shifted(EventType::KeyDown, radios[2], static_cast<u32>(KeyCode::Up), 1);
    radios[2]->OnKeyDown(shifted);
    EXPECT_FALSE(shifted.m_stopped) << "a modifier leaves the key alone";
    // Now the checked radio is the one enabled member left, so the arrow has nowhere to go.
    radios[0]->SetEnabled(false);
    KeyEvent alone(EventType::KeyDown, radios[2], static_cast<u32>(KeyCode::Up), 0);
    radios[2]->OnKeyDown(alone);
    EXPECT_TRUE(alone.m_stopped) << "consumed although nothing moved";
    EXPECT_TRUE(radios[2]->IsChecked());
}

TEST(ButtonText, PartsMnemonicsAndCommandText)
{
    auto button = core::MakeRef<Button>(core::DefaultAllocator());
    button->SetText(u8"");
    EXPECT_EQ(button->GetTextPart(), nullptr) << "an empty text makes no label";
    // The ampersand marks the mnemonic: it is taken out of the text, and the letter after it is
    // kept in lower case.
    button->SetText(u8"&Save");
    ASSERT_NE(button->GetTextPart(), nullptr);
    EXPECT_EQ(testing::Text(button->GetText()), "Save");
    EXPECT_EQ(button->GetMnemonic(), U's');
    button->OnBoundCommandText(u8"Command", u8"", u8"");
    EXPECT_EQ(testing::Text(button->GetText()), "Save") << "own text stays";
    auto bound = core::MakeRef<Button>(core::DefaultAllocator());
    // Text that came from a command must not count as the button's own, or the second command text
    // would be refused as it was above.
    bound->OnBoundCommandText(u8"First", u8"", u8"");
    bound->OnBoundCommandText(u8"Second", u8"", u8"");
    EXPECT_EQ(testing::Text(bound->GetText()), "Second");

    auto box = core::MakeRef<CheckBox>(core::DefaultAllocator());
    box->SetText(u8"Remember");
    ASSERT_EQ(box->ChildCount(), 2u);
    EXPECT_EQ(box->GetChildAt(0), box->GetIndicatorPart());
    EXPECT_EQ(box->GetChildAt(1), box->GetTextPart());
    EXPECT_TRUE(box->SetMarkupAttribute(u8"text", u8"Other"));
    EXPECT_EQ(testing::Text(box->GetText()), "Other");
}

// Boxes and stroked paths of one indicator drawing.
struct IndicatorDrawing
{
    testing::DrawFixture draw;
    // Both lists are filled together, so an index means the same box in each.
    std::vector<Rect> boxes;
    std::vector<core::Color> fills;
};

// Draws the indicator and reads the box rectangles back from the batch. It starts at the batch's
// first vertex and appends to the lists, so each drawing needs a fresh out.
void DrawIndicatorOf(ButtonBase const& button, Rect const& rect, IndicatorDrawing& out)
{
    button.DrawIndicator(out.draw.ctx, rect);
    auto const& vertices = out.draw.Batch().m_boxVertices;
    // A box is six vertices, two triangles. The condition adds to i and subtracts nothing from the
    // unsigned size, so an empty batch does not wrap round.
    for (u64 i = 0; i + 5 < vertices.Size(); i += 6)
    {
        // Starting from the first vertex and not from 0 keeps the origin out of the bounds.
        f32 left = vertices[i].position.x;
        f32 top = vertices[i].position.y;
        f32 right = left;
        f32 bottom = top;
        for (u64 k = i; k < i + 6; ++k)
        {
            left = core::Min(left, vertices[k].position.x);
            right = core::Max(right, vertices[k].position.x);
            top = core::Min(top, vertices[k].position.y);
            bottom = core::Max(bottom, vertices[k].position.y);
        }
        // The vertices' extent gives the centre alone; the size comes from halfSize, so a quad
        // drawn larger than its box does not change the result. A centre of 10 and a half width of
        // 6 give x = 4 and width 12.
        core::Float2 const half = vertices[i].halfSize;
        core::Float2 const centre((left + right) * 0.5f, (top + bottom) * 0.5f);
        out.boxes.push_back(Rect(centre.x - half.x, centre.y - half.y, half.x * 2.0f, half.y * 2.0f));
        out.fills.push_back(vertices[i].fill);
    }
}

TEST(ButtonIndicators, BarTickKnobAndMarkOpacity)
{
    auto box = core::MakeRef<CheckBox>(core::DefaultAllocator());
    box->SetIndeterminate(true);
    IndicatorDrawing tiny;
    DrawIndicatorOf(*box, Rect(0.0f, 0.0f, 4.0f, 4.0f), tiny);
    EXPECT_EQ(tiny.boxes.size(), 1u) << "a 4 x 4 box: the bar is 0 wide and draws nothing";
    IndicatorDrawing bar;
    box->SetChecked(true);
    // Mixed is set again after SetChecked, so both states hold for this drawing whatever the call
    // before did to the flag.
    box->SetIndeterminate(true);
    DrawIndicatorOf(*box, Rect(0.0f, 0.0f, 20.0f, 10.0f), bar);
    ASSERT_EQ(bar.boxes.size(), 2u) << "mixed and checked: the bar alone";
    // The bar keeps 4 clear at either side, 20 - 8 = 12 wide. In the 4 wide box above nothing is
    // left of it.
    EXPECT_NEAR(bar.boxes[1].x, 4.0f, 0.01f);
    EXPECT_NEAR(bar.boxes[1].width, 12.0f, 0.01f);
    EXPECT_NEAR(bar.boxes[1].height, 2.0f, 0.01f) << "at least 2 high";
    // Stroked paths such as the tick land in m_vertices, apart from the box vertices.
    EXPECT_EQ(bar.draw.Batch().m_vertices.Size(), 0u) << "no tick";
    box->SetIndeterminate(false);

    box->SetChecked(true);
    PartStyle half;
    half.opacity = 0.5f;
    IndicatorDrawing plain;
    // Drawn before the part style is set, as the measure for the faded tick.
    DrawIndicatorOf(*box, Rect(0.0f, 0.0f, 20.0f, 20.0f), plain);
    EXPECT_FALSE(plain.draw.Batch().m_commands.IsEmpty());
    box->SetPartStyle(u8"mark", half);
    IndicatorDrawing faded;
    DrawIndicatorOf(*box, Rect(0.0f, 0.0f, 20.0f, 20.0f), faded);
    // Takes the highest alpha of the path, so fainter vertices do not count.
    auto const alphaOf = [](IndicatorDrawing& d) {
        f32 alpha = 0.0f;
        for (vg::VGVertex const& vertex : d.draw.Batch().m_vertices)
            alpha = core::Max(alpha, vertex.color.a);
        return alpha;
    };
    EXPECT_NEAR(alphaOf(faded), alphaOf(plain) * 0.5f, 0.01f) << "mark opacity halves the tick";

    auto toggle = core::MakeRef<ToggleSwitch>(core::DefaultAllocator());
    EXPECT_EQ(toggle->IndicatorSize().x, 36.0f);
    toggle->SetChecked(true);
    IndicatorDrawing on;
    DrawIndicatorOf(*toggle, Rect(0.0f, 0.0f, 36.0f, 20.0f), on);
    // Box 0 is the track and box 1 the knob. The knob's centre stands 10 from the track's end,
    // half its height: 36 - 10 = 26 when on, and mirrored to 10 from right to left.
    ASSERT_EQ(on.boxes.size(), 2u);
    EXPECT_NEAR(on.boxes[1].x + on.boxes[1].width * 0.5f, 26.0f, 0.01f) << "knob at the right";
    toggle->SetDirectionName(u8"rtl");
    IndicatorDrawing rtl;
    DrawIndicatorOf(*toggle, Rect(0.0f, 0.0f, 36.0f, 20.0f), rtl);
    ASSERT_EQ(rtl.boxes.size(), 2u);
    EXPECT_NEAR(rtl.boxes[1].x + rtl.boxes[1].width * 0.5f, 10.0f, 0.01f) << "RTL: at the left";
    EXPECT_TRUE(testing::NearColor(on.fills[0], core::Color(0.31f, 0.63f, 0.85f, 1.0f)));
}

} // namespace
} // namespace foundation::gui
