/*
 * Feeds GuiInputBridge with shell events, touches, stick and pad values and file drops, and reads
 * the result from the nodes and dispatcher of a DispatcherRig. The mapping functions are static
 * and are checked as tables, without a bridge. In the other direction, fake window and mouse
 * objects count the calls the bridge makes, which shows whether a sync was answered from its cache
 * or reached the shell. Tests that send positions lay the root out beforehand, and a window or
 * mouse has to be set as target before the matching sync call can reach it.
 */
#include "Foundation/Gui/Shell/InputBridge.h"

#include "../DispatcherTestSupport.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/Window.h"
#include "Support/TestInputDevices.h"

#include <gtest/gtest.h>

namespace foundation::gui
{
namespace
{

using shell::CursorType;
using shell::GamepadButton;
using shell::InputEvent;
using shell::InputEventKind;
using shell::KeyCode;
using testing::DispatcherRig;

// Records what the bridge asks of the OS window.
class BridgeWindow final : public shell::IWindow
{
public:
    u32 Id() const override { return 3; }
    u32 Width() const override { return 640; }
    u32 Height() const override { return 360; }
    u32 PixelWidth() const override { return 640; }
    u32 PixelHeight() const override { return 360; }
    i32 X() const override { return 0; }
    i32 Y() const override { return 0; }
    void SetPosition(i32, i32) override {}
    void SetSize(u32, u32) override {}
    float ContentScale() const override { return 1.0f; }
    shell::NativeWindow Native() const override { return {}; }
    bool IsOpen() const override { return true; }
    bool IsMinimized() const override { return false; }
    void Close() override {}
    // Each start is counted even when input is already active, so a restart for another kind of
    // field can be told from a call that was saved.
    void StartTextInput(shell::TextInputKind kind) override
    {
        active = true;
        // The parameter hides the member of the same name, hence the explicit this.
        this->kind = kind;
        ++starts;
    }
    void StopTextInput() override
    {
        active = false;
        ++stops;
    }
    bool IsTextInputActive() const override { return active; }
    shell::TextInputKind GetTextInputKind() const override { return kind; }
    // Keeps the last area in the order x, y, width, height, caret, and counts the calls to show
    // when an unchanged area is sent again.
    void SetTextInputArea(i32 x, i32 y, i32 width, i32 height, i32 cursor) override
    {
        area[0] = x, area[1] = y, area[2] = width, area[3] = height, area[4] = cursor;
        ++areas;
    }
    void SetTitle(core::BasicStringView<char8_t>) override {}
    void Raise() override {}

    bool active = false;
    shell::TextInputKind kind = shell::TextInputKind::Text;
    int starts = 0;
    int stops = 0;
    int areas = 0;
    i32 area[5] = {};
};

// Counts cursor calls so caching shows.
class BridgeCursorMouse final : public shell::IMouse
{
public:
    float X() const override { return 0.0f; }
    float Y() const override { return 0.0f; }
    float GlobalX() const override { return 0.0f; }
    float GlobalY() const override { return 0.0f; }
    float DeltaX() const override { return 0.0f; }
    float DeltaY() const override { return 0.0f; }
    float ScrollX() const override { return 0.0f; }
    float ScrollY() const override { return 0.0f; }
    bool IsButtonDown(shell::MouseButton) const override { return false; }
    bool IsButtonPressed(shell::MouseButton) const override { return false; }
    bool IsButtonReleased(shell::MouseButton) const override { return false; }
    bool RelativeMode() const override { return false; }
    void SetRelativeMode(bool) override {}
    bool CursorVisible() const override { return visible; }
    // Counts calls that change nothing too; a bridge that hid the cursor on each mouse move would
    // show up here.
    void SetCursorVisible(bool on) override
    {
        visible = on;
        ++visibilityCalls;
    }
    void SetCursor(CursorType type) override
    {
        shape = type;
        ++shapeCalls;
    }
    void SetGlobalCapture(bool) override {}

    bool visible = true;
    CursorType shape = CursorType::Arrow;
    int visibilityCalls = 0;
    int shapeCalls = 0;
};

// A text field: wants text input and reports a fixed area and caret.
class BridgeTextField final : public testing::RecordingNode
{
public:
    explicit BridgeTextField(std::vector<std::string>& log) : RecordingNode("field", log) {}
    bool WantsTextInput() const override { return true; }
    bool IsTextInputSecret() const override { return secret; }
    // The area is in the node's own space. The bridge has to add the node's place in the window:
    // the field at (20, 30) is reported there although its local rectangle starts at 0.
    bool GetTextInputArea(Rect& area, f32& caret) const override
    {
        area = local;
        caret = caretX;
        return true;
    }
    // Public and changed while the field has focus, to see whether the bridge notices a new kind
    // without a change of focus.
    bool secret = false;
    Rect local{0.0f, 0.0f, 40.0f, 10.0f};
    f32 caretX = 5.0f;
};

// The coordinates mean what the kind makes of them: window units for the mouse, fractions of the
// window for a touch.
InputEvent BridgeEvent(InputEventKind kind, float x = 0.0f, float y = 0.0f)
{
    InputEvent event;
    event.kind = kind;
    event.position = {x, y};
    return event;
}

TEST(GuiInputBridge, MapsModifiersButtonsAndInputKinds)
{
    struct Row
    {
        u32 shellBits;
        u32 gui;
    };
    // The shell has separate bits for the left and right key of a pair, and the GUI has one for
    // both. So 0x85 is 0x01, 0x04 and 0x80 and becomes 1 + 2 + 8 = 11, 0xff becomes 15, and the
    // bits in 0x700 have no counterpart and vanish.
    for (Row row : {Row{0x01, 1}, Row{0x02, 1}, Row{0x04, 2}, Row{0x08, 2}, Row{0x10, 4}, Row{0x20, 4}, Row{0x40, 8},
                    Row{0x80, 8}, Row{0x85, 11}, Row{0xff, 15}, Row{0x700, 0}})
        EXPECT_EQ(GuiInputBridge::MapModifiers(shell::KeyModifiers(row.shellBits)), row.gui) << row.shellBits;

    EXPECT_EQ(GuiInputBridge::MapButton(shell::MouseButton::Left), MouseButton::Left);
    EXPECT_EQ(GuiInputBridge::MapButton(shell::MouseButton::Middle), MouseButton::Middle);
    EXPECT_EQ(GuiInputBridge::MapButton(shell::MouseButton::Right), MouseButton::Right);
    EXPECT_EQ(GuiInputBridge::MapButton(shell::MouseButton::X1), MouseButton::X1);
    EXPECT_EQ(GuiInputBridge::MapButton(shell::MouseButton::X2), MouseButton::X2);
    // A value outside the enumeration falls back to the left button, just as an unknown input kind
    // below falls back to the pointer.
    EXPECT_EQ(GuiInputBridge::MapButton(shell::MouseButton(5)), MouseButton::Left);

    EXPECT_EQ(GuiInputBridge::MapInputKind(input::InputKind::Pointer), InputKind::Pointer);
    EXPECT_EQ(GuiInputBridge::MapInputKind(input::InputKind::Keyboard), InputKind::Keyboard);
    EXPECT_EQ(GuiInputBridge::MapInputKind(input::InputKind::Gamepad), InputKind::Pad);
    EXPECT_EQ(GuiInputBridge::MapInputKind(input::InputKind(7)), InputKind::Pointer);
}

TEST(GuiInputBridge, MapsEveryKeyCode)
{
    // GUI numbers for key codes 1 to 26. They are not one run: codes 1, 3, 22 and 24 hold 16 to
    // 19, and the others count on from 20 to 41.
    constexpr u32 kLetters[26] = {16, 20, 17, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                  31, 32, 33, 34, 35, 36, 37, 38, 18, 39, 19, 40, 41};
    // Written out by rows of the table rather than by the code's ranges.
    u32 expected[120] = {};
    for (u32 c = 1; c <= 26; ++c)
        expected[c] = kLetters[c - 1];
    // A plain shift: 27 becomes 42 and 60 becomes 75, right after the numbers used for the
    // letters.
    for (u32 c = 27; c <= 60; ++c)
        expected[c] = c + 15;
    // This run goes to the very start of the GUI's numbers: 61 becomes 1 and 65 becomes 5.
    for (u32 c = 61; c <= 65; ++c)
        expected[c] = c - 60;
    // 66 becomes 76 and 81 becomes 91.
    for (u32 c = 66; c <= 81; ++c)
        expected[c] = c + 10;
    // These ten codes fill the GUI numbers 6 to 15 in a different order, so they are listed one by
    // one.
    u32 const editing[10] = {7, 8, 10, 6, 9, 11, 13, 12, 15, 14};
    for (u32 c = 82; c <= 91; ++c)
        expected[c] = editing[c - 82];
    // 92 becomes 93 and 115 becomes 116. GUI number 92 is left out here and is taken by code 116
    // below.
    for (u32 c = 92; c <= 115; ++c)
        expected[c] = c + 1;
    expected[116] = 92;
    expected[117] = 117;
    for (u32 c = 0; c < 120; ++c)
        EXPECT_EQ(GuiInputBridge::MapKey(KeyCode(c)), expected[c]) << "key code " << c;
    // Named checks of the table's ends, against the GUI's key names.
    EXPECT_EQ(GuiInputBridge::MapKey(KeyCode::W), 39u);
    EXPECT_EQ(GuiInputBridge::MapKey(KeyCode::Slash), 86u);
    EXPECT_EQ(GuiInputBridge::MapKey(KeyCode::Pause), 91u);
    EXPECT_EQ(GuiInputBridge::MapKey(KeyCode::KeypadPeriod), 108u);
    EXPECT_EQ(GuiInputBridge::MapKey(KeyCode::RightGui), 116u);
}

TEST(GuiInputBridge, MapsPadButtonsAndCursors)
{
    struct Row
    {
        GamepadButton shell;
        bool mapped;
        PadButton gui;
    };
    // Sticks, paddles and the guide button have no GUI button. Neither does the D-pad, which
    // DispatchPadButton handles as a held direction instead.
    for (Row row : {Row{GamepadButton::South, true, PadButton::South}, Row{GamepadButton::East, true, PadButton::East},
                    Row{GamepadButton::West, true, PadButton::West}, Row{GamepadButton::North, true, PadButton::North},
                    Row{GamepadButton::LeftShoulder, true, PadButton::LB},
                    Row{GamepadButton::RightShoulder, true, PadButton::RB},
                    Row{GamepadButton::Back, true, PadButton::Back}, Row{GamepadButton::Start, true, PadButton::Start},
                    Row{GamepadButton::LeftStick, false, {}}, Row{GamepadButton::RightStick, false, {}},
                    Row{GamepadButton::Guide, false, {}}, Row{GamepadButton::LeftPaddle1, false, {}},
                    Row{GamepadButton::Misc1, false, {}}, Row{GamepadButton::DPadUp, false, {}}})
    {
        PadButton out = PadButton::RB;
        // The return value tells whether the button is mapped; the out value is compared only for
        // rows where it is.
        EXPECT_EQ(GuiInputBridge::MapPadButton(row.shell, out), row.mapped) << u32(row.shell);
        if (row.mapped)
        {
            EXPECT_EQ(out, row.gui) << u32(row.shell);
        }
    }

    struct CursorRow
    {
        Cursor gui;
        CursorType shell;
    };
    // The GUI knows more cursors than the shell, so several share a shape: Help shows the arrow,
    // Grab and Grabbing the move shape, NoDrop the not-allowed one, Copy and Alias the pointer.
    for (CursorRow row :
         {CursorRow{Cursor::Auto, CursorType::Arrow}, CursorRow{Cursor::Default, CursorType::Arrow},
          CursorRow{Cursor::Help, CursorType::Arrow}, CursorRow{Cursor::Text, CursorType::Text},
          CursorRow{Cursor::Wait, CursorType::Wait}, CursorRow{Cursor::Crosshair, CursorType::Crosshair},
          CursorRow{Cursor::Progress, CursorType::Progress}, CursorRow{Cursor::NwseResize, CursorType::ResizeNWSE},
          CursorRow{Cursor::NeswResize, CursorType::ResizeNESW}, CursorRow{Cursor::EwResize, CursorType::ResizeEW},
          CursorRow{Cursor::NsResize, CursorType::ResizeNS}, CursorRow{Cursor::Move, CursorType::Move},
          CursorRow{Cursor::Grab, CursorType::Move}, CursorRow{Cursor::Grabbing, CursorType::Move},
          CursorRow{Cursor::NotAllowed, CursorType::NotAllowed}, CursorRow{Cursor::NoDrop, CursorType::NotAllowed},
          CursorRow{Cursor::Pointer, CursorType::Pointer}, CursorRow{Cursor::Copy, CursorType::Pointer},
          CursorRow{Cursor::Alias, CursorType::Pointer}})
        EXPECT_EQ(GuiInputBridge::MapCursor(row.gui), row.shell) << u32(row.gui);
}

TEST(GuiInputBridge, EventsReachTheDispatcherInGuiTerms)
{
    DispatcherRig rig;
    auto& box = rig.Box(*rig.root, "box", 10, 10, 50, 50, true);
    std::vector<u32> keys;
    box.AddEventListener(EventType::KeyDown,
                         [&keys](Event const& event) { keys.push_back(static_cast<KeyEvent const&>(event).m_key); });
    // Mouse positions can find the box only after layout has placed it.
    rig.root->UpdateLayout();
    rig.dispatcher.SetFocusNode(&box);
    GuiInputBridge bridge(&rig.dispatcher);

    InputEvent key = BridgeEvent(InputEventKind::KeyDown);
    key.key = KeyCode::W;
    bridge.Dispatch(key);
    key.key = KeyCode::Up;
    bridge.Dispatch(key);
    // Key numbers arrive in the GUI's own numbering: W as 39 and Up as 14.
    EXPECT_EQ(keys, (std::vector<u32>{39, 14}));

    // Empties the log of what focusing and the key presses left, so that the mouse events are
    // looked up in a fresh one.
    rig.Take();
    InputEvent press = BridgeEvent(InputEventKind::MouseDown, 20, 20);
    press.button = shell::MouseButton::Right;
    bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 20, 20));
    bridge.Dispatch(press);
    EXPECT_EQ(rig.dispatcher.GetMousePosition(), (core::Float2{20, 20}));
    std::vector<std::string> const log = rig.Take();
    // Looks the entry up among the others, since the move before the press leaves entries of its
    // own.
    EXPECT_NE(std::find(log.begin(), log.end(), "mousedown box 1"), log.end());

    // Without a dispatcher nothing happens at all.
    GuiInputBridge idle(nullptr);
    // Each entry point reports the input as not consumed, which leaves it to whoever else listens.
    EXPECT_FALSE(idle.Dispatch(key));
    EXPECT_FALSE(idle.DispatchStick(shell::GamepadAxis::LeftX, 1.0f));
    EXPECT_FALSE(idle.IsPointerOverGui());
}

TEST(GuiInputBridge, MouseCopiesOfATouchAreDropped)
{
    DispatcherRig rig;
    rig.root->UpdateLayout();
    GuiInputBridge bridge(&rig.dispatcher);

    // Before the window size is known a touch has nowhere to land.
    InputEvent touch = BridgeEvent(InputEventKind::TouchDown, 0.25f, 0.5f);
    touch.fingerId = 4;
    EXPECT_FALSE(bridge.Dispatch(touch));
    EXPECT_FALSE(rig.dispatcher.IsTouchActive());

    // Touch events carry fractions of the window, so they need its size: 0.25 x 200 and 0.5 x 100
    // make (50, 50).
    bridge.SetWindowSize({200, 100});
    bridge.Dispatch(touch);
    EXPECT_TRUE(rig.dispatcher.IsTouchActive());
    touch.kind = InputEventKind::TouchUp;
    bridge.Dispatch(touch);
    EXPECT_FALSE(rig.dispatcher.IsTouchActive());
    // Kept for comparison: a dropped mouse move has to leave the dispatcher's position exactly as
    // the touch left it.
    core::Float2 const atTouch = rig.dispatcher.GetMousePosition();

    // (50, 50) was the touch: a move 1.5 units off is its copy.
    EXPECT_FALSE(bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 51.5f, 50.0f)));
    EXPECT_EQ(rig.dispatcher.GetMousePosition(), atTouch);
    EXPECT_TRUE(bridge.IsTouchCopy({51.0f, 50.0f}));
    // Further away: the mouse is real again, and stays so even back near the touch.
    bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 80.0f, 50.0f));
    EXPECT_EQ(rig.dispatcher.GetMousePosition(), (core::Float2{80.0f, 50.0f}));
    // Half a unit from the old touch, closer than the move that was dropped above, yet it goes
    // through because the distant move ended the comparison.
    bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 50.5f, 50.0f));
    EXPECT_EQ(rig.dispatcher.GetMousePosition(), (core::Float2{50.5f, 50.0f}));
}

TEST(GuiInputBridge, PumpedTouchesGoDownMoveAndUp)
{
    DispatcherRig rig;
    auto& box = rig.Box(*rig.root, "box", 0, 0, 200, 200);
    rig.root->UpdateLayout();
    GuiInputBridge bridge(&rig.dispatcher);
    foundation::testing::TestTouch touch;
    shell::TouchPoint point;
    point.id = 9;
    point.x = 30;
    point.y = 40;
    touch.points.push_back(point);
    // The pump compares the device's current points with those of the last call: a new id goes
    // down, a changed position moves, and an id no longer listed goes up. These points are in
    // window units, so no window size is set.
    bridge.PumpTouch(touch);
    EXPECT_TRUE(rig.dispatcher.IsTouchActive());
    bridge.PumpTouch(touch); // unchanged: nothing
    touch.points[0].x = 35;
    bridge.PumpTouch(touch);
    // An empty list is how the device shows that the finger was lifted.
    touch.points.clear();
    bridge.PumpTouch(touch);
    EXPECT_FALSE(rig.dispatcher.IsTouchActive());
    // The unchanged pump in between adds nothing.
    EXPECT_EQ(rig.Take(true), (std::vector<std::string>{"mouseenter box", "mousedown box 1", "mousemove box",
                                                        "mouseup box", "click box 1", "mouseleave box"}));
    (void)box;
}

TEST(GuiInputBridge, TheLeftStickNavigatesWithHysteresis)
{
    DispatcherRig rig;
    auto& box = rig.Box(*rig.root, "box", 10, 10, 50, 50, true);
    std::vector<u32> keys;
    box.AddEventListener(EventType::KeyDown, [&keys](Event const& event) {
        keys.push_back(static_cast<KeyEvent const&>(event).m_key);
        // Stops the event at the box after recording it, so the arrow keys end here.
        event.m_stopped = true;
    });
    rig.root->UpdateLayout();
    rig.dispatcher.SetFocusNode(&box);
    GuiInputBridge bridge(&rig.dispatcher);
    using shell::GamepadAxis;

    // Crossing the upper threshold sends one key press and starts holding the direction.
    EXPECT_TRUE(bridge.DispatchStick(GamepadAxis::LeftX, 1.0f));
    // Still held at 0.4, though a release comes at 0.3. The gap between the thresholds keeps a
    // trembling stick from firing again and again.
    EXPECT_TRUE(bridge.DispatchStick(GamepadAxis::LeftX, 0.4f));
    EXPECT_TRUE(rig.dispatcher.IsHoldingDirection());
    EXPECT_TRUE(bridge.DispatchStick(GamepadAxis::LeftX, 0.3f));
    EXPECT_FALSE(rig.dispatcher.IsHoldingDirection());
    // Back above the upper threshold after a release, so this counts as a second press to the
    // right.
    bridge.DispatchStick(GamepadAxis::LeftX, 0.6f);
    EXPECT_TRUE(rig.dispatcher.IsHoldingDirection());
    // Swings to the other side without a stop in the middle: the direction changes and left is
    // sent at once, with the hold kept up.
    bridge.DispatchStick(GamepadAxis::LeftX, -0.6f);
    EXPECT_TRUE(rig.dispatcher.IsHoldingDirection());
    // right, right again, then left: the GUI's arrow keys 13 and 12.
    EXPECT_EQ(keys, (std::vector<u32>{13, 13, 12}));

    // The right stick scrolls; triggers do nothing.
    EXPECT_TRUE(bridge.DispatchStick(GamepadAxis::RightY, 0.7f));
    // Scrolling takes the stick's value as it is, since it needs a speed and not a press.
    EXPECT_EQ(rig.dispatcher.GetScrollStick().y, 0.7f);
    EXPECT_FALSE(bridge.DispatchStick(GamepadAxis::LeftTrigger, 1.0f));
}

TEST(GuiInputBridge, APadButtonActsOnReleaseOnlyWhereItWentDown)
{
    DispatcherRig rig;
    auto& first = rig.Box(*rig.root, "first", 10, 10, 50, 50, true);
    auto& second = rig.Box(*rig.root, "second", 100, 10, 50, 50, true);
    rig.root->UpdateLayout();
    int clicks = 0;
    // Counts South alone, and only as a pad keystroke, so a keyboard key with the same number
    // would not be taken for it.
    rig.dispatcher.SetKeystrokeRouter([&clicks](Keystroke const& keystroke) {
        clicks += keystroke.pad && keystroke.key == u32(PadButton::South) ? 1 : 0;
        return true;
    });
    rig.dispatcher.SetFocusNode(&first);
    GuiInputBridge bridge(&rig.dispatcher);

    EXPECT_TRUE(bridge.DispatchPadButton(GamepadButton::South, true));
    // The press is consumed but does not act yet; the action waits for the release.
    EXPECT_EQ(clicks, 0);
    // Focus moves while the button is down. The release then belongs to another node than the
    // press, and the click is dropped although the bridge still consumes the event.
    rig.dispatcher.SetFocusNode(&second);
    EXPECT_TRUE(bridge.DispatchPadButton(GamepadButton::South, false));
    EXPECT_EQ(clicks, 0);

    // Press and release both fall on the second box this time, and one click results.
    bridge.DispatchPadButton(GamepadButton::South, true);
    bridge.DispatchPadButton(GamepadButton::South, false);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(bridge.DispatchPadButton(GamepadButton::Guide, true));
    // The D-pad is held like a stick direction: down starts the hold and up ends it.
    EXPECT_TRUE(bridge.DispatchPadButton(GamepadButton::DPadDown, true));
    EXPECT_TRUE(rig.dispatcher.IsHoldingDirection());
    bridge.DispatchPadButton(GamepadButton::DPadDown, false);
    EXPECT_FALSE(rig.dispatcher.IsHoldingDirection());
}

TEST(GuiInputBridge, DropsGoInGroupsOfOneWindowAndPosition)
{
    DispatcherRig rig;
    rig.root->UpdateLayout();
    std::vector<std::pair<std::vector<std::string>, core::Float2>> calls;
    rig.dispatcher.SetOnFileDrop([&calls](Array<core::String> const& paths, core::Float2 point) {
        std::vector<std::string> names;
        for (core::String const& path : paths)
            names.push_back(testing::Text(path));
        calls.emplace_back(names, point);
        return true;
    });
    GuiInputBridge bridge(&rig.dispatcher);
    // Builds a drop at a fixed y of 5, so that position differs by x alone.
    auto drop = [](u32 window, float x, char const* path) {
        shell::DroppedFile file;
        file.window = window;
        file.x = x;
        file.y = 5.0f;
        file.path = core::BasicString<char8_t>(reinterpret_cast<char8_t const*>(path));
        return file;
    };
    core::Array<shell::DroppedFile> drops;
    // The first two share window and position and form one group. The third lies elsewhere, so
    // there are two calls for three files.
    drops.PushBack(drop(3, 10.0f, "a.png"));
    drops.PushBack(drop(3, 10.0f, "b.png"));
    drops.PushBack(drop(3, 40.0f, "c.png"));
    EXPECT_TRUE(bridge.DispatchFileDrops(drops, 3));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(calls[0].second, (core::Float2{10.0f, 5.0f}));
    EXPECT_EQ(calls[1].first, (std::vector<std::string>{"c.png"}));

    calls.clear();
    // None of the drops is for window 5, so the handler is not called and nothing is consumed.
    EXPECT_FALSE(bridge.DispatchFileDrops(drops, 5));
    EXPECT_TRUE(calls.empty());
    // A drop with window 0 names no window and is accepted for whichever one is asked about. The
    // three drops for window 3 are still passed over.
    drops.PushBack(drop(0, 40.0f, "d.png"));
    EXPECT_TRUE(bridge.DispatchFileDrops(drops, 5));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, (std::vector<std::string>{"d.png"}));
    EXPECT_FALSE(bridge.DispatchFileDrops(core::Array<shell::DroppedFile>(), 0));
}

TEST(GuiInputBridge, TheCursorFollowsTheGuiAndHidesOnce)
{
    DispatcherRig rig;
    auto& box = rig.Box(*rig.root, "box", 0, 0, 100, 100);
    rig.root->UpdateLayout();
    GuiInputBridge bridge(&rig.dispatcher);
    BridgeCursorMouse mouse;
    bridge.SetCursorTarget(&mouse);
    // Cursor None hides the cursor and has no shape. Two moves over the box have to give one
    // hiding call and no shape call.
    box.cursorNow = Cursor::None;
    bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 50, 50));
    bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 51, 50));
    EXPECT_FALSE(mouse.visible);
    EXPECT_EQ(mouse.visibilityCalls, 1);
    EXPECT_EQ(mouse.shapeCalls, 0);
    box.cursorNow = Cursor::Text;
    // The move and the explicit sync see the same cursor, and together they may show it once and
    // set the shape once.
    bridge.Dispatch(BridgeEvent(InputEventKind::MouseMove, 52, 50));
    bridge.SyncCursor();
    EXPECT_TRUE(mouse.visible);
    EXPECT_EQ(mouse.visibilityCalls, 2);
    EXPECT_EQ(mouse.shape, CursorType::Text);
    EXPECT_EQ(mouse.shapeCalls, 1);
    // A new target gets its shape on the next sync.
    bridge.SetCursorTarget(&mouse);
    bridge.SyncCursor();
    EXPECT_EQ(mouse.shapeCalls, 2);
}

TEST(GuiInputBridge, TheTrackersKindReachesTheDispatcherOnChange)
{
    DispatcherRig rig;
    GuiInputBridge bridge(&rig.dispatcher);
    input::InputKindTracker tracker;
    // The kind is set before the tracker is attached, so the bridge takes it as already known and
    // not as a change.
    tracker.SetKind(input::InputKind::Keyboard);
    bridge.SetInputKindTracker(&tracker);
    // Sets the dispatcher apart from the tracker by hand. The next sync must leave this alone,
    // since the tracker itself has not changed; copying the kind on each sync would undo it.
    rig.dispatcher.SetInputKind(InputKind::Pointer);
    bridge.SyncInputKind();
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Pointer);
    tracker.SetKind(input::InputKind::Gamepad);
    bridge.SyncInputKind();
    EXPECT_EQ(rig.dispatcher.GetInputKind(), InputKind::Pad);
}

TEST(GuiInputBridge, TextInputFollowsTheFocusedField)
{
    DispatcherRig rig;
    // The field writes to the rig's own log, as the nodes made by Box do.
    auto field = core::MakeRef<BridgeTextField>(core::DefaultAllocator(), rig.log);
    rig.Place(*rig.root, field, 20, 30, 40, 10, true);
    rig.root->UpdateLayout();
    GuiInputBridge bridge(&rig.dispatcher);
    BridgeWindow window;
    bridge.SetTextInputTarget(&window);

    rig.dispatcher.SetFocusNode(field.Get());
    // Focus alone does not reach the window in this test; the sync compares the focused node with
    // what the window was last told.
    bridge.SyncTextInput();
    EXPECT_TRUE(window.active);
    EXPECT_EQ(window.kind, shell::TextInputKind::Text);
    EXPECT_EQ(window.areas, 1);
    EXPECT_EQ(window.area[0], 20);
    EXPECT_EQ(window.area[1], 30);
    EXPECT_EQ(window.area[2], 40);
    EXPECT_EQ(window.area[3], 10);
    // The caret is counted from the left edge of the area, so it stays 5 and does not become 25.
    EXPECT_EQ(window.area[4], 5);
    bridge.SyncTextInput(); // nothing changed: no calls
    EXPECT_EQ(window.starts, 1);
    EXPECT_EQ(window.areas, 1);

    // Same field, same focus, but another kind: input is started again as secret. This goes
    // without a stop in between, as the single stop counted at the end shows.
    field->secret = true;
    bridge.SyncTextInput();
    EXPECT_EQ(window.starts, 2);
    EXPECT_EQ(window.kind, shell::TextInputKind::Secret);

    // A quarter-turned, letterboxed root still gives a positive rectangle.
    core::ContentFit fit;
    fit.targetSize = {400, 800};
    fit.contentSize = {200, 100};
    fit.mode = core::FitMode::Letterbox;
    fit.rotation = core::ContentRotation::Rotate90;
    bridge.SetContentFit(fit);
    bridge.SyncTextInputArea();
    EXPECT_EQ(window.areas, 2);
    EXPECT_GT(window.area[2], 0);
    EXPECT_GT(window.area[3], 0);

    // Far out values saturate instead of wrapping; NaN reads as 0.
    bridge.ClearContentFit();
    // 1e20 is far beyond a 32-bit integer, and converting such a float directly is undefined in
    // C++, as it is for NaN. The bridge has to limit the value first, here to the largest i32.
    field->local = Rect(1e20f, 0.0f, 10.0f, 10.0f);
    field->caretX = std::numeric_limits<float>::quiet_NaN();
    bridge.SyncTextInputArea();
    EXPECT_EQ(window.area[0], 2147483647);
    EXPECT_EQ(window.area[4], 0);

    // With no focused field the input ends, with exactly one stop over the whole test.
    rig.dispatcher.SetFocusNode(nullptr);
    bridge.SyncTextInput();
    EXPECT_FALSE(window.active);
    EXPECT_EQ(window.stops, 1);
}

TEST(ShellClipboard, WithoutAShellIsEmpty)
{
    ShellClipboard clipboard(nullptr);
    EXPECT_FALSE(clipboard.HasText());
    EXPECT_TRUE(clipboard.GetText().IsEmpty());
    // The text is dropped: without a shell there is nowhere to keep it, and the clipboard holds no
    // copy of its own.
    clipboard.SetText(core::StringView(u8"lost"));
    EXPECT_FALSE(clipboard.HasText());
}

} // namespace
} // namespace foundation::gui
