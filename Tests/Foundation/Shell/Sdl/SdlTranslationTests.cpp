// The numbering rules between SDL and the engine's values. Stored input maps
// depend on these numbers, so every row is pinned.
#include "Foundation/Shell/Sdl/SdlShell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace foundation::shell::sdl
{
namespace
{

TEST(SdlTranslation, ScancodesMapByPhysicalPositionAndUnlistedKeysAreUnknown)
{
    struct Row
    {
        SDL_Scancode scancode;
        KeyCode expected;
    };
    // The rows pin the ends of each run and the odd keys between them. SDL puts 0 after 9, on the
    // main row and on the keypad, so both zeros have their own row. Keys such as NONUSHASH sit in
    // the middle of a run and must give Unknown without shifting their neighbours.
    Row const rows[] = {
        {SDL_SCANCODE_A, KeyCode::A},
        {SDL_SCANCODE_Z, KeyCode::Z},
        {SDL_SCANCODE_1, KeyCode::Digit1},
        {SDL_SCANCODE_9, KeyCode::Digit9},
        {SDL_SCANCODE_0, KeyCode::Digit0},
        {SDL_SCANCODE_RETURN, KeyCode::Return},
        {SDL_SCANCODE_SPACE, KeyCode::Space},
        {SDL_SCANCODE_BACKSLASH, KeyCode::Backslash},
        {SDL_SCANCODE_NONUSHASH, KeyCode::Unknown},
        {SDL_SCANCODE_SEMICOLON, KeyCode::Semicolon},
        {SDL_SCANCODE_CAPSLOCK, KeyCode::CapsLock},
        {SDL_SCANCODE_F1, KeyCode::F1},
        {SDL_SCANCODE_F12, KeyCode::F12},
        {SDL_SCANCODE_PRINTSCREEN, KeyCode::PrintScreen},
        {SDL_SCANCODE_SCROLLLOCK, KeyCode::ScrollLock},
        {SDL_SCANCODE_PAUSE, KeyCode::Pause},
        {SDL_SCANCODE_PAGEDOWN, KeyCode::PageDown},
        {SDL_SCANCODE_RIGHT, KeyCode::Right},
        {SDL_SCANCODE_UP, KeyCode::Up},
        {SDL_SCANCODE_NUMLOCKCLEAR, KeyCode::NumLock},
        {SDL_SCANCODE_KP_DIVIDE, KeyCode::KeypadDivide},
        {SDL_SCANCODE_KP_ENTER, KeyCode::KeypadEnter},
        {SDL_SCANCODE_KP_1, KeyCode::Keypad1},
        {SDL_SCANCODE_KP_9, KeyCode::Keypad9},
        {SDL_SCANCODE_KP_0, KeyCode::Keypad0},
        {SDL_SCANCODE_KP_PERIOD, KeyCode::KeypadPeriod},
        {SDL_SCANCODE_NONUSBACKSLASH, KeyCode::Unknown},
        {SDL_SCANCODE_APPLICATION, KeyCode::Application},
        {SDL_SCANCODE_POWER, KeyCode::Unknown},
        {SDL_SCANCODE_F13, KeyCode::F13},
        {SDL_SCANCODE_F24, KeyCode::F24},
        {SDL_SCANCODE_LCTRL, KeyCode::LeftCtrl},
        {SDL_SCANCODE_LGUI, KeyCode::LeftGui},
        {SDL_SCANCODE_RSHIFT, KeyCode::RightShift},
        {SDL_SCANCODE_RGUI, KeyCode::RightGui},
        {SDL_SCANCODE_AC_BACK, KeyCode::Back},
        {SDL_SCANCODE_AC_FORWARD, KeyCode::Unknown},
    };
    // The values are compared as numbers, so a failure prints the two codes along with the
    // scancode.
    for (Row const& row : rows)
        EXPECT_EQ(u32(MapScancode(row.scancode)), u32(row.expected)) << "scancode " << int(row.scancode);
}

TEST(SdlTranslation, ModifierBitsKeepShiftMoveTheRestDownAndDropModeKey)
{
    struct Row
    {
        Uint16 sdl;
        KeyModifiers expected;
    };
    // SDL has shift in its lowest two bits, then four unused bits, with control starting at 0x40.
    // Mode (0x4000) lies between caps (0x2000) and scroll (0x8000), so scroll has to move one
    // place further than the others to leave no hole. The combined row shows that bits are
    // translated independently of each other.
    Row const rows[] = {
        {KMOD_LSHIFT, KeyModifiers::LeftShift},
        {KMOD_RSHIFT, KeyModifiers::RightShift},
        {KMOD_LCTRL, KeyModifiers::LeftCtrl},
        {KMOD_RCTRL, KeyModifiers::RightCtrl},
        {KMOD_LALT, KeyModifiers::LeftAlt},
        {KMOD_RALT, KeyModifiers::RightAlt},
        {KMOD_LGUI, KeyModifiers::LeftGui},
        {KMOD_RGUI, KeyModifiers::RightGui},
        {KMOD_NUM, KeyModifiers::NumLock},
        {KMOD_CAPS, KeyModifiers::CapsLock},
        {KMOD_SCROLL, KeyModifiers::ScrollLock},
        {KMOD_MODE, KeyModifiers::None},
        {Uint16(KMOD_LSHIFT | KMOD_RALT | KMOD_MODE | KMOD_SCROLL),
         KeyModifiers::LeftShift | KeyModifiers::RightAlt | KeyModifiers::ScrollLock},
    };
    for (Row const& row : rows)
        EXPECT_EQ(u32(MapModifiers(row.sdl)), u32(row.expected)) << "SDL modifiers " << row.sdl;
    // The input sets every bit, also the unused ones and mode. 0x7FF is exactly eleven ones: two
    // for shift, six for control, alt and GUI, three for the locks.
    EXPECT_EQ(u32(MapModifiers(0xFFFFu)), 0x7FFu) << "no bit beyond the eleven is ever set";
}

TEST(SdlTranslation, GamepadButtonsFollowPositionAndNumbersAbove20AreRefused)
{
    // The position in this list is SDL's button number, so the order of the entries is part of the
    // test.
    GamepadButton const expected[] = {
        GamepadButton::South,        GamepadButton::East,          GamepadButton::West,
        GamepadButton::North,        GamepadButton::Back,          GamepadButton::Guide,
        GamepadButton::Start,        GamepadButton::LeftStick,     GamepadButton::RightStick,
        GamepadButton::LeftShoulder, GamepadButton::RightShoulder, GamepadButton::DPadUp,
        GamepadButton::DPadDown,     GamepadButton::DPadLeft,      GamepadButton::DPadRight,
        GamepadButton::Misc1,        GamepadButton::RightPaddle1,  GamepadButton::LeftPaddle1,
        GamepadButton::RightPaddle2, GamepadButton::LeftPaddle2,   GamepadButton::Touchpad,
    };
    // These stop the build if SDL's numbering ever differs from what the table assumes, before a
    // wrong mapping could reach a stored input map.
    static_assert(SDL_CONTROLLER_BUTTON_MAX == 21);
    static_assert(SDL_CONTROLLER_BUTTON_PADDLE1 == 16 && SDL_CONTROLLER_BUTTON_TOUCHPAD == 20);
    for (i32 sdlButton = 0; sdlButton < 21; ++sdlButton)
    {
        // Preset to a value that only entry 15 expects, so a mapping that returns true without
        // writing its result fails for the other twenty.
        GamepadButton mapped = GamepadButton::Misc1;
        ASSERT_TRUE(MapGamepadButton(sdlButton, mapped)) << sdlButton;
        EXPECT_EQ(u32(mapped), u32(expected[sdlButton])) << "SDL button " << sdlButton;
    }
    // A refused number must leave the output as it was. 21 and -1 are the first values outside
    // each end of the range.
    GamepadButton untouched = GamepadButton::Start;
    EXPECT_FALSE(MapGamepadButton(21, untouched));
    EXPECT_FALSE(MapGamepadButton(-1, untouched));
    EXPECT_EQ(untouched, GamepadButton::Start);
}

TEST(SdlTranslation, MouseButtonNumbersShiftDownAndOthersBecomeFive)
{
    EXPECT_EQ(MapMouseButton(SDL_BUTTON_LEFT), MouseButton::Left);
    EXPECT_EQ(MapMouseButton(SDL_BUTTON_MIDDLE), MouseButton::Middle);
    EXPECT_EQ(MapMouseButton(SDL_BUTTON_RIGHT), MouseButton::Right);
    EXPECT_EQ(MapMouseButton(SDL_BUTTON_X1), MouseButton::X1);
    EXPECT_EQ(MapMouseButton(SDL_BUTTON_X2), MouseButton::X2);
    // 0 needs its own care: subtracting 1 from it would not land in the valid range. 6 is the
    // first number past X2, and 255 is the largest a Uint8 button can hold.
    EXPECT_EQ(u32(MapMouseButton(0)), 5u);
    EXPECT_EQ(u32(MapMouseButton(6)), 5u);
    EXPECT_EQ(u32(MapMouseButton(255)), 5u);
}

TEST(SdlTranslation, EventTextIsCutAtACharacterStartWithin63Bytes)
{
    char8_t out[kInputEventTextCapacity];
    // Filled with a visible letter, so a terminator found later must have been written by
    // CopyEventText and was not there by chance.
    std::memset(out, 'x', sizeof(out));

    // A null source is allowed and gives an empty text.
    CopyEventText(out, nullptr);
    EXPECT_EQ(out[0], u8'\0');

    std::string const seventy(70, 'a');
    CopyEventText(out, seventy.c_str());
    // The limit counts bytes without the terminator: 70 letters come out as 63 followed by the
    // zero.
    EXPECT_EQ(std::strlen(reinterpret_cast<char const*>(out)), 63u);

    // The longest text that fits must pass whole; a limit that is off by one would lose the last
    // letter here.
    std::string const exact(63, 'b');
    CopyEventText(out, exact.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(out)), exact);

    // 62 ASCII bytes, then a three-byte character across index 63: it is left out whole.
    std::string const straddling = std::string(62, 'c') + "\xE2\x82\xAC" + "tail";
    // The three bytes lie at 62, 63 and 64. Cutting at 63 would keep a lone first byte, so the cut
    // moves back to 62, and the "tail" after the character is lost as well.
    CopyEventText(out, straddling.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(out)), std::string(62, 'c'));

    // A character that starts exactly at 63 is cut before it, leaving 63 bytes.
    std::string const startsAtCut = std::string(63, 'd') + "\xC3\xA9";
    // Byte 63 begins a character, so the cut need not move back. Together with the case above,
    // this pins which byte is tested: the first one left out.
    CopyEventText(out, startsAtCut.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(out)), std::string(63, 'd'));
}

TEST(SdlTranslation, TrackpadTouchDevicesAreIndirect)
{
    // Both indirect kinds count, whether the device reports absolute or relative positions. A
    // touch screen does not, and neither does an invalid device, so an unknown one is treated as
    // direct.
    EXPECT_TRUE(IsIndirectTouchDevice(SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE));
    EXPECT_TRUE(IsIndirectTouchDevice(SDL_TOUCH_DEVICE_INDIRECT_RELATIVE));
    EXPECT_FALSE(IsIndirectTouchDevice(SDL_TOUCH_DEVICE_DIRECT));
    EXPECT_FALSE(IsIndirectTouchDevice(SDL_TOUCH_DEVICE_INVALID));
}

TEST(SdlTranslation, CapabilitiesFollowTheVideoDriver)
{
    struct Row
    {
        char const* driver;
        bool multipleWindows;
        bool windowPositions;
    };
    // Null is what SDL reports when no video driver runs, and it gets the same answer as a desktop
    // driver. Wayland does not let a client place its own windows, and Android is limited to one
    // window as well.
    Row const rows[] = {
        {nullptr, true, true}, {"x11", true, true}, {"dummy", true, true},
        {"wayland", true, false}, {"android", false, false},
    };
    for (Row const& row : rows)
    {
        WindowCapabilities const capabilities = SdlWindowManager::CapabilitiesFor(row.driver);
        EXPECT_EQ(capabilities.multipleWindows, row.multipleWindows) << (row.driver ? row.driver : "(none)");
        EXPECT_EQ(capabilities.windowPositions, row.windowPositions) << (row.driver ? row.driver : "(none)");
    }
}

TEST(SdlDevices, LatchReportsBothEdgesOfAPressWithinOneFrameAndRepeatsMakeNoEdge)
{
    // Set() records an edge only when the state changes. A press and release inside one frame
    // therefore leave both flags set although the button ends up, so a quick tap is not lost.
    ButtonLatch latch;
    latch.Set(true);
    latch.Set(false);
    EXPECT_TRUE(latch.pressed);
    EXPECT_TRUE(latch.released);
    EXPECT_FALSE(latch.down);

    // BeginFrame() clears the two edges and keeps the held state. The first Set(true) is a new
    // press, the next frame wipes that edge, and the repeated Set(true) finds the button already
    // down.
    latch.BeginFrame();
    latch.Set(true);
    latch.BeginFrame();
    latch.Set(true);
    EXPECT_TRUE(latch.down);
    EXPECT_FALSE(latch.pressed) << "a repeat is not a new press";
    EXPECT_FALSE(latch.released);
}

TEST(SdlDevices, OutOfRangeCodesReadTheStateOfValueZero)
{
    SdlKeyboard keyboard;
    // Value zero is set to down on purpose: if it were up, an out-of-range read that just returned
    // false could not be told from one that reads this entry.
    keyboard.SetKey(KeyCode::Unknown, true);
    EXPECT_TRUE(keyboard.IsKeyDown(KeyCode(118)));
    EXPECT_TRUE(keyboard.IsKeyPressed(KeyCode(5000)));
    EXPECT_FALSE(keyboard.IsKeyDown(KeyCode::A));

    SdlMouse mouse;
    mouse.OnButton(0, true);
    // 5 and 99 both answer with the state of the one button that was set, while Right keeps its
    // own.
    EXPECT_TRUE(mouse.IsButtonDown(MouseButton(5)));
    EXPECT_TRUE(mouse.IsButtonPressed(MouseButton(99)));
    EXPECT_FALSE(mouse.IsButtonDown(MouseButton::Right));

    // The pad has no SDL handle. Button state is kept in the object and works all the same, but
    // Connected() and Axis() depend on the handle, giving false and 0.
    SdlGamepad pad(nullptr, 7, 0, u8"pad", core::DefaultAllocator());
    pad.SetButton(GamepadButton::South, true);
    // 21 is one past the last button and answers with South's state, so an unknown number can read
    // as pressed.
    EXPECT_TRUE(pad.IsButtonDown(GamepadButton(21)));
    EXPECT_FALSE(pad.IsButtonDown(GamepadButton::Misc1));
    EXPECT_FALSE(pad.Connected());
    EXPECT_EQ(pad.Axis(GamepadAxis::LeftX), 0.0f) << "a pad without a handle reads 0";
}

TEST(SdlDevices, TouchReplacesByFingerAndRemovalMovesTheLastPointIntoTheGap)
{
    SdlTouch touch(core::DefaultAllocator());
    // Each point gets an x that follows from its id (0.1, 0.2, 0.3), so a mix-up between fingers
    // would be visible.
    for (u64 id : {10u, 20u, 30u})
    {
        TouchPoint point;
        point.id = id;
        point.x = float(id) / 100.0f;
        touch.AddOrUpdate(point);
    }
    TouchPoint moved;
    moved.id = 20;
    moved.x = 0.9f;
    // Finger 20 is already known, so its entry is overwritten in place and the count stays at 3.
    touch.AddOrUpdate(moved);
    ASSERT_EQ(touch.TouchCount(), 3);

    // The list 10, 20, 30 becomes 30, 20: the last entry fills the gap. An index is therefore not
    // stable across a removal, and a finger must be followed by its id.
    touch.Remove(10);
    ASSERT_EQ(touch.TouchCount(), 2);
    TouchPoint first;
    TouchPoint second;
    ASSERT_TRUE(touch.GetTouchPoint(0, first));
    ASSERT_TRUE(touch.GetTouchPoint(1, second));
    EXPECT_EQ(first.id, 30u);
    EXPECT_EQ(second.id, 20u);
    EXPECT_FLOAT_EQ(second.x, 0.9f);

    TouchPoint untouched;
    untouched.id = 77;
    // Past the end and below zero the call returns false and leaves the caller's point as it was.
    EXPECT_FALSE(touch.GetTouchPoint(2, untouched));
    EXPECT_FALSE(touch.GetTouchPoint(-1, untouched));
    EXPECT_EQ(untouched.id, 77u);

    // This removes first the front entry and then the only one left, so the list also has to cope
    // with a removal that leaves nothing to move.
    touch.Remove(30);
    touch.Remove(20);
    EXPECT_FALSE(touch.HasTouch());
}

} // namespace
} // namespace foundation::shell::sdl
