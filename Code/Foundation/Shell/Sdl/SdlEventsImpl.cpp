// The event pump: SDL events into engine input events, device state, window
// events, screens and dropped files. SDL2 stands in for SDL3 here (see
// SdlShell.h): window events are SDL_WINDOWEVENT subtypes, a new gamepad is
// named by its device index, text arrives in 32-byte pieces, and there are no
// pinch or finger-cancel events to translate.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Shell/Sdl/SdlShell.h"

#include <cstring>

namespace foundation::shell::sdl
{

// Empties SDL's queue on each call of ProcessEvents, turning events into engine events, device
// state or both. The pump first clears the last round's events and edges, so what one round
// collects stays readable until the next. HandleEvent sorts by type and passes window events and
// committed text to handlers of their own, while small mapping functions turn SDL's codes into the
// engine's. Input events gather in m_input and window events in m_windows. A quit and a close of
// the main window both ask QuitVetoed before m_running goes false.
KeyCode MapScancode(i32 scancode)
{
    // Runs that have the same order on both sides need only an offset: A is scancode 4 and becomes
    // 1, Z is 29 and becomes 26.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return KeyCode(scancode - 3);
    // SDL puts 0 after 9, so 1 to 9 (30 to 38) become 28 to 36 here and 0 has a case of its own
    // below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return KeyCode(scancode - 2);
    // F1 to F12 are 58 to 69 and become 37 to 48. SDL keeps F13 to F24 apart, at 104 to 115; their
    // offset of 55 makes them 49 to 60, straight after F12.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return KeyCode(scancode - 21);
    // Keypad 1 to 9 are 89 to 97 and become 93 to 101; keypad 0 follows 9 in SDL and is again a
    // separate case.
    if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
        return KeyCode(scancode + 4);
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return KeyCode(scancode - 55);
    switch (scancode)
    {
    case SDL_SCANCODE_0: return KeyCode::Digit0;
    case SDL_SCANCODE_RETURN: return KeyCode::Return;
    case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
    case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
    case SDL_SCANCODE_TAB: return KeyCode::Tab;
    case SDL_SCANCODE_SPACE: return KeyCode::Space;
    case SDL_SCANCODE_MINUS: return KeyCode::Minus;
    case SDL_SCANCODE_EQUALS: return KeyCode::Equals;
    case SDL_SCANCODE_LEFTBRACKET: return KeyCode::LeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::RightBracket;
    case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
    case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
    case SDL_SCANCODE_APOSTROPHE: return KeyCode::Apostrophe;
    case SDL_SCANCODE_GRAVE: return KeyCode::Grave;
    case SDL_SCANCODE_COMMA: return KeyCode::Comma;
    case SDL_SCANCODE_PERIOD: return KeyCode::Period;
    case SDL_SCANCODE_SLASH: return KeyCode::Slash;
    case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
    case SDL_SCANCODE_PRINTSCREEN: return KeyCode::PrintScreen;
    case SDL_SCANCODE_SCROLLLOCK: return KeyCode::ScrollLock;
    case SDL_SCANCODE_PAUSE: return KeyCode::Pause;
    case SDL_SCANCODE_INSERT: return KeyCode::Insert;
    case SDL_SCANCODE_HOME: return KeyCode::Home;
    case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
    case SDL_SCANCODE_DELETE: return KeyCode::Delete;
    case SDL_SCANCODE_END: return KeyCode::End;
    case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
    case SDL_SCANCODE_RIGHT: return KeyCode::Right;
    case SDL_SCANCODE_LEFT: return KeyCode::Left;
    case SDL_SCANCODE_DOWN: return KeyCode::Down;
    case SDL_SCANCODE_UP: return KeyCode::Up;
    case SDL_SCANCODE_NUMLOCKCLEAR: return KeyCode::NumLock;
    case SDL_SCANCODE_KP_DIVIDE: return KeyCode::KeypadDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::KeypadMultiply;
    case SDL_SCANCODE_KP_MINUS: return KeyCode::KeypadMinus;
    case SDL_SCANCODE_KP_PLUS: return KeyCode::KeypadPlus;
    case SDL_SCANCODE_KP_ENTER: return KeyCode::KeypadEnter;
    case SDL_SCANCODE_KP_0: return KeyCode::Keypad0;
    case SDL_SCANCODE_KP_PERIOD: return KeyCode::KeypadPeriod;
    case SDL_SCANCODE_APPLICATION: return KeyCode::Application;
    case SDL_SCANCODE_LCTRL: return KeyCode::LeftCtrl;
    case SDL_SCANCODE_LSHIFT: return KeyCode::LeftShift;
    case SDL_SCANCODE_LALT: return KeyCode::LeftAlt;
    case SDL_SCANCODE_LGUI: return KeyCode::LeftGui;
    case SDL_SCANCODE_RCTRL: return KeyCode::RightCtrl;
    case SDL_SCANCODE_RSHIFT: return KeyCode::RightShift;
    case SDL_SCANCODE_RALT: return KeyCode::RightAlt;
    case SDL_SCANCODE_RGUI: return KeyCode::RightGui;
    // SDL2 numbers the application-control back key 270.
    case SDL_SCANCODE_AC_BACK: return KeyCode::Back;
    default: return KeyCode::Unknown;
    }
}

KeyModifiers MapModifiers(u32 sdlModifiers)
{
    u32 const shifts = sdlModifiers & 0x3u;
    // Left control, 0x40, becomes 0x4 and caps lock, 0x2000, becomes 0x200. The mask also drops
    // bit 14, which the shift would otherwise land on 0x400, the bit used for scroll lock.
    u32 const controlToCaps = (sdlModifiers >> 4) & 0x3FCu;
    u32 const scroll = (sdlModifiers & 0x8000u) != 0 ? 0x400u : 0u;
    return KeyModifiers(shifts | controlToCaps | scroll);
}

bool MapGamepadButton(i32 sdlButton, GamepadButton& out)
{
    // Indexed by SDL_GameControllerButton (positional with button labels off).
    static constexpr GamepadButton kTable[kGamepadButtonCount] = {
        GamepadButton::South,        GamepadButton::East,         GamepadButton::West,
        GamepadButton::North,        GamepadButton::Back,         GamepadButton::Guide,
        GamepadButton::Start,        GamepadButton::LeftStick,    GamepadButton::RightStick,
        GamepadButton::LeftShoulder, GamepadButton::RightShoulder, GamepadButton::DPadUp,
        GamepadButton::DPadDown,     GamepadButton::DPadLeft,     GamepadButton::DPadRight,
        GamepadButton::Misc1,        GamepadButton::RightPaddle1, GamepadButton::LeftPaddle1,
        GamepadButton::RightPaddle2, GamepadButton::LeftPaddle2,  GamepadButton::Touchpad,
    };
    // Checked before the lookup because the number comes straight from the event; on false the
    // caller's value is left as it was.
    if (sdlButton < 0 || sdlButton >= i32(kGamepadButtonCount))
        return false;
    out = kTable[sdlButton];
    return true;
}

MouseButton MapMouseButton(u8 sdlButton)
{
    // The subtraction wraps in 8 bits, so button 0 becomes 255 and falls into the same "other"
    // case as button 6 and up, while 1 to 5 become 0 to 4.
    u8 const index = u8(sdlButton - 1u);
    return index > 4 ? MouseButton(5) : MouseButton(index);
}

void CopyEventText(char8_t (&out)[kInputEventTextCapacity], char const* text)
{
    out[0] = u8'\0';
    if (text == nullptr)
        return;
    usize length = std::strlen(text);
    usize constexpr kMax = kInputEventTextCapacity - 1;
    if (length > kMax)
    {
        // text[length] is the first byte left out. While it is a UTF-8 continuation byte the cut
        // lies inside a character, so it moves back: with a three-byte character at bytes 62 to
        // 64, the cut goes from 63 to 62 and the whole character is dropped.
        length = kMax;
        while (length > 0 && (u8(text[length]) & 0xC0u) == 0x80u)
            --length;
    }
    std::memcpy(out, text, length);
    out[length] = u8'\0';
}

bool IsIndirectTouchDevice(SDL_TouchDeviceType type)
{
    return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

namespace
{

// SDL's mouse events carry no modifier state, so it is read at the time of handling; key events
// bring their own and don't use this.
KeyModifiers CurrentModifiers()
{
    return MapModifiers(u32(SDL_GetModState()));
}

// Both editing events of SDL2: the short one and the extended one of long compositions.
InputEvent TextEditingEvent(u32 window, char const* text, i32 start, i32 length)
{
    InputEvent input;
    input.kind = InputEventKind::TextEditing;
    input.window = window;
    CopyEventText(input.text, text);
    input.editStart = start;
    input.editLength = length;
    return input;
}

} // namespace

void SdlShell::ProcessEvents()
{
    // Must come before the polling: it ends the previous round's pressed and released edges and
    // empties the event list, and doing it later would wipe what this round gathers.
    m_input.Update();
    m_windows.ClearEvents();
    // The index points into the event list just emptied, so it can't be carried over; a commit is
    // joined only within one round.
    m_pendingTextEvent = -1;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        HandleEvent(event);
    m_pendingTextEvent = -1;
}

bool SdlShell::QuitVetoed()
{
    // With no handler set nothing is vetoed; a handler vetoes by returning false.
    return onQuitRequested && !onQuitRequested();
}

void SdlShell::HandleEvent(SDL_Event& event)
{
    // Any other event ends the run of text pieces, even one the switch then ignores, so text on
    // either side of it stays in separate events.
    if (event.type != SDL_TEXTINPUT)
        m_pendingTextEvent = -1;

    switch (event.type)
    {
    case SDL_QUIT:
    {
        // A veto drops the event whole: no window is closed and no CloseRequested is sent.
        if (QuitVetoed())
            return;
        if (IWindow* mainWindow = m_windows.MainWindow())
        {
            // Close only marks the window as no longer open; the SDL window itself is not
            // destroyed here.
            mainWindow->Close();
            WindowEvent closed;
            closed.kind = WindowEventKind::CloseRequested;
            closed.window = mainWindow->Id();
            m_windows.PushEvent(closed);
        }
        m_running = false;
        return;
    }
    case SDL_DISPLAYEVENT:
        if (event.display.event == SDL_DISPLAYEVENT_ORIENTATION || event.display.event == SDL_DISPLAYEVENT_CONNECTED ||
            event.display.event == SDL_DISPLAYEVENT_DISCONNECTED)
        {
            // The whole list is read again, because SDL's display indices can shift when a display
            // comes or goes.
            m_windows.ReadScreens();
        }
        return;
    case SDL_WINDOWEVENT: HandleWindowEvent(event.window); return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        bool const down = event.key.state == SDL_PRESSED;
        i32 const scancode = i32(event.key.keysym.scancode);
        InputEvent input;
        // A held key repeats as further KeyDown events, but the latch behind SetKey sees no change
        // of state, so IsKeyPressed reports only the first.
        input.kind = down ? InputEventKind::KeyDown : InputEventKind::KeyUp;
        input.window = event.key.windowID;
        input.key = MapScancode(scancode);
        input.modifiers = MapModifiers(u32(event.key.keysym.mod));
        // Unmapped keys are still sent, as Unknown; the log line gives the scancode needed to add
        // a mapping.
        if (down && input.key == KeyCode::Unknown)
        {
            char const* name = SDL_GetScancodeName(SDL_Scancode(scancode));
            core::Logf(core::LogLevel::Debug, u8"Shell", u8"unmapped key scancode {} ('{}')", scancode,
                       reinterpret_cast<char8_t const*>(name != nullptr ? name : ""));
        }
        m_input.EmitEvent(input);
        m_input.KeyboardDevice().SetKey(input.key, down);
        m_input.KeyboardDevice().SetModifiers(input.modifiers);
        return;
    }
    case SDL_TEXTEDITING:
        m_input.EmitEvent(TextEditingEvent(event.edit.windowID, event.edit.text, event.edit.start, event.edit.length));
        return;
    case SDL_TEXTEDITING_EXT:
        // The text is copied into the input event before the free below, so the order of these two
        // steps matters.
        m_input.EmitEvent(
            TextEditingEvent(event.editExt.windowID, event.editExt.text, event.editExt.start, event.editExt.length));
        // The receiver owns the text of the extended event.
        SDL_free(event.editExt.text);
        return;
    case SDL_TEXTINPUT: HandleTextInput(event.text); return;
    case SDL_MOUSEMOTION:
    {
        // Motion sets the hover window as well as the enter event does, so it follows the pointer
        // even if no enter was seen.
        m_input.SetHoverWindow(event.motion.windowID);
        InputEvent input;
        input.kind = InputEventKind::MouseMove;
        input.window = event.motion.windowID;
        input.position = core::Float2(float(event.motion.x), float(event.motion.y));
        input.delta = core::Float2(float(event.motion.xrel), float(event.motion.yrel));
        input.modifiers = CurrentModifiers();
        m_input.EmitEvent(input);
        // The device takes the position as it is but adds up the movement, since many motions can
        // arrive in one round.
        m_input.MouseDevice().OnMotion(input.position.x, input.position.y, input.delta.x, input.delta.y);
        return;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        bool const down = event.type == SDL_MOUSEBUTTONDOWN;
        InputEvent input;
        input.kind = down ? InputEventKind::MouseDown : InputEventKind::MouseUp;
        input.window = event.button.windowID;
        input.button = MapMouseButton(event.button.button);
        input.position = core::Float2(float(event.button.x), float(event.button.y));
        input.modifiers = CurrentModifiers();
        m_input.EmitEvent(input);
        // A button beyond those tracked is still sent as an event but has no latch to change.
        if (u32(input.button) < kMouseButtonCount)
            m_input.MouseDevice().OnButton(u32(input.button), down);
        return;
    }
    case SDL_MOUSEWHEEL:
    {
        InputEvent input;
        input.kind = InputEventKind::MouseWheel;
        input.window = event.wheel.windowID;
        // For a wheel event, position holds the scroll amount and not the pointer's place. The
        // precise values keep the fractions of smooth scrolling that the whole-number fields lose.
        input.position = core::Float2(event.wheel.preciseX, event.wheel.preciseY);
        input.modifiers = CurrentModifiers();
        m_input.EmitEvent(input);
        m_input.MouseDevice().OnWheel(input.position.x, input.position.y);
        return;
    }
    case SDL_CONTROLLERAXISMOTION:
    {
        SdlGamepad* pad = m_input.FindGamepadById(u32(event.caxis.which));
        // The axis number is cast straight to GamepadAxis below, so numbers out of range must stop
        // here, as must events for pads not in the list.
        if (pad == nullptr || pad->Handle() == nullptr || event.caxis.axis >= kGamepadAxisCount)
            return;
        InputEvent input;
        input.kind = InputEventKind::GamepadAxisMotion;
        // Controller events name no window, so they go to the focused one, or to 0 when none has
        // focus.
        input.window = m_input.FocusedWindow();
        input.axis = GamepadAxis(event.caxis.axis);
        input.gamepad = pad->Index();
        // Full right or down, 32767, gives 1; the far negative end, -32768, comes out just below
        // -1. No state is stored, because SdlGamepad::Axis asks SDL itself.
        input.value = float(event.caxis.value) / 32767.0f;
        m_input.EmitEvent(input);
        return;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        SdlGamepad* pad = m_input.FindGamepadById(u32(event.cbutton.which));
        GamepadButton button = GamepadButton::South;
        if (pad == nullptr || pad->Handle() == nullptr || !MapGamepadButton(event.cbutton.button, button))
            return;
        bool const down = event.type == SDL_CONTROLLERBUTTONDOWN;
        InputEvent input;
        input.kind = down ? InputEventKind::GamepadButtonDown : InputEventKind::GamepadButtonUp;
        input.window = m_input.FocusedWindow();
        input.padButton = button;
        input.gamepad = pad->Index();
        m_input.EmitEvent(input);
        // Unlike an axis, a button needs its latch set here, since the pad answers button queries,
        // and the pressed and released edges, from that alone.
        pad->SetButton(button, down);
        return;
    }
    // The same field means two things: a device index when a pad is added, an instance id when it
    // is removed. The list is keyed by instance id, so adding has to translate.
    case SDL_CONTROLLERDEVICEADDED: m_input.AddGamepadAtDeviceIndex(event.cdevice.which); return;
    case SDL_CONTROLLERDEVICEREMOVED: m_input.RemoveGamepad(u32(event.cdevice.which)); return;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    {
        // Dropped before any event or touch point is made, so track-pad fingers never show up in
        // the touch list.
        if (IsIndirectTouchDevice(SDL_GetTouchDeviceType(event.tfinger.touchId)))
            return;
        InputEvent input;
        input.window = event.tfinger.windowID;
        input.fingerId = u64(event.tfinger.fingerId);
        input.position = core::Float2(event.tfinger.x, event.tfinger.y);
        if (event.type == SDL_FINGERUP)
        {
            input.kind = InputEventKind::TouchUp;
            m_input.EmitEvent(input);
            // A lifted finger leaves the list at once, so a touch that starts and ends in one
            // round can be seen only through its events.
            m_input.TouchDevice().Remove(input.fingerId);
            return;
        }
        input.kind = event.type == SDL_FINGERDOWN ? InputEventKind::TouchDown : InputEventKind::TouchMove;
        input.value = event.tfinger.pressure;
        m_input.EmitEvent(input);
        int width = 0;
        int height = 0;
        // If the window is gone the size stays 0 by 0, and the window coordinates below become 0
        // while the normalised ones stay valid.
        if (SDL_Window* window = SDL_GetWindowFromID(event.tfinger.windowID))
            SDL_GetWindowSize(window, &width, &height);
        TouchPoint point;
        point.id = input.fingerId;
        point.x = event.tfinger.x;
        point.y = event.tfinger.y;
        point.pressure = event.tfinger.pressure;
        // SDL gives finger positions as fractions of the window, so 0.25 across a window 800 wide
        // is 200. The event itself carries only the fractions.
        point.windowX = event.tfinger.x * float(width);
        point.windowY = event.tfinger.y * float(height);
        m_input.TouchDevice().AddOrUpdate(point);
        return;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPBEGIN:
    case SDL_DROPCOMPLETE:
    {
        // The receiver owns the text of drop events.
        char* file = event.drop.file;
        // Only file drops are kept; dropped text is freed unread, and begin and complete usually
        // bring no text at all.
        if (event.type == SDL_DROPFILE && file != nullptr)
        {
            // SDL2 gives no drop position.
            DroppedFile& dropped = m_droppedFiles.EmplaceBack();
            dropped.window = event.drop.windowID;
            dropped.path = BasicString<char8_t>(m_allocator);
            // The path is copied into the shell's own string, as SDL's buffer is freed right
            // after.
            dropped.path.Append(reinterpret_cast<char8_t const*>(file), std::strlen(file));
        }
        // Reached for all four drop types; SDL_free takes a null pointer without harm.
        SDL_free(file);
        return;
    }
    default: return;
    }
}

void SdlShell::HandleWindowEvent(SDL_WindowEvent const& event)
{
    WindowEvent output;
    output.window = event.windowID;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_EXPOSED:
        output.kind = WindowEventKind::Exposed;
        m_windows.PushEvent(output);
        return;
    case SDL_WINDOWEVENT_MOVED:
        output.kind = WindowEventKind::Moved;
        output.x = event.data1;
        output.y = event.data2;
        m_windows.PushEvent(output);
        return;
    // SDL2 sends SIZE_CHANGED for every change and RESIZED only for those
    // the program did not ask for, always after a SIZE_CHANGED.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    {
        SdlWindow* window = m_windows.Find(event.windowID);
        // A size change for a window the manager doesn't know is dropped, with no event sent.
        if (window == nullptr)
            return;
        // The stored size is unsigned, so a negative value is raised to 0 first; otherwise -1
        // would turn into 4294967295.
        window->OnResized(u32(event.data1 > 0 ? event.data1 : 0), u32(event.data2 > 0 ? event.data2 : 0));
        output.kind = WindowEventKind::Resized;
        output.width = event.data1;
        output.height = event.data2;
        m_windows.PushEvent(output);
        return;
    }
    case SDL_WINDOWEVENT_ENTER: m_input.SetHoverWindow(event.windowID); return;
    case SDL_WINDOWEVENT_LEAVE:
        // Hover is cleared only if it still belongs to this window. When the enter event of the
        // next window comes first, clearing without the test would wipe the new hover.
        if (m_input.HoverWindow() == event.windowID)
            m_input.SetHoverWindow(0);
        return;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        m_input.SetFocusWindow(event.windowID);
        output.kind = WindowEventKind::FocusGained;
        m_windows.PushEvent(output);
        return;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // As with hover, a late loss must not undo focus already gained by another window; the
        // FocusLost event is sent either way.
        if (m_input.FocusedWindow() == event.windowID)
            m_input.SetFocusWindow(0);
        output.kind = WindowEventKind::FocusLost;
        m_windows.PushEvent(output);
        return;
    case SDL_WINDOWEVENT_CLOSE:
    {
        IWindow* mainWindow = m_windows.MainWindow();
        bool const isMain = mainWindow != nullptr && mainWindow->Id() == event.windowID;
        // Only the main window's close can be vetoed, and then nobody hears of it.
        if (isMain && QuitVetoed())
            return;
        output.kind = WindowEventKind::CloseRequested;
        m_windows.PushEvent(output);
        // For other windows the event is only a request: the window stays open until someone acts
        // on it. Closing the main window ends the run.
        if (isMain)
        {
            mainWindow->Close();
            m_running = false;
        }
        return;
    }
    default: return;
    }
}

void SdlShell::HandleTextInput(SDL_TextInputEvent const& event)
{
    auto const events = m_input.Events();
    // SDL2 fills every piece but the last as far as whole characters go, so
    // only a piece within a character's length of full can have a sequel.
    usize constexpr kFullPiece = SDL_TEXTINPUTEVENT_TEXT_SIZE - 1 - 3;
    // The tests run in this order for a reason: the sign check guards the cast, and the size check
    // keeps the index in range. A piece joins only if the pending event is the last in the list,
    // belongs to the same window and the piece before was nearly full. The limit is 32 - 1 - 3 =
    // 28 bytes, so 40 ASCII bytes arriving as 31 and 9 become one event, while 5 and then 3 stay
    // two.
    bool const continues = m_pendingTextEvent >= 0 && usize(m_pendingTextEvent) + 1 == events.Size() &&
                           events[usize(m_pendingTextEvent)].window == event.windowID &&
                           m_lastTextPieceLength >= kFullPiece;
    if (!continues)
    {
        m_pendingText.Clear();
        InputEvent input;
        input.kind = InputEventKind::TextInput;
        input.window = event.windowID;
        m_input.EmitEvent(input);
        // The span was taken before the new event was added, so its size is that event's index.
        // Only the size may be used from here on, as adding can move the list's storage.
        m_pendingTextEvent = i64(events.Size());
    }
    // Kept for the next piece, which looks at this piece's length and not at that of the joined
    // text.
    m_lastTextPieceLength = std::strlen(event.text);
    m_pendingText.Append(reinterpret_cast<char8_t const*>(event.text), m_lastTextPieceLength);
    // The event's text is written anew from the whole joined commit, so the cut at its capacity
    // falls at a character's start however the pieces were split. The event is fetched by index,
    // since a reference kept between pieces could go stale.
    CopyEventText(m_input.EventAt(usize(m_pendingTextEvent)).text, reinterpret_cast<char const*>(m_pendingText.Data()));
}

} // namespace foundation::shell::sdl
