// Pointer input through a root's dispatcher: hover, presses with click
// counts and focus, releases, clicks, the context menu, capture, the wheel
// and light-dismiss popups.
#include "Foundation/Gui/DispatcherTestSupport.h"

namespace foundation::gui::testing
{
namespace
{

using Log = std::vector<std::string>;

// The rows form one running sequence on a single dispatcher, so the expected counts depend on the
// rows before them and reordering changes the results. They bracket the limits: a gap of 0.4 keeps
// a run and 0.5 ends it, a mouse press may drift 4.2 units but not 7, and a touch press 20 but not
// 25.
TEST(PointerRouting, ClickCountsFollowTimeDistanceButtonAndPointerType)
{
    DispatcherRig rig;
    rig.Box(*rig.root, "pad", 0, 0, 200, 200);
    struct Press
    {
        // Clock time added before the press. The previous release happens at the same clock time
        // as its press, so this is also the gap from press to press.
        float wait;
        core::Float2 at;
        MouseButton button;
        // A change of pointer type does not restart a run by itself: the first touch row follows a
        // mouse press of count 1 at the same place and expects 2.
        PointerType type;
        u32 count;
    };
    Press const presses[] = {
        {0.0f, {50, 50}, MouseButton::Left, PointerType::Mouse, 1},  // the first press is always 1
        {0.4f, {53, 53}, MouseButton::Left, PointerType::Mouse, 2},  // 4.2 units away
        {0.4f, {53, 53}, MouseButton::Left, PointerType::Mouse, 3},
        {0.5f, {53, 53}, MouseButton::Left, PointerType::Mouse, 1},  // a pause restarts
        {0.1f, {53, 53}, MouseButton::Right, PointerType::Mouse, 1}, // another button restarts
        {0.1f, {53, 53}, MouseButton::Left, PointerType::Mouse, 1},
        {0.1f, {53, 53}, MouseButton::Left, PointerType::Mouse, 2},
        {0.1f, {60, 53}, MouseButton::Left, PointerType::Mouse, 1},  // 7 units away
        {0.1f, {60, 53}, MouseButton::Left, PointerType::Touch, 2},
        {0.1f, {80, 53}, MouseButton::Left, PointerType::Touch, 3},  // 20 units: still a touch repeat
        {0.1f, {105, 53}, MouseButton::Left, PointerType::Touch, 1}, // 25 units
    };
    for (Press const& press : presses)
    {
        rig.dispatcher.Tick(press.wait);
        rig.dispatcher.PointerDown(press.at, press.button, 0, press.type, 0);
        EXPECT_EQ(rig.dispatcher.GetClickCount(), press.count) << "at time " << rig.dispatcher.GetTime();
        rig.dispatcher.PointerUp(press.at, press.button, 0, press.type, 0);
    }
}

// A week into a run, ticked in 60 Hz frames: the clock still moves by each
// frame, so a pause still ends a click run and quick presses still join one.
TEST(PointerRouting, ClickCountsStillFollowTimeAfterAWeekOfFrames)
{
    DispatcherRig rig;
    rig.Box(*rig.root, "pad", 0, 0, 200, 200);
    // One tick of 604800 seconds. Floats of that size are 0.0625 apart, so adding a frame of 1/60
    // s (about 0.0167) to a plain float clock would round back to the same value and time would
    // stand still.
    rig.dispatcher.Tick(7.0f * 24.0f * 3600.0f);
    float const start = rig.dispatcher.GetTime();
    struct Press
    {
        int frames;
        u32 count;
    };
    // At 60 frames a second, 24 frames (0.4 s) and 6 frames (0.1 s) join the run, while 30 frames
    // (0.5 s) and 60 frames (1 s) restart it at 1.
    Press const presses[] = {{0, 1}, {24, 2}, {24, 3}, {30, 1}, {6, 2}, {60, 1}};
    int frames = 0;
    for (Press const& press : presses)
    {
        // The wait is ticked frame by frame and not in one step, since the small additions are
        // what a large clock value could lose.
        for (int f = 0; f < press.frames; ++f)
            rig.dispatcher.Tick(1.0f / 60.0f);
        // Running total for the failure message and the closing clock check: 144 frames by the
        // end, or 2.4 s.
        frames += press.frames;
        rig.dispatcher.PointerDown({50, 50}, MouseButton::Left, 0, PointerType::Mouse, 0);
        EXPECT_EQ(rig.dispatcher.GetClickCount(), press.count) << "after " << frames << " frames";
        rig.dispatcher.PointerUp({50, 50}, MouseButton::Left, 0, PointerType::Mouse, 0);
    }
    // The clock reads in float: within its step at this size of the frames' sum.
    EXPECT_NEAR(rig.dispatcher.GetTime() - start, frames / 60.0f, 0.07f);
}

TEST(PointerRouting, HoverDeliversLeaveDeepestFirstAndEnterOutermostFirst)
{
    DispatcherRig rig;
    auto& panel = rig.Box(*rig.root, "panel", 0, 0, 100, 100);
    auto& a = rig.Box(panel, "a", 0, 0, 40, 40);
    auto& inner = rig.Box(a, "inner", 0, 0, 20, 20);
    rig.Box(panel, "b", 50, 0, 40, 40);
    rig.Box(*rig.root, "other", 120, 0, 40, 40);

    rig.dispatcher.InjectMouseMove({10, 10}, 0);
    // Take returns the entries gathered so far and empties the log. Without an argument it leaves
    // out mouse moves, which is why the move behind these enters is missing here; Take(true) keeps
    // them.
    EXPECT_EQ(rig.Take(), (Log{"mouseenter panel", "mouseenter a", "mouseenter inner"}));
    // The root has no entries in the log, so its hover is checked through the flag. The hovered
    // state covers the whole path from the hit node up to the root.
    EXPECT_TRUE(inner.IsHovered() && a.IsHovered() && panel.IsHovered() && rig.root->IsHovered());
    EXPECT_EQ(rig.dispatcher.GetOverNode(), &inner);
    rig.dispatcher.InjectMouseMove({12, 12}, 0);
    EXPECT_EQ(rig.Take(true), (Log{"mousemove inner"})) << "an unchanged path sends no enter or leave";
    // The old path is panel, a, inner and the new one is panel, b. The shared panel stays hovered
    // and gets neither event.
    rig.dispatcher.InjectMouseMove({60, 10}, 0);
    EXPECT_EQ(rig.Take(), (Log{"mouseleave inner", "mouseleave a", "mouseenter b"}));
    EXPECT_FALSE(a.IsHovered());
    rig.dispatcher.InjectMouseMove({130, 10}, 0);
    EXPECT_EQ(rig.Take(), (Log{"mouseleave b", "mouseleave panel", "mouseenter other"}));
    rig.dispatcher.InjectMouseMove({500, 500}, 0);
    EXPECT_EQ(rig.Take(), (Log{"mouseleave other"}));
    EXPECT_EQ(rig.dispatcher.GetOverNode(), nullptr);
    EXPECT_FALSE(rig.root->IsHovered());
}

TEST(PointerRouting, PressAndReleaseRouteByButton)
{
    struct Case
    {
        char const* name;
        MouseButton button;
        core::Float2 release;
        Log expected;
    };
    // The release goes to the pressed node a wherever the pointer is. The click goes to the
    // nearest common ancestor of the press and release nodes: for a at (10, 10) and b at (60, 10)
    // that is panel. Off the root there is no release node, so nothing is clicked.
    Case const cases[] = {
        {"primary on one node", MouseButton::Left, {10, 10}, {"mousedown a 1", "mouseup a", "click a 1"}},
        {"released on a sibling clicks the common panel", MouseButton::Left, {60, 10},
         {"mousedown a 1", "mouseup a", "click panel 1"}},
        {"released outside the root: no click", MouseButton::Left, {500, 500}, {"mousedown a 1", "mouseup a"}},
        {"secondary: a context menu and never a click", MouseButton::Right, {10, 10},
         {"mousedown a 1", "mouseup a", "contextmenu a"}},
        {"middle: neither", MouseButton::Middle, {10, 10}, {"mousedown a 1", "mouseup a"}},
    };
    for (Case const& c : cases)
    {
        // A fresh rig for each case keeps click counts, hover and presses from carrying over. On a
        // shared one the left presses at (10, 10) would join into a run and log counts above 1.
        DispatcherRig rig;
        auto& panel = rig.Box(*rig.root, "panel", 0, 0, 100, 100);
        auto& a = rig.Box(panel, "a", 0, 0, 40, 40);
        rig.Box(panel, "b", 50, 0, 40, 40);
        // No move comes first. The press itself brings the hover up to date, which puts the two
        // enter entries ahead of the press in the log.
        rig.dispatcher.InjectMouseDown({10, 10}, c.button, 0);
        EXPECT_TRUE(a.IsPressed() && panel.IsPressed() && rig.root->IsPressed()) << c.name;
        rig.dispatcher.InjectMouseUp(c.release, c.button, 0);
        // A release does not update the hover: no enter or leave after it.
        Log expected{"mouseenter panel", "mouseenter a"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(rig.Take(), expected) << c.name;
        EXPECT_FALSE(a.IsPressed() || panel.IsPressed()) << c.name;
        EXPECT_EQ(rig.dispatcher.GetPressNode(), nullptr) << c.name;
    }
}

TEST(PointerRouting, SuppressingTheClickKeepsTheRelease)
{
    DispatcherRig rig;
    auto& button = rig.Box(*rig.root, "button", 0, 0, 40, 40);
    // The listener asks for this while the press is still being delivered, and the request holds
    // until the matching release, where the click is dropped.
    button.AddEventListener(EventType::MouseDown, [&](Event const&) { rig.dispatcher.SuppressClick(); });
    rig.dispatcher.InjectMouseMove({10, 10}, 0);
    rig.Take();
    rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({10, 10}, MouseButton::Left, 0);
    EXPECT_EQ(rig.Take(), (Log{"mousedown button 1", "mouseup button"}));
}

TEST(PointerRouting, TheCaptureGetsMovesAndReleasesWhileTheHoverFollowsThePointer)
{
    DispatcherRig rig;
    auto& slider = rig.Box(*rig.root, "slider", 0, 0, 40, 40);
    rig.Box(*rig.root, "other", 100, 0, 40, 40);
    rig.dispatcher.InjectMouseMove({10, 10}, 0);
    rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    // The capture is taken during a press, so the release that ends the press also ends the
    // capture.
    rig.dispatcher.CapturePointer(slider);
    rig.Take();
    rig.dispatcher.InjectMouseMove({110, 10}, 0);
    // Hover and delivery part here: the pointer is over other, so the hover moves there first, and
    // then the move is sent to slider as the holder of the capture.
    EXPECT_EQ(rig.Take(true), (Log{"mouseleave slider", "mouseenter other", "mousemove slider"}));
    rig.dispatcher.InjectMouseUp({110, 10}, MouseButton::Left, 0);
    EXPECT_EQ(rig.Take(), (Log{"mouseup slider", "capturelost slider"})) << "the click goes to the root";
    EXPECT_EQ(rig.dispatcher.GetPointerCapture(), nullptr);
    // Capture without a press: the next release frees it too.
    rig.dispatcher.CapturePointer(slider);
    rig.dispatcher.ReleasePointer(slider);
    // The second call finds no capture held by slider and does nothing, so a single capturelost is
    // logged.
    rig.dispatcher.ReleasePointer(slider);
    EXPECT_EQ(rig.Take(), (Log{"capturelost slider"}));
}

// The press walks up from the hit node. It stops at the first node that can take focus, or at one
// that keeps focus, which leaves the focus where it is. If the walk finds neither, focus is
// cleared.
TEST(PointerRouting, APressFocusesTheNearestFocusableAncestorOrKeepsFocusOrClearsIt)
{
    DispatcherRig rig;
    auto& field = rig.Box(*rig.root, "field", 0, 0, 50, 50, true);
    auto& label = rig.Box(field, "label", 0, 0, 20, 20);
    auto& toolbar = rig.Box(*rig.root, "toolbar", 100, 0, 50, 50);
    // The press below lands on tool, which does not take focus from a press. This flag on its
    // parent stops the walk before it runs out and clears the focus.
    toolbar.SetKeepsFocus(true);
    rig.Box(toolbar, "tool", 0, 0, 20, 20);
    auto& off = rig.Box(*rig.root, "off", 0, 100, 50, 50, true);
    off.SetEnabled(false);
    off.AddEventListener(EventType::Click, [](Event const&) {});

    rig.dispatcher.InjectMouseDown({5, 5}, MouseButton::Left, 0);
    EXPECT_EQ(rig.FocusName(), "field");
    EXPECT_FALSE(field.IsFocusVisible()) << "a press is pointer use";
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Pointer);
    rig.dispatcher.InjectMouseUp({5, 5}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseDown({105, 5}, MouseButton::Left, 0);
    EXPECT_EQ(rig.FocusName(), "field") << "a node that keeps focus ends the walk";
    rig.dispatcher.InjectMouseUp({105, 5}, MouseButton::Left, 0);
    rig.Take();
    // A disabled node runs the walk (it is not enabled, so focus clears) but
    // routes nothing; it still takes the pointer.
    EXPECT_TRUE(rig.dispatcher.InjectMouseDown({5, 105}, MouseButton::Left, 0));
    EXPECT_EQ(rig.FocusName(), "none");
    // Hover still follows the pointer onto a disabled node, while the log shows no mousedown for
    // it.
    EXPECT_EQ(rig.Take(), (Log{"mouseleave tool", "mouseleave toolbar", "mouseenter off", "blur field"}));
    rig.dispatcher.InjectMouseUp({5, 105}, MouseButton::Left, 0);
    label.RequestFocus();
    EXPECT_EQ(rig.FocusName(), "label") << "requests focus any node";
    // Focus is on label before this press, so the check after it shows that a press on no node
    // clears the focus too.
    EXPECT_FALSE(rig.dispatcher.InjectMouseDown({500, 500}, MouseButton::Left, 0)) << "no node: not consumed";
    EXPECT_EQ(rig.FocusName(), "none");
}

TEST(PointerRouting, ResultsTellWhetherTheGuiTookThePointer)
{
    DispatcherRig rig;
    // Bare widgets are used here instead of rig.Box, so that the listeners and the background
    // added below decide whether a node takes the pointer.
    auto place = [&](float x, float y)
    {
        auto node = core::MakeRef<UIWidget>(core::DefaultAllocator());
        LayoutStyle style;
        style.position = Position::Absolute;
        style.left = LayoutLength::Points(x);
        style.top = LayoutLength::Points(y);
        style.width = LayoutLength::Points(40);
        style.height = LayoutLength::Points(40);
        node->SetLayoutStyle(style);
        rig.root->AddChild(node.Get());
        return node;
    };
    auto plain = place(0, 0);
    plain->AddEventListener(EventType::MouseMove, [](Event const&) {});
    auto clickable = place(50, 0);
    clickable->AddEventListener(EventType::Click, [](Event const&) {});
    auto stopper = place(100, 0);
    // The node listens for the release alone, yet its case expects the press and the hover query
    // to report true as well.
    stopper->AddEventListener(EventType::MouseUp, [](Event const& e) { e.m_stopped = true; }, true);
    auto filled = place(150, 0);
    NodeBox box;
    box.background = core::Color(1, 0, 0, 1);
    filled->SetBox(box, false);
    auto inner = core::MakeRef<UIWidget>(core::DefaultAllocator());
    // The point (30, 30) of the first case misses this 10 by 10 child and hits plain itself, while
    // (5, 5) in the last check hits the child.
    inner->SetSize({10, 10});
    plain->AddChild(inner.Get());
    struct Case
    {
        char const* name;
        core::Float2 at;
        bool down;
        bool up;
        bool over;
    };
    Case const cases[] = {
        {"a node with only a move listener", {30, 30}, false, false, false},
        {"a click listener takes it", {60, 10}, true, true, true},
        {"a stopping listener handles the release", {110, 10}, true, true, true},
        {"a filled background takes it", {160, 10}, true, true, true},
        {"the root alone does not", {10, 100}, false, false, false},
        {"outside the root", {500, 500}, false, false, false},
    };
    for (Case const& c : cases)
    {
        EXPECT_EQ(rig.dispatcher.InjectMouseDown(c.at, MouseButton::Left, 0), c.down) << c.name;
        EXPECT_EQ(rig.dispatcher.InjectMouseUp(c.at, MouseButton::Left, 0), c.up) << c.name;
        EXPECT_EQ(rig.dispatcher.IsPointerOver(c.at), c.over) << c.name;
    }
    // A mouse down listener anywhere above the hit node below the root counts.
    plain->AddEventListener(EventType::MouseDown, [](Event const&) {});
    EXPECT_TRUE(rig.dispatcher.IsPointerOver({5, 5}));
}

TEST(PointerRouting, TheWheelGoesToTheFirstEnabledNodeAndIgnoresTheCapture)
{
    DispatcherRig rig;
    auto& list = rig.Box(*rig.root, "list", 0, 0, 100, 100);
    auto& row = rig.Box(list, "row", 0, 0, 100, 20);
    // The point (10, 10) hits row, so the wheel has to climb from there to reach the list.
    row.SetEnabled(false);
    auto& other = rig.Box(*rig.root, "other", 100, 0, 50, 50);
    rig.dispatcher.CapturePointer(other);
    // Set by hand to a kind that a press would change, so that the last check can tell whether the
    // wheel touched it.
    rig.dispatcher.ApplyInputKind(InputKind::Keyboard);
    rig.Take();
    EXPECT_TRUE(rig.dispatcher.InjectMouseWheel({10, 10}, {0, -1}, 0)) << "the list listens for the wheel";
    EXPECT_EQ(rig.Take(), (Log{"wheel list"})) << "past the disabled row, not to the capture";
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Keyboard) << "the wheel does not change the input kind";
}

TEST(PointerRouting, AKeyboardContextMenuGoesToTheFocusAtItsBottomLeftCorner)
{
    DispatcherRig rig;
    auto& field = rig.Box(*rig.root, "field", 20, 30, 50, 10, true);
    // Starts away from the expected corner, so the position checks fail if the listener does not
    // run.
    core::Float2 at{-1, -1};
    // The cast relies on context menu events being mouse events, also when the keyboard asks for
    // them.
    field.AddEventListener(EventType::ContextMenu, [&](Event const& e) { at = static_cast<MouseEvent const&>(e).m_position; });
    // The press gives field the focus with pointer as the input kind. The keyboard menu then has
    // to switch the kind and make that focus visible.
    rig.dispatcher.InjectMouseDown({25, 35}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({25, 35}, MouseButton::Left, 0);
    rig.Take();
    rig.dispatcher.InjectContextMenu();
    EXPECT_EQ(rig.Take(), (Log{"contextmenu field"}));
    // The corner is the field's left edge and its bottom edge: x = 20 and y = 30 + 10 = 40.
    EXPECT_FLOAT_EQ(at.x, 20.0f);
    EXPECT_FLOAT_EQ(at.y, 40.0f);
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Keyboard);
    EXPECT_TRUE(field.IsFocusVisible());
    field.SetEnabled(false);
    EXPECT_FALSE(rig.dispatcher.InjectContextMenu());
}

TEST(PointerRouting, APressOutsideAnAutoPopupOnlyClosesIt)
{
    DispatcherRig rig;
    rig.Box(*rig.root, "button", 0, 0, 40, 40);
    auto& menu = rig.Box(*rig.root, "menu", 100, 100, 50, 50);
    auto& item = rig.Box(menu, "item", 0, 0, 50, 20);
    PopupOptions options;
    options.useAnchorRect = true;
    // The anchor's left edge is 100 and its bottom edge 80 + 20 = 100, so the default placement
    // puts the menu at (100, 100), and the press at (110, 110) lands on its item.
    options.anchorRect = Rect(100, 80, 10, 20);
    rig.dispatcher.OpenPopup(*rig.root, menu, std::move(options));
    ASSERT_TRUE(rig.dispatcher.IsPopupOpen(menu));
    rig.Take();
    EXPECT_TRUE(rig.dispatcher.InjectMouseDown({110, 110}, MouseButton::Left, 0));
    EXPECT_TRUE(rig.dispatcher.InjectMouseUp({110, 110}, MouseButton::Left, 0));
    EXPECT_EQ(rig.Take(), (Log{"mouseenter menu", "mouseenter item", "mousedown item 1", "mouseup item", "click item 1"}))
        << "a press inside keeps the popup";
    // Closing the popup uses up this press: the hover moves to button, but button gets no
    // mousedown, and the release that follows is swallowed as well. Both calls still return true.
    EXPECT_TRUE(rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0));
    EXPECT_TRUE(rig.dispatcher.InjectMouseUp({10, 10}, MouseButton::Left, 0));
    EXPECT_EQ(rig.Take(), (Log{"mouseleave item", "mouseleave menu", "mouseenter button", "toggle menu close 2"}));
    EXPECT_FALSE(rig.dispatcher.IsPopupOpen(menu));
    // No time has passed and the place is the same, yet the count is 1: the press that closed the
    // popup did not start a click run.
    rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    rig.dispatcher.InjectMouseUp({10, 10}, MouseButton::Left, 0);
    EXPECT_EQ(rig.Take(), (Log{"mousedown button 1", "mouseup button", "click button 1"})) << "the next press works";
    (void)item;
}

TEST(PointerRouting, CancellingThePressSendsPointerCancelAndEndsTheCapture)
{
    DispatcherRig rig;
    auto& knob = rig.Box(*rig.root, "knob", 0, 0, 40, 40);
    rig.dispatcher.InjectMouseDown({10, 10}, MouseButton::Left, 0);
    rig.dispatcher.CapturePointer(knob);
    rig.Take();
    // The cancel is logged before the loss of the capture, so the holder learns first that its
    // press was broken off.
    rig.dispatcher.CancelPointer();
    EXPECT_EQ(rig.Take(), (Log{"pointercancel knob", "capturelost knob"}));
    EXPECT_FALSE(knob.IsPressed());
    rig.dispatcher.InjectMouseUp({10, 10}, MouseButton::Left, 0);
    EXPECT_EQ(rig.Take(), (Log{"mouseup knob"})) << "no press left to click";
}

} // namespace
} // namespace foundation::gui::testing
