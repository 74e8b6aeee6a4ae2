// Keyboard, mouse, touch and gamepads of the SDL shell. SDL2 stands in for
// SDL3 here (see SdlShell.h): gamepads go through the GameController API,
// relative mouse mode is one switch for the process, and the cursor set has
// no one-sided resize arrows (they use the two-sided ones of their axis).
#include "Foundation/Shell/Sdl/SdlShell.h"

#include <cmath>
#include <cstring>

namespace foundation::shell::sdl
{

// Holds the input state that the event pump feeds and the engine reads. Each device keeps its
// current state plus what happened in this round; Update clears the latter and the event list
// before the pump delivers new events. Held buttons, positions and touch points carry over. The
// manager owns the gamepads, finds them by SDL instance id for events and hands them out by list
// position. ReleaseDevices lets go of the SDL objects that pads and cursors hold.
SDL_SystemCursor SystemCursorFor(CursorType type)
{
    // Entries follow the order of CursorType, so the two must change together. A value past the
    // end falls back to entry 0, the arrow.
    static constexpr SDL_SystemCursor kTable[kCursorTypeCount] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_WAIT,    SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZEWE,
        SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENS,  SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZENS,  SDL_SYSTEM_CURSOR_SIZENESW,
        SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_SIZEALL,  SDL_SYSTEM_CURSOR_NO,      SDL_SYSTEM_CURSOR_HAND,
    };
    return kTable[u32(type) < kCursorTypeCount ? u32(type) : 0];
}

// SdlKeyboard -----------------------------------------------------------------------------

void SdlKeyboard::BeginFrame()
{
    // Only the pressed and released edges are cleared; a key held down stays down.
    for (ButtonLatch& key : m_keys)
        key.BeginFrame();
}

// SdlMouse ---------------------------------------------------------------------------------

float SdlMouse::GlobalX() const
{
    // Asked from SDL on each call and in desktop coordinates, unlike X and Y, which hold the last
    // motion event's place in its window.
    int x = 0;
    SDL_GetGlobalMouseState(&x, nullptr);
    return float(x);
}

float SdlMouse::GlobalY() const
{
    int y = 0;
    SDL_GetGlobalMouseState(nullptr, &y);
    return float(y);
}

void SdlMouse::SetRelativeMode(bool on)
{
    // Turning it on twice must stop here, or the second call would overwrite the saved pointer
    // position.
    if (on == m_relativeMode)
        return;
    if (on)
    {
        SDL_Window* target = SDL_GetMouseFocus();
        if (target == nullptr)
            target = m_window;
        int x = 0;
        int y = 0;
        // The position is saved before the switch, since it is where the pointer is put back when
        // the mode ends.
        SDL_GetMouseState(&x, &y);
        m_savedX = float(x);
        m_savedY = float(y);
        // With no window to attach to, the mode is only recorded. m_relativeWindowId stays 0,
        // which later tells the off path that SDL was never switched.
        if (target == nullptr)
        {
            m_relativeMode = true;
            return;
        }
        // If SDL refuses, the mode stays off, so a later call can try again.
        if (SDL_SetRelativeMouseMode(SDL_TRUE) != 0)
            return;
        m_relativeWindowId = SDL_GetWindowID(target);
        m_relativeMode = true;
        return;
    }
    if (m_relativeWindowId != 0)
    {
        // SDL2's relative mode belongs to the process, so it is turned off
        // even when its window has gone; the pointer only returns to a window
        // that is still there.
        SDL_SetRelativeMouseMode(SDL_FALSE);
        if (SDL_Window* window = SDL_GetWindowFromID(m_relativeWindowId))
            SDL_WarpMouseInWindow(window, int(m_savedX), int(m_savedY));
    }
    m_relativeWindowId = 0;
    m_relativeMode = false;
}

void SdlMouse::SetCursorVisible(bool visible)
{
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
    m_cursorVisible = visible;
}

void SdlMouse::SetCursor(CursorType type)
{
    if (u32(type) >= kCursorTypeCount)
        return;
    // A reference to the slot, so a cursor created below is stored for later use. Each shape is
    // created on first use; a failed creation leaves the slot null and is tried again next time,
    // with the current cursor unchanged.
    SDL_Cursor*& cached = m_cursors[u32(type)];
    if (cached == nullptr)
        cached = SDL_CreateSystemCursor(SystemCursorFor(type));
    if (cached == nullptr)
        return;
    SDL_SetCursor(cached);
    m_cursor = type;
}

void SdlMouse::SetGlobalCapture(bool on)
{
    if (on == m_globalCapture)
        return;
    // The flag follows SDL's answer, so after a failure the same request isn't taken for a repeat.
    if (SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE) == 0)
        m_globalCapture = on;
}

void SdlMouse::OnMotion(float x, float y, float dx, float dy)
{
    m_x = x;
    m_y = y;
    // Movement adds up over the round while the position is replaced: steps of 3 and 4 give a
    // delta of 7. The wheel adds up in the same way.
    m_deltaX += dx;
    m_deltaY += dy;
}

void SdlMouse::OnButton(u32 index, bool down)
{
    if (index < kMouseButtonCount)
        m_buttons[index].Set(down);
}

void SdlMouse::OnWheel(float x, float y)
{
    m_scrollX += x;
    m_scrollY += y;
}

void SdlMouse::BeginFrame()
{
    for (ButtonLatch& button : m_buttons)
        button.BeginFrame();
    m_deltaX = 0.0f;
    m_deltaY = 0.0f;
    m_scrollX = 0.0f;
    m_scrollY = 0.0f;
}

void SdlMouse::ReleaseCursors()
{
    for (SDL_Cursor*& cursor : m_cursors)
    {
        if (cursor != nullptr)
            SDL_FreeCursor(cursor);
        // Emptying the slot makes a second call harmless, which matters because both
        // ReleaseDevices and the destructor come through here.
        cursor = nullptr;
    }
}

// SdlTouch ---------------------------------------------------------------------------------

bool SdlTouch::GetTouchPoint(i32 index, TouchPoint& out) const
{
    // Out of range gives false and leaves out untouched.
    if (index < 0 || usize(index) >= m_points.Size())
        return false;
    out = m_points[usize(index)];
    return true;
}

void SdlTouch::AddOrUpdate(TouchPoint const& point)
{
    for (TouchPoint& existing : m_points)
    {
        if (existing.id == point.id)
        {
            existing = point;
            return;
        }
    }
    // A finger not seen before is added whatever event brought it, so a move without a known down
    // still gives a point.
    m_points.PushBack(point);
}

void SdlTouch::Remove(u64 id)
{
    for (usize i = 0; i < m_points.Size(); ++i)
    {
        if (m_points[i].id == id)
        {
            // The last point moves into the gap, so indices can change when a finger lifts; only
            // the id follows a finger.
            m_points.RemoveAtSwap(i);
            return;
        }
    }
}

// SdlGamepad -------------------------------------------------------------------------------

namespace
{

// Truncated, then cut to 16 bits; a value that fits no integer gives 0.
core::u16 MotorStrength(float strength)
{
    float const scaled = strength * 65535.0f;
    // Converting a float that doesn't fit an integer is undefined, so the range is tested first.
    // Within it, 1.0 gives 65535 and 0.5 gives 32767.
    if (!std::isfinite(scaled) || scaled <= -2147483648.0f || scaled >= 2147483647.0f)
        return 0;
    return core::u16(u32(i32(scaled)));
}

} // namespace

SdlGamepad::SdlGamepad(SDL_GameController* handle, u32 id, i32 index, BasicStringView<char8_t> name,
                       IAllocator& allocator)
    : m_handle(handle), m_id(id), m_index(index), m_name(name, allocator)
{
}

SdlGamepad::~SdlGamepad()
{
    // The pad owns its handle, except after Disconnect, which leaves null here so that nothing is
    // closed.
    if (m_handle != nullptr)
        SDL_GameControllerClose(m_handle);
}

float SdlGamepad::Axis(GamepadAxis axis) const
{
    if (m_handle == nullptr)
        return 0.0f;
    // Read from SDL at the time of the call, with the same scale as the axis events.
    return float(SDL_GameControllerGetAxis(m_handle, SDL_GameControllerAxis(axis))) / 32767.0f;
}

void SdlGamepad::SetRumble(float low, float high, u32 milliseconds)
{
    if (m_handle == nullptr)
        return;
    SDL_GameControllerRumble(m_handle, MotorStrength(low), MotorStrength(high), milliseconds);
}

void SdlGamepad::BeginFrame()
{
    for (ButtonLatch& button : m_buttons)
        button.BeginFrame();
}

// SdlInputManager --------------------------------------------------------------------------

SdlInputManager::SdlInputManager(IAllocator& allocator)
    : m_touch(allocator), m_allocator(allocator), m_gamepads(allocator), m_events(allocator)
{
}

IGamepad* SdlInputManager::GetGamepad(i32 index)
{
    if (index < 0 || usize(index) >= m_gamepads.Size())
        return nullptr;
    // The list keeps ownership, and the pointer ends with the pad's removal.
    return m_gamepads[usize(index)].Get();
}

void SdlInputManager::Update()
{
    m_keyboard.BeginFrame();
    m_mouse.BeginFrame();
    for (UniquePtr<SdlGamepad>& pad : m_gamepads)
        pad->BeginFrame();
    m_events.Clear();
}

void SdlInputManager::AddGamepadAtDeviceIndex(i32 deviceIndex)
{
    SDL_JoystickID const id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // SDL gives a negative id for an index that is no longer valid. A pad already listed is
    // skipped, so being announced twice doesn't list it twice.
    if (id < 0 || FindGamepadById(u32(id)) != nullptr)
        return;
    SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
    if (handle == nullptr)
        return;
    char const* name = SDL_GameControllerName(handle);
    BasicStringView<char8_t> nameView(reinterpret_cast<char8_t const*>(name != nullptr ? name : ""),
                                      name != nullptr ? std::strlen(name) : 0);
    // The list's size before the push is the new pad's index: with two pads present it gets 2.
    m_gamepads.PushBack(
        core::MakeUnique<SdlGamepad>(m_allocator, handle, u32(id), i32(m_gamepads.Size()), nameView, m_allocator));
}

SdlGamepad* SdlInputManager::FindGamepadById(u32 id)
{
    for (UniquePtr<SdlGamepad>& pad : m_gamepads)
    {
        if (pad->Id() == id)
            return pad.Get();
    }
    return nullptr;
}

void SdlInputManager::RemoveGamepad(u32 id)
{
    for (usize i = 0; i < m_gamepads.Size(); ++i)
    {
        if (m_gamepads[i]->Id() == id)
        {
            // Destroys the pad, which closes its handle, and keeps the others in order.
            m_gamepads.RemoveAt(i);
            break;
        }
    }
    // Pads behind the gap have moved up, so their stored indices are set again: after removing pad
    // 1 of 0, 1 and 2, the last becomes 1.
    for (usize i = 0; i < m_gamepads.Size(); ++i)
        m_gamepads[i]->SetIndex(i32(i));
}

void SdlInputManager::ReleaseDevices()
{
    // Closes every pad and then frees the cursors; both call into SDL, so this belongs before SDL
    // is shut down.
    m_gamepads.Clear();
    m_mouse.ReleaseCursors();
}

} // namespace foundation::shell::sdl
