// Input devices over a real shell: virtual gamepads made through SDL, the
// pointer's relative mode and the cursor cache.
#include "Foundation/Shell/Sdl/ShellTestSupport.h"

#include <cmath>
#include <vector>

namespace foundation::shell::testing
{
namespace
{

// The pad's rumble callback writes here through a raw pointer, so a log must outlive its pad. A
// test gets that by declaring the log before the pad, since locals are destroyed in reverse order.
struct RumbleLog
{
    int calls = 0;
    Uint16 low = 0;
    Uint16 high = 0;
};

// A virtual pad with the gamepad's 21 buttons and 6 axes, mapped by SDL in order.
class VirtualPad
{
public:
    // Construction never throws on failure: if the attach or the open fails, m_joystick stays
    // null. A test must therefore assert Valid() before it sets buttons or axes. The shell sees
    // the pad only after a later ProcessEvents.
    explicit VirtualPad(char const* name, RumbleLog* rumble = nullptr)
    {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.name = name;
        desc.userdata = rumble;
        if (rumble != nullptr)
        {
            // The lambda captures nothing, so it converts to the plain function pointer SDL
            // expects. The log travels in desc.userdata instead, and the returned 0 tells SDL that
            // the rumble succeeded.
            desc.Rumble = [](void* userdata, Uint16 low, Uint16 high) -> int
            {
                auto* log = static_cast<RumbleLog*>(userdata);
                ++log->calls;
                log->low = low;
                log->high = high;
                return 0;
            };
        }
        int const deviceIndex = SDL_JoystickAttachVirtualEx(&desc);
        if (deviceIndex >= 0)
        {
            // A device index is only a position in SDL's current list and shifts as pads come and
            // go. The instance id stays with the device, so that is what Detach() later searches
            // by.
            m_instance = SDL_JoystickGetDeviceInstanceID(deviceIndex);
            m_joystick = SDL_JoystickOpen(deviceIndex);
        }
    }
    VirtualPad(VirtualPad const&) = delete;
    VirtualPad& operator=(VirtualPad const&) = delete;
    ~VirtualPad() { Detach(); }

    bool Valid() const { return m_joystick != nullptr; }
    void SetButton(int button, bool down) { SDL_JoystickSetVirtualButton(m_joystick, button, down ? 1 : 0); }
    void SetAxis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(m_joystick, axis, value); }
    // Can be called twice: the null check ends the second call, so a test may detach by hand and
    // the destructor still runs harmlessly. The handle is closed before the device is taken away.
    void Detach()
    {
        if (m_joystick == nullptr)
            return;
        SDL_JoystickClose(m_joystick);
        m_joystick = nullptr;
        // The index is looked up afresh because other pads may have moved it. With three pads
        // attached and the second gone, the third sits at index 1, not 2.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
        {
            if (SDL_JoystickGetDeviceInstanceID(i) == m_instance)
            {
                // Detaching renumbers the devices behind this one, so the loop must stop here and
                // not go on with stale indices.
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }

private:
    SDL_JoystickID m_instance = -1;
    SDL_Joystick* m_joystick = nullptr;
};

using InputDevices = ShellFixture;

TEST_F(InputDevices, VirtualPadArrivesWithItsNameAndFollowsButtonEdgesAndLiveAxes)
{
    RumbleLog rumble;
    VirtualPad pad("Shell Test Pad", &rumble);
    ASSERT_TRUE(pad.Valid()) << SDL_GetError();
    // Attaching only makes the device known to SDL. The shell opens it while pumping, so the count
    // is checked after this call.
    m_shell->ProcessEvents();
    IInputManager& input = *m_shell->Input();
    ASSERT_EQ(input.GamepadCount(), 1);
    // Both sides of the valid range give null: with one pad only index 0 exists.
    EXPECT_EQ(input.GetGamepad(-1), nullptr);
    EXPECT_EQ(input.GetGamepad(1), nullptr);
    IGamepad& gamepad = *input.GetGamepad(0);
    EXPECT_TRUE(gamepad.Connected());
    EXPECT_EQ(gamepad.Index(), 0);
    EXPECT_TRUE(gamepad.Name() == core::BasicStringView<char8_t>(u8"Shell Test Pad"));

    // A pad event from SDL names no window. The focus event tells the shell which window to put
    // into the pad events checked below.
    PushWindowEvent(MainId(), SDL_WINDOWEVENT_FOCUS_GAINED);
    // SDL holds virtual button values until its next joystick update, which the pump runs. Both
    // presses therefore arrive in one frame, button 0 before paddle 16.
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, true);
    pad.SetButton(SDL_CONTROLLER_BUTTON_PADDLE1, true);
    auto events = PumpAndKeep({InputEventKind::GamepadButtonDown});
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(events[0].padButton, GamepadButton::South);
    EXPECT_EQ(events[0].gamepad, 0);
    EXPECT_EQ(events[0].window, MainId()) << "pad events go to the focused window";
    EXPECT_EQ(events[1].padButton, GamepadButton::RightPaddle1);
    EXPECT_TRUE(gamepad.IsButtonPressed(GamepadButton::South));
    EXPECT_TRUE(gamepad.IsButtonDown(GamepadButton::RightPaddle1));

    // A pump without new input starts a new frame: the button is still held, but its pressed edge
    // lasted one frame only.
    m_shell->ProcessEvents();
    EXPECT_TRUE(gamepad.IsButtonDown(GamepadButton::South));
    EXPECT_FALSE(gamepad.IsButtonPressed(GamepadButton::South));

    // The release and both axis moves share one pump. The kept list holds axis events only, so the
    // release is checked through the pad's own state.
    pad.SetButton(SDL_CONTROLLER_BUTTON_A, false);
    pad.SetAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768);
    pad.SetAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    auto axes = PumpAndKeep({InputEventKind::GamepadAxisMotion});
    EXPECT_TRUE(gamepad.IsButtonReleased(GamepadButton::South));
    // Without this flag the loop would pass on an empty list, or on one with nothing but trigger
    // motion.
    bool sawLeftX = false;
    for (InputEvent const& event : axes)
    {
        if (event.axis == GamepadAxis::LeftX)
        {
            sawLeftX = true;
            EXPECT_LT(event.value, -1.0f) << "the most negative raw value reads slightly below -1";
        }
    }
    EXPECT_TRUE(sawLeftX);
    // The raw value is divided by 32767 and not clamped: -32768 / 32767 is about -1.00003, while
    // the trigger's 32767 gives exactly 1. Code that uses an axis must allow for a value just
    // below -1.
    EXPECT_FLOAT_EQ(gamepad.Axis(GamepadAxis::LeftX), -32768.0f / 32767.0f);
    EXPECT_FLOAT_EQ(gamepad.Axis(GamepadAxis::RightTrigger), 1.0f);

    // The strengths scale to 16 bits and are truncated: 0.5 * 65535 = 32767.5 becomes 32767, and
    // 1.0 becomes 65535. The first argument drives the low motor. No pump is needed before the log
    // shows the call.
    gamepad.SetRumble(0.5f, 1.0f, 100);
    EXPECT_EQ(rumble.calls, 1);
    EXPECT_EQ(rumble.low, 32767);
    EXPECT_EQ(rumble.high, 65535);
}

TEST_F(InputDevices, RemovingAMiddlePadRenumbersTheLaterOnesAndTheirEvents)
{
    VirtualPad first("first");
    VirtualPad second("second");
    VirtualPad third("third");
    ASSERT_TRUE(first.Valid() && second.Valid() && third.Valid()) << SDL_GetError();
    // One pump opens all three pads, and their indices follow the order in which they were
    // attached: 0, 1, 2.
    m_shell->ProcessEvents();
    IInputManager& input = *m_shell->Input();
    ASSERT_EQ(input.GamepadCount(), 3);
    EXPECT_TRUE(input.GetGamepad(2)->Name() == core::BasicStringView<char8_t>(u8"third"));

    // The shell hears of the removal through an SDL event, so the list closes up only in the pump
    // that follows.
    second.Detach();
    m_shell->ProcessEvents();
    ASSERT_EQ(input.GamepadCount(), 2);
    EXPECT_TRUE(input.GetGamepad(0)->Name() == core::BasicStringView<char8_t>(u8"first"));
    EXPECT_TRUE(input.GetGamepad(1)->Name() == core::BasicStringView<char8_t>(u8"third"));
    // The pad object must learn its new place too: "third" moved from 2 to 1, and Index() has to
    // agree with the slot it is found in.
    EXPECT_EQ(input.GetGamepad(1)->Index(), 1);

    third.SetButton(SDL_CONTROLLER_BUTTON_START, true);
    auto events = PumpAndKeep({InputEventKind::GamepadButtonDown});
    ASSERT_EQ(events.Size(), 1u);
    // The event carries the index after the removal. A value of 2 here would name a pad that
    // GetGamepad() no longer finds.
    EXPECT_EQ(events[0].gamepad, 1);
    EXPECT_EQ(events[0].padButton, GamepadButton::Start);
}

TEST_F(InputDevices, EventsOfPadsNotOpenAndButtonsOrAxesOutOfRangeAreDropped)
{
    SDL_Event button{};
    button.type = SDL_CONTROLLERBUTTONDOWN;
    // An instance id that no pad of this test is opened under. It is queued before the pad
    // attaches, so a single pump meets both the stray press and the real arrival.
    button.cbutton.which = 4242;
    button.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    ASSERT_EQ(SDL_PushEvent(&button), 1);

    VirtualPad pad("range");
    ASSERT_TRUE(pad.Valid()) << SDL_GetError();
    m_shell->ProcessEvents();
    ASSERT_EQ(m_shell->Input()->GamepadCount(), 1);
    // With the id of the open pad, the next two events pass the lookup by id, so only their button
    // and axis numbers can be the reason they are dropped.
    SDL_JoystickID const id = static_cast<SDL_JoystickID>(
        static_cast<sdl::SdlGamepad*>(m_shell->Input()->GetGamepad(0))->Id());
    button.cbutton.which = id;
    // Buttons run from 0 to 20 and axes from 0 to 5, so 21 and 6 are the first numbers past each
    // end.
    button.cbutton.button = 21;
    ASSERT_EQ(SDL_PushEvent(&button), 1);
    SDL_Event axis{};
    axis.type = SDL_CONTROLLERAXISMOTION;
    axis.caxis.which = id;
    axis.caxis.axis = 6;
    axis.caxis.value = 100;
    ASSERT_EQ(SDL_PushEvent(&axis), 1);
    auto events = PumpAndKeep({InputEventKind::GamepadButtonDown, InputEventKind::GamepadAxisMotion});
    EXPECT_TRUE(events.IsEmpty());
}

TEST(InputDevicesAtStart, PadsConnectedBeforeTheShellStartsArriveWithTheFirstPump)
{
    // The pad needs SDL's joystick layer before the shell exists; the shell's
    // SDL_Quit takes it down again, pad included.
    core::UniquePtr<IShell> shell;
    // Init and attach are repeated in each round because a failed start takes the pad away with
    // SDL. The waits add up to at most 40 * 50 ms = 2 seconds.
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 21;
        desc.name = "early";
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&desc), 0) << SDL_GetError();
        shell = CreateShell(core::DefaultAllocator(), TestWindowSettings());
        // Trying again helps only where a display is configured. Without one the loop ends at once
        // and the macro below deals with the missing window.
        if (shell->MainWindow() != nullptr || !DisplayConfigured())
            break;
        // A failed start already quit SDL; the X server was resetting.
        shell.Reset();
        SDL_Delay(50);
    }
    QUORAVEL_REQUIRE_MAIN_WINDOW(shell);
    EXPECT_EQ(shell->Input()->GamepadCount(), 0) << "nothing is opened before the pump";
    shell->ProcessEvents();
    ASSERT_EQ(shell->Input()->GamepadCount(), 1);
    EXPECT_TRUE(shell->Input()->GetGamepad(0)->Name() == core::BasicStringView<char8_t>(u8"early"));
    shell->ProcessEvents();
    EXPECT_EQ(shell->Input()->GamepadCount(), 1) << "one pad, however many times SDL announced it";
}

TEST_F(InputDevices, RelativeModeOnAndOffPutsThePointerBack)
{
    SDL_Window* window = SdlHandle(m_shell->MainWindow());
    SDL_WarpMouseInWindow(window, 123, 77);
    // The warp goes through the X server and comes back as events, so several pumps give the new
    // position time to arrive.
    for (int i = 0; i < 10; ++i)
        m_shell->ProcessEvents();
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    // The last checks compare with 123, 77. If the pointer never got there, they would say nothing
    // about the shell.
    if (SDL_GetMouseFocus() != window || x != 123 || y != 77)
        GTEST_SKIP() << "the X server did not move the pointer into the window";

    IMouse& mouse = *m_shell->Input()->Mouse();
    mouse.SetRelativeMode(true);
    ASSERT_TRUE(mouse.RelativeMode());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_TRUE);
    // The pointer is moved away while relative mode is on. If it simply stayed at 123, 77, the
    // test would pass even with nothing put back.
    SDL_WarpMouseInWindow(window, 10, 10);
    m_shell->ProcessEvents();
    mouse.SetRelativeMode(false);
    EXPECT_FALSE(mouse.RelativeMode());
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
    for (int i = 0; i < 10; ++i)
        m_shell->ProcessEvents();
    SDL_GetMouseState(&x, &y);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 77);
}

TEST_F(InputDevices, CursorsAreMadeOnceAndUnknownTypesChangeNothing)
{
    auto& mouse = static_cast<sdl::SdlMouse&>(*m_shell->Input()->Mouse());
    // A number outside the known cursor types is ignored, so the mouse still reports the Arrow it
    // started with.
    mouse.SetCursor(CursorType(20));
    EXPECT_EQ(mouse.Cursor(), CursorType::Arrow);

    mouse.SetCursor(CursorType::Pointer);
    SDL_Cursor* made = mouse.CachedCursor(CursorType::Pointer);
    ASSERT_NE(made, nullptr) << SDL_GetError();
    EXPECT_EQ(mouse.Cursor(), CursorType::Pointer);
    EXPECT_EQ(SDL_GetCursor(), made);
    // Going through Text makes the second Pointer a real change of cursor, so the equal handle
    // shows a cache hit and not a call that was skipped.
    mouse.SetCursor(CursorType::Text);
    mouse.SetCursor(CursorType::Pointer);
    EXPECT_EQ(mouse.CachedCursor(CursorType::Pointer), made) << "the second use takes the cached cursor";
    EXPECT_EQ(SDL_GetCursor(), made);

    mouse.SetCursorVisible(false);
    EXPECT_FALSE(mouse.CursorVisible());
    // SDL_QUERY reads the state without changing it, so the check compares SDL's own view with the
    // mouse's flag.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    mouse.SetCursorVisible(true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

} // namespace
} // namespace foundation::shell::testing
