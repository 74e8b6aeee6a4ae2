// The event pump over a real shell: events are queued in SDL as the platform
// would queue them and read back through the engine's interfaces.
#include "Foundation/Shell/Sdl/ShellTestSupport.h"

#include <string>

namespace foundation::shell::testing
{
namespace
{

using EventPump = ShellFixture;

// Each pump of the shell is one frame. Two key-downs in the same pump stay two events but give a
// single pressed edge, and a repeat in a later pump gives none.
TEST_F(EventPump, KeyRepeatsGiveOnePressedFrameAndEdgesLastOneFrame)
{
    PushKey(MainId(), SDL_SCANCODE_A, true, KMOD_LSHIFT);
    PushKey(MainId(), SDL_SCANCODE_A, true, KMOD_LSHIFT, true);
    auto keys = PumpAndKeep({InputEventKind::KeyDown, InputEventKind::KeyUp});
    ASSERT_EQ(keys.Size(), 2u) << "every repeat is an event";
    EXPECT_EQ(keys[0].key, KeyCode::A);
    EXPECT_EQ(keys[0].window, MainId());
    EXPECT_EQ(keys[0].modifiers, KeyModifiers::LeftShift);
    IKeyboard& keyboard = *m_shell->Input()->Keyboard();
    EXPECT_TRUE(keyboard.IsKeyDown(KeyCode::A));
    EXPECT_TRUE(keyboard.IsKeyPressed(KeyCode::A));
    EXPECT_EQ(keyboard.Modifiers(), KeyModifiers::LeftShift);

    PushKey(MainId(), SDL_SCANCODE_A, true, 0, true);
    m_shell->ProcessEvents();
    EXPECT_TRUE(keyboard.IsKeyDown(KeyCode::A));
    EXPECT_FALSE(keyboard.IsKeyPressed(KeyCode::A)) << "a held key is pressed in one frame only";

    PushKey(MainId(), SDL_SCANCODE_A, false);
    m_shell->ProcessEvents();
    EXPECT_TRUE(keyboard.IsKeyReleased(KeyCode::A));
    EXPECT_FALSE(keyboard.IsKeyDown(KeyCode::A));
    // Nothing was pushed for this pump; starting a new frame is enough to clear the released edge.
    m_shell->ProcessEvents();
    EXPECT_FALSE(keyboard.IsKeyReleased(KeyCode::A));
}

// The edges are kept apart from the down state, so the release clears "down" without wiping the
// press. A reader that looks once per frame therefore still notices a tap shorter than the frame.
TEST_F(EventPump, KeyPressedAndReleasedWithinOneFrameReportsBothEdgesAndIsNotDown)
{
    PushKey(MainId(), SDL_SCANCODE_SPACE, true);
    PushKey(MainId(), SDL_SCANCODE_SPACE, false);
    m_shell->ProcessEvents();
    IKeyboard& keyboard = *m_shell->Input()->Keyboard();
    EXPECT_TRUE(keyboard.IsKeyPressed(KeyCode::Space));
    EXPECT_TRUE(keyboard.IsKeyReleased(KeyCode::Space));
    EXPECT_FALSE(keyboard.IsKeyDown(KeyCode::Space));
}

// A key without an engine code is not dropped: its event carries Unknown, and Unknown has a down
// state that can be queried like that of a named key.
TEST_F(EventPump, UnmappedKeyArrivesAsUnknownAndDrivesTheUnknownLatch)
{
    PushKey(MainId(), SDL_SCANCODE_NONUSHASH, true);
    auto keys = PumpAndKeep({InputEventKind::KeyDown});
    ASSERT_EQ(keys.Size(), 1u);
    EXPECT_EQ(keys[0].key, KeyCode::Unknown);
    EXPECT_TRUE(m_shell->Input()->Keyboard()->IsKeyDown(KeyCode::Unknown));
}

TEST_F(EventPump, MouseMotionSumsDeltaWheelCarriesAmountsAndButtonZeroIsFive)
{
    IMouse& mouse = *m_shell->Input()->Mouse();
    // The two motions end at x = 110 and x = 120. The frame's delta is their sum, (20, -6), while
    // the position is simply the last one, 120.
    for (int step = 1; step <= 2; ++step)
    {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.windowID = MainId();
        motion.motion.x = 100 + step * 10;
        motion.motion.y = 50;
        motion.motion.xrel = 10;
        motion.motion.yrel = -3;
        ASSERT_EQ(SDL_PushEvent(&motion), 1);
    }
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = MainId();
    // Only the precise fields are filled and the integer amounts stay zero, so the values expected
    // below can come from nowhere else.
    wheel.wheel.preciseX = 0.5f;
    wheel.wheel.preciseY = -2.0f;
    ASSERT_EQ(SDL_PushEvent(&wheel), 1);
    // SDL counts buttons from 1, so 0 lies outside its range. It must still arrive as an event,
    // with the engine value 5, and must not be taken for the left button.
    for (Uint8 button : {Uint8(0), Uint8(SDL_BUTTON_RIGHT)})
    {
        SDL_Event press{};
        press.type = SDL_MOUSEBUTTONDOWN;
        press.button.windowID = MainId();
        press.button.button = button;
        press.button.state = SDL_PRESSED;
        press.button.x = 120;
        press.button.y = 50;
        ASSERT_EQ(SDL_PushEvent(&press), 1);
    }

    // Mouse events take the modifier state at the time the pump handles them.
    SDL_SetModState(SDL_Keymod(KMOD_LCTRL | KMOD_CAPS));
    auto events = PumpAndKeep({InputEventKind::MouseMove, InputEventKind::MouseWheel, InputEventKind::MouseDown});
    // The modifier state is global to SDL, so it is put back at once to keep it out of later
    // events.
    SDL_SetModState(KMOD_NONE);
    // Two moves, one wheel and two presses come out in the order they were pushed, which the
    // indices below rely on.
    ASSERT_EQ(events.Size(), 5u);
    for (InputEvent const& event : events)
        EXPECT_EQ(event.modifiers, KeyModifiers::LeftCtrl | KeyModifiers::CapsLock);
    EXPECT_EQ(events[1].position.x, 120.0f);
    EXPECT_EQ(events[1].delta.y, -3.0f);
    EXPECT_EQ(events[2].kind, InputEventKind::MouseWheel);
    EXPECT_EQ(events[2].position.x, 0.5f) << "wheel events carry the amounts, not the pointer";
    EXPECT_EQ(events[2].position.y, -2.0f);
    EXPECT_EQ(u32(events[3].button), 5u);
    EXPECT_EQ(events[4].button, MouseButton::Right);

    EXPECT_EQ(mouse.X(), 120.0f);
    EXPECT_EQ(mouse.DeltaX(), 20.0f);
    EXPECT_EQ(mouse.DeltaY(), -6.0f);
    EXPECT_EQ(mouse.ScrollY(), -2.0f);
    EXPECT_TRUE(mouse.IsButtonPressed(MouseButton::Right));
    EXPECT_FALSE(mouse.IsButtonDown(MouseButton::Left)) << "button 5 has no latch";
    EXPECT_EQ(m_shell->Input()->HoverWindow(), MainId());

    // An empty frame separates what is per frame (delta, scroll, pressed edge) from what lasts
    // (position, held button).
    m_shell->ProcessEvents();
    EXPECT_EQ(mouse.DeltaX(), 0.0f);
    EXPECT_EQ(mouse.ScrollY(), 0.0f);
    EXPECT_EQ(mouse.X(), 120.0f) << "the position outlives the frame";
    EXPECT_TRUE(mouse.IsButtonDown(MouseButton::Right));
    EXPECT_FALSE(mouse.IsButtonPressed(MouseButton::Right));
}

TEST_F(EventPump, PiecesOfOneTextCommitAreJoinedAndCutAt63Bytes)
{
    // SDL2 queues a long commit as back-to-back pieces of at most 31 bytes.
    std::string const commit(70, 'q');
    // The 70 bytes go in as 31 + 31 + 8. Joined again they exceed what one event carries, so the
    // last 7 are lost. The text is plain ASCII, so the cut at 63 splits no character.
    PushText(MainId(), commit.substr(0, 31).c_str());
    PushText(MainId(), commit.substr(31, 31).c_str());
    PushText(MainId(), commit.substr(62).c_str());
    // The key press stands between two pieces of text and ends the run, so the "b" after it must
    // not be appended to the long commit.
    PushKey(MainId(), SDL_SCANCODE_B, true);
    PushText(MainId(), "b");
    // Two short commits in a row (an input method's): a short piece has no sequel.
    PushText(MainId(), "\xE4\xBD\xA0");
    PushText(MainId(), "\xE5\xA5\xBD");
    // The shortest piece SDL2 cuts: a four-byte character does not fit after 28 bytes.
    std::string const wide = std::string(28, 'w') + "\xF0\x9F\x98\x80";
    // The pieces are 28 and 4 bytes, 32 together and so one over SDL2's limit of 31. A piece of 28
    // bytes therefore has to count as possibly unfinished, unlike the 3-byte ones above.
    PushText(MainId(), wide.substr(0, 28).c_str());
    PushText(MainId(), wide.substr(28).c_str());

    auto texts = PumpAndKeep({InputEventKind::TextInput});
    // Eight pushed pieces make five events: the long commit, "b", the two short commits and the
    // wide one.
    ASSERT_EQ(texts.Size(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(texts[0].text)), commit.substr(0, 63));
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(texts[1].text)), "b")
        << "text after another event is a new commit";
    EXPECT_EQ(texts[1].window, MainId());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(texts[2].text)), "\xE4\xBD\xA0");
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(texts[3].text)), "\xE5\xA5\xBD");
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(texts[4].text)), wide);
}

// Start and length must pass through unchanged. The composition is two characters in six bytes, so
// a start of 1 with a length of 1 means the second character, not a byte offset.
TEST_F(EventPump, TextEditingCarriesCompositionAndCursor)
{
    SDL_Event editing{};
    editing.type = SDL_TEXTEDITING;
    editing.edit.windowID = MainId();
    std::strcpy(editing.edit.text, "\xE3\x81\x8B\xE3\x81\xAA");
    editing.edit.start = 1;
    editing.edit.length = 1;
    ASSERT_EQ(SDL_PushEvent(&editing), 1);
    // A composition too long for SDL2's 32 bytes comes as the extended event.
    std::string const longComposition(40, 'k');
    SDL_Event extended{};
    extended.type = SDL_TEXTEDITING_EXT;
    extended.editExt.windowID = MainId();
    // SDL2 passes this text as a heap block that the receiver frees with SDL_free, so it has to be
    // allocated by SDL; a pointer into the std::string would not do.
    extended.editExt.text = SDL_strdup(longComposition.c_str());
    extended.editExt.start = 39;
    ASSERT_EQ(SDL_PushEvent(&extended), 1);

    auto events = PumpAndKeep({InputEventKind::TextEditing});
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(events[0].text)), "\xE3\x81\x8B\xE3\x81\xAA");
    EXPECT_EQ(events[0].editStart, 1);
    EXPECT_EQ(events[0].editLength, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(events[1].text)), longComposition);
    EXPECT_EQ(events[1].editStart, 39);
    EXPECT_EQ(events[1].window, MainId());
}

TEST_F(EventPump, WindowEventsFollowTheirRules)
{
    auto secondary = m_shell->WindowManager()->CreateWindow(TestWindowSettings());
    ASSERT_TRUE(secondary.HasValue());
    u32 const other = secondary.Value()->Id();
    // This pump takes up whatever creating the window queued, so that the exact count of the
    // second window's events below holds only what the test pushes.
    m_shell->ProcessEvents();

    PushWindowEvent(MainId(), SDL_WINDOWEVENT_SIZE_CHANGED, 800, 500);
    // No window has this id. The event sits between two valid ones, which must still be handled.
    PushWindowEvent(4242, SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1);
    PushWindowEvent(MainId(), SDL_WINDOWEVENT_MOVED, 33, 44);
    PushWindowEvent(other, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(other, SDL_WINDOWEVENT_CLOSE);
    m_shell->ProcessEvents();

    auto mainEvents = WindowEventsOf(MainId());
    bool resized = false;
    bool moved = false;
    // The main window's list is searched, not indexed, so other events for that window do not
    // upset the test.
    for (WindowEvent const& event : mainEvents)
    {
        if (event.kind == WindowEventKind::Resized && event.width == 800 && event.height == 500)
            resized = true;
        if (event.kind == WindowEventKind::Moved && event.x == 33 && event.y == 44)
            moved = true;
    }
    EXPECT_TRUE(resized);
    EXPECT_TRUE(moved);
    EXPECT_EQ(m_shell->MainWindow()->Width(), 800u);
    EXPECT_TRUE(WindowEventsOf(4242).IsEmpty()) << "a resize of a window not ours is dropped";

    auto otherEvents = WindowEventsOf(other);
    // Here count and order are exact: the focus loss was pushed before the close, and nothing else
    // may appear.
    ASSERT_EQ(otherEvents.Size(), 2u);
    EXPECT_EQ(otherEvents[0].kind, WindowEventKind::FocusLost) << "reported though it was never focused";
    EXPECT_EQ(otherEvents[1].kind, WindowEventKind::CloseRequested);
    EXPECT_TRUE(secondary.Value()->IsOpen()) << "closing a secondary window is left to the reader";
    EXPECT_TRUE(m_shell->IsRunning());
}

TEST_F(EventPump, FocusAndHoverFollowTheirWindow)
{
    PushWindowEvent(MainId(), SDL_WINDOWEVENT_FOCUS_GAINED);
    PushWindowEvent(MainId(), SDL_WINDOWEVENT_ENTER);
    m_shell->ProcessEvents();
    EXPECT_EQ(m_shell->Input()->FocusedWindow(), MainId());
    EXPECT_EQ(m_shell->Input()->HoverWindow(), MainId());

    // The id belongs to some other window. A loss or leave must be compared with the current
    // window before it clears anything, or a late event for another window would wipe out ours.
    PushWindowEvent(MainId() + 1000, SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(MainId() + 1000, SDL_WINDOWEVENT_LEAVE);
    m_shell->ProcessEvents();
    EXPECT_EQ(m_shell->Input()->FocusedWindow(), MainId()) << "losing focus elsewhere keeps ours";
    EXPECT_EQ(m_shell->Input()->HoverWindow(), MainId());

    PushWindowEvent(MainId(), SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(MainId(), SDL_WINDOWEVENT_LEAVE);
    m_shell->ProcessEvents();
    // Zero stands for "no window" in both the focus and the hover query.
    EXPECT_EQ(m_shell->Input()->FocusedWindow(), 0u);
    EXPECT_EQ(m_shell->Input()->HoverWindow(), 0u);
}

// A quit and a close of the main window both go through the same callback, once each, hence two
// calls. Returning false stops the request before a window event is recorded or any state changes.
TEST_F(EventPump, VetoedQuitAndCloseLeaveTheShellRunningWithoutEvents)
{
    int asked = 0;
    m_shell->onQuitRequested = [&]
    {
        ++asked;
        return false;
    };
    PushType(SDL_QUIT);
    PushWindowEvent(MainId(), SDL_WINDOWEVENT_CLOSE);
    m_shell->ProcessEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(m_shell->IsRunning());
    EXPECT_TRUE(m_shell->MainWindow()->IsOpen());
    for (WindowEvent const& event : m_shell->WindowManager()->Events())
        EXPECT_NE(event.kind, WindowEventKind::CloseRequested);
}

// No callback is installed here, so the quit goes through unopposed. It takes the main window's
// path: a close request is recorded, the window closes and the shell stops running.
TEST_F(EventPump, QuitClosesTheMainWindowAndStopsTheShellForGood)
{
    PushType(SDL_QUIT);
    m_shell->ProcessEvents();
    auto events = WindowEventsOf(MainId());
    ASSERT_FALSE(events.IsEmpty());
    // Earlier events of the window may share the list, so only the last one is checked.
    EXPECT_EQ(events.Back().kind, WindowEventKind::CloseRequested);
    EXPECT_FALSE(m_shell->MainWindow()->IsOpen());
    EXPECT_FALSE(m_shell->IsRunning());
}

TEST_F(EventPump, DisplayChangesRereadTheScreensWhoseIdsStayWithTheirDisplay)
{
    Span<Screen const> before = m_shell->WindowManager()->Screens();
    ASSERT_FALSE(before.IsEmpty());
    // Id and name are copied out before the pump because the span is only a view of the manager's
    // list. Afterwards nothing but the span's own size is used.
    u32 const firstId = before[0].id;
    core::BasicString<char8_t> const firstName = before[0].name;

    SDL_Event display{};
    display.type = SDL_DISPLAYEVENT;
    display.display.display = 0;
    // The event only prompts a new reading. The set of displays is the same as before, so the
    // count, the first id, the name and the primary flag must all come out as they were.
    display.display.event = SDL_DISPLAYEVENT_CONNECTED;
    ASSERT_EQ(SDL_PushEvent(&display), 1);
    m_shell->ProcessEvents();

    Span<Screen const> after = m_shell->WindowManager()->Screens();
    ASSERT_EQ(after.Size(), before.Size());
    EXPECT_EQ(after[0].id, firstId);
    EXPECT_TRUE(after[0].name == firstName);
    EXPECT_TRUE(after[0].primary);
}

// SDL gives finger positions as fractions of the window, from 0 to 1. The touch point holds them
// multiplied by the window's size: 0.25 of a 640 wide window would be 160.
TEST_F(EventPump, FingersBecomeTouchPointsInWindowCoordinates)
{
    SDL_Event down{};
    down.type = SDL_FINGERDOWN;
    down.tfinger.windowID = MainId();
    down.tfinger.touchId = 99;
    down.tfinger.fingerId = 5;
    down.tfinger.x = 0.25f;
    down.tfinger.y = 0.5f;
    down.tfinger.pressure = 0.75f;
    ASSERT_EQ(SDL_PushEvent(&down), 1);
    auto touches = PumpAndKeep({InputEventKind::TouchDown});
    ASSERT_EQ(touches.Size(), 1u);
    EXPECT_EQ(touches[0].fingerId, 5u);
    // For a touch the event's general value field carries the pressure.
    EXPECT_EQ(touches[0].value, 0.75f);

    ITouch& touch = *m_shell->Input()->Touch();
    ASSERT_EQ(touch.TouchCount(), 1);
    TouchPoint point;
    ASSERT_TRUE(touch.GetTouchPoint(0, point));
    EXPECT_FLOAT_EQ(point.windowX, 0.25f * float(m_shell->MainWindow()->Width()));
    EXPECT_FLOAT_EQ(point.windowY, 0.5f * float(m_shell->MainWindow()->Height()));

    // Copying the down event keeps the touch and finger ids equal, which ties the lift to the
    // point already held.
    SDL_Event up = down;
    up.type = SDL_FINGERUP;
    ASSERT_EQ(SDL_PushEvent(&up), 1);
    touches = PumpAndKeep({InputEventKind::TouchUp});
    EXPECT_EQ(touches.Size(), 1u);
    // The point is gone as soon as the lift has been pumped; it does not linger for a further
    // frame.
    EXPECT_FALSE(touch.HasTouch());
}

} // namespace
} // namespace foundation::shell::testing
