/*
 * Translates shell input into calls on one event dispatcher, either from queued events through
 * Dispatch or from polled devices through PumpDevices. Both paths remember recent touches, so that
 * mouse input which merely repeats a touch is dropped, and both end by syncing text input and
 * cursor back to the shell. The sync methods compare the GUI's wishes with the last or current
 * shell state and call out only on a difference. The dispatcher, targets and tracker are held as
 * plain pointers, not owned, and may be null.
 */
#include "Foundation/Gui/Shell/InputBridge.h"

#include "Foundation/Gui/Nodes/Node.h"
#include "Foundation/Input/InputKindTracker.h"
#include "Foundation/Shell/Input.h"
#include "Foundation/Shell/Shell.h"
#include "Foundation/Shell/Surface.h"
#include "Foundation/Shell/Window.h"

#include <cmath>

namespace foundation::gui
{

namespace
{

// Within 2 units of the last touch.
bool BridgeNearTouch(core::Float2 a, core::Float2 b)
{
    float const dx = a.x - b.x;
    float const dy = a.y - b.y;
    // Compares squares, which needs no root: (3, 4) and (3, 6) give 0 + 4, which still counts as
    // near.
    return dx * dx + dy * dy <= 4.0f;
}

// Expects a left-stick axis and a non-zero direction; negative means left or up.
NavDirection BridgeStickDirection(shell::GamepadAxis axis, int direction)
{
    if (axis == shell::GamepadAxis::LeftX)
        return direction < 0 ? NavDirection::Left : NavDirection::Right;
    return direction < 0 ? NavDirection::Up : NavDirection::Down;
}

// Saturated into the 32-bit range; NaN reads as 0.
i32 BridgeTruncate(float value)
{
    // NaN fails both comparisons below and would reach the cast, where converting it is undefined.
    if (std::isnan(value))
        return 0;
    // As a float this limit rounds up to 2147483648, so >= catches every value too large for i32.
    // The next float below it, 2147483520, converts exactly.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

} // namespace

GuiInputBridge::GuiInputBridge(EventDispatcher* dispatcher) : m_dispatcher(dispatcher) {}

GuiInputBridge::~GuiInputBridge() = default;

void GuiInputBridge::SetCursorTarget(shell::IMouse* mouse)
{
    m_cursorTarget = mouse;
    // Acts as "no shape sent yet", the same value the member starts with, so a new mouse gets the
    // current shape.
    m_lastCursorShape = 20;
}

void GuiInputBridge::SetInputKindTracker(input::InputKindTracker const* tracker)
{
    m_inputKinds = tracker;
    if (tracker != nullptr)
        m_lastInputKind = static_cast<u8>(tracker->Kind());
}

core::Float2 GuiInputBridge::ToContent(core::Float2 point) const
{
    return m_hasContentFit ? m_fit.ToContentUnclamped(point) : point;
}

// Letters go through a table because their order differs; the other ranges keep their order and
// shift by a constant. Code 27 becomes 42, 61 becomes 1, 66 becomes 76 and 92 becomes 93. Anything
// between or beyond the ranges gives 0.
u32 GuiInputBridge::MapKeyRange(shell::KeyCode key)
{
    u32 const code = static_cast<u32>(key);
    if (code >= 1 && code <= 26)
        return kLetterKeys[code - 1];
    if (code >= 27 && code <= 60)
        return code + 15;
    if (code >= 61 && code <= 65)
        return code - 60;
    if (code >= 66 && code <= 81)
        return code + 10;
    if (code >= 92 && code <= 115)
        return code + 1;
    return 0;
}

// Keys that fit no constant shift are named one by one and take precedence over the ranges. Their
// results 6 to 15, 92 and 117 lie outside what the shifted ranges produce, so a new entry must
// avoid those numbers as well.
u32 GuiInputBridge::MapKey(shell::KeyCode key)
{
    switch (key)
    {
    case shell::KeyCode::Insert: return 7;
    case shell::KeyCode::Home: return 8;
    case shell::KeyCode::PageUp: return 10;
    case shell::KeyCode::Delete: return 6;
    case shell::KeyCode::End: return 9;
    case shell::KeyCode::PageDown: return 11;
    case shell::KeyCode::Right: return 13;
    case shell::KeyCode::Left: return 12;
    case shell::KeyCode::Down: return 15;
    case shell::KeyCode::Up: return 14;
    case shell::KeyCode::Application: return 92;
    case shell::KeyCode::Back: return 117;
    default: return MapKeyRange(key);
    }
}

// Folds each pair of neighbouring shell bits into one GUI bit, so either key of a pair counts. For
// example 0x41 has bits from the first and last pairs and gives 1 | 8 = 9.
u32 GuiInputBridge::MapModifiers(shell::KeyModifiers modifiers)
{
    u32 const bits = static_cast<u32>(modifiers);
    u32 out = 0;
    if ((bits & 0x03u) != 0)
        out |= 1;
    if ((bits & 0x0cu) != 0)
        out |= 2;
    if ((bits & 0x30u) != 0)
        out |= 4;
    if ((bits & 0xc0u) != 0)
        out |= 8;
    return out;
}

MouseButton GuiInputBridge::MapButton(shell::MouseButton button)
{
    switch (button)
    {
    case shell::MouseButton::Left: return MouseButton::Left;
    case shell::MouseButton::Middle: return MouseButton::Middle;
    case shell::MouseButton::Right: return MouseButton::Right;
    case shell::MouseButton::X1: return MouseButton::X1;
    case shell::MouseButton::X2: return MouseButton::X2;
    }
    return MouseButton::Left;
}

// Several GUI cursors share one shell shape, so the mapping cannot be reversed. Cursor::None would
// land on Arrow, but SyncCursor returns before asking for its shape.
shell::CursorType GuiInputBridge::MapCursor(Cursor cursor)
{
    using shell::CursorType;
    switch (cursor)
    {
    case Cursor::Text: return CursorType::Text;
    case Cursor::Wait: return CursorType::Wait;
    case Cursor::Crosshair: return CursorType::Crosshair;
    case Cursor::Progress: return CursorType::Progress;
    case Cursor::NwseResize: return CursorType::ResizeNWSE;
    case Cursor::NeswResize: return CursorType::ResizeNESW;
    case Cursor::EwResize: return CursorType::ResizeEW;
    case Cursor::NsResize: return CursorType::ResizeNS;
    case Cursor::Move:
    case Cursor::Grab:
    case Cursor::Grabbing: return CursorType::Move;
    case Cursor::NotAllowed:
    case Cursor::NoDrop: return CursorType::NotAllowed;
    case Cursor::Pointer:
    case Cursor::Copy:
    case Cursor::Alias: return CursorType::Pointer;
    default: return CursorType::Arrow;
    }
}

InputKind GuiInputBridge::MapInputKind(input::InputKind kind)
{
    // The cases use raw numbers, so they depend on the numbering of input::InputKind; any other
    // value reads as Pointer.
    switch (static_cast<u8>(kind))
    {
    case 1: return InputKind::Keyboard;
    case 2: return InputKind::Pad;
    default: return InputKind::Pointer;
    }
}

// Leaves `out` untouched when it returns false. The D-pad is absent because DispatchPadButton
// handles it as directions first.
bool GuiInputBridge::MapPadButton(shell::GamepadButton button, PadButton& out)
{
    switch (button)
    {
    case shell::GamepadButton::South: out = PadButton::South; return true;
    case shell::GamepadButton::East: out = PadButton::East; return true;
    case shell::GamepadButton::West: out = PadButton::West; return true;
    case shell::GamepadButton::North: out = PadButton::North; return true;
    case shell::GamepadButton::LeftShoulder: out = PadButton::LB; return true;
    case shell::GamepadButton::RightShoulder: out = PadButton::RB; return true;
    case shell::GamepadButton::Back: out = PadButton::Back; return true;
    case shell::GamepadButton::Start: out = PadButton::Start; return true;
    default: return false;
    }
}

// Tells whether a mouse point merely repeats a touch. While a touch is active each mouse point
// counts as a copy; afterwards only those near the last touch do. After a touch at (100, 100), a
// mouse at (101, 101) is dropped, while one at (110, 100) clears the flag, and from then on even
// (100, 100) passes. Needs a dispatcher once a touch is pending, which Dispatch has checked.
bool GuiInputBridge::IsTouchCopy(core::Float2 point)
{
    if (!m_touchCopyPending)
        return false;
    if (m_dispatcher->IsTouchActive() || BridgeNearTouch(point, m_lastTouchPosition))
        return true;
    m_touchCopyPending = false;
    return false;
}

void GuiInputBridge::Touched(core::Float2 point)
{
    m_touchCopyPending = true;
    m_lastTouchPosition = point;
}

bool GuiInputBridge::ForwardTouch(shell::InputEventKind kind, u64 id, core::Float2 point)
{
    if (m_dispatcher == nullptr)
        return false;
    switch (kind)
    {
    case shell::InputEventKind::TouchDown: return m_dispatcher->InjectTouchDown(id, point);
    case shell::InputEventKind::TouchMove: return m_dispatcher->InjectTouchMove(id, point);
    case shell::InputEventKind::TouchUp: return m_dispatcher->InjectTouchUp(id, point);
    default: return false;
    }
}

bool GuiInputBridge::DispatchPointer(shell::InputEvent const& event)
{
    // Converted before the copy test, because DispatchTouch stores the last touch in content
    // coordinates too.
    core::Float2 const point = ToContent(event.position);
    if (IsTouchCopy(point))
        return false;
    u32 const mods = MapModifiers(event.modifiers);
    switch (event.kind)
    {
    case shell::InputEventKind::MouseMove: return m_dispatcher->InjectMouseMove(point, mods);
    case shell::InputEventKind::MouseDown: return m_dispatcher->InjectMouseDown(point, MapButton(event.button), mods);
    // Dispatch sends only the three mouse kinds here, so this is MouseUp.
    default: return m_dispatcher->InjectMouseUp(point, MapButton(event.button), mods);
    }
}

bool GuiInputBridge::DispatchTouch(shell::InputEvent const& event)
{
    // Touch events carry fractions of the window, so without a positive size they cannot be placed
    // and are dropped. In an 800 by 600 window (0.5, 0.25) becomes (400, 150) before the content
    // fit.
    if (m_windowSize.x <= 0.0f || m_windowSize.y <= 0.0f)
        return false;
    core::Float2 const point =
        ToContent(core::Float2{m_windowSize.x * event.position.x, m_windowSize.y * event.position.y});
    // Recorded whether or not the GUI handles the touch, so its mouse copies are dropped either
    // way.
    Touched(point);
    return ForwardTouch(event.kind, event.fingerId, point);
}

bool GuiInputBridge::Dispatch(shell::InputEvent const& event)
{
    if (m_dispatcher == nullptr)
        return false;
    using shell::InputEventKind;
    bool handled = false;
    u32 const mods = MapModifiers(event.modifiers);
    switch (event.kind)
    {
    case InputEventKind::KeyDown: handled = m_dispatcher->InjectKeyDown(MapKey(event.key), mods); break;
    case InputEventKind::KeyUp: handled = m_dispatcher->InjectKeyUp(MapKey(event.key), mods); break;
    case InputEventKind::TextInput: handled = m_dispatcher->InjectText(core::StringView(event.text)); break;
    case InputEventKind::MouseMove:
    case InputEventKind::MouseDown:
    case InputEventKind::MouseUp: handled = DispatchPointer(event); break;
    case InputEventKind::MouseWheel:
        // For the wheel, event.position holds the scroll amounts, so the place comes from the
        // dispatcher's own mouse position.
        handled = m_dispatcher->InjectMouseWheel(m_dispatcher->GetMousePosition(), event.position, mods);
        break;
    case InputEventKind::GamepadButtonDown:
    case InputEventKind::GamepadButtonUp:
        handled = DispatchPadButton(event.padButton, event.kind == InputEventKind::GamepadButtonDown);
        break;
    case InputEventKind::GamepadAxisMotion: handled = DispatchStick(event.axis, event.value); break;
    case InputEventKind::TouchDown:
    case InputEventKind::TouchMove:
    case InputEventKind::TouchUp: handled = DispatchTouch(event); break;
    case InputEventKind::TextEditing:
        handled = m_dispatcher->InjectComposition(core::StringView(event.text), event.editStart);
        break;
    case InputEventKind::TouchCancel: handled = m_dispatcher->InjectTouchCancel(event.fingerId); break;
    // Only PinchUpdate passes on the event's value; begin and end send 1.
    case InputEventKind::PinchBegin: handled = m_dispatcher->InjectPinch(EventType::GestureStart, 1.0f); break;
    case InputEventKind::PinchUpdate:
        handled = m_dispatcher->InjectPinch(EventType::GestureChange, event.value);
        break;
    case InputEventKind::PinchEnd: handled = m_dispatcher->InjectPinch(EventType::GestureEnd, 1.0f); break;
    default: break;
    }
    // Any event may have moved the focus or changed the cursor, so both are synced even when
    // nothing handled it.
    SyncTextInput();
    SyncCursor();
    return handled;
}

void GuiInputBridge::PumpFromSurface(shell::InputSurface& surface)
{
    PumpDevices(surface.Mouse(), surface.Touch(), surface.Keyboard());
}

void GuiInputBridge::PumpDevices(shell::IMouse* mouse, shell::ITouch* touch, shell::IKeyboard* keyboard)
{
    if (m_dispatcher == nullptr)
        return;
    // Touch goes before the mouse, so a touch first seen in this poll is already on record when
    // its mouse copy is tested below.
    if (touch != nullptr)
        PumpTouch(*touch);
    if (mouse != nullptr)
    {
        // Not passed through ToContent, since the device already reports root units. PumpTouch
        // stores its positions unconverted as well, so the two can be compared.
        core::Float2 const point{mouse->X(), mouse->Y()};
        bool skip = false;
        if (m_touchCopyPending)
        {
            if (m_dispatcher->IsTouchActive() || BridgeNearTouch(point, m_lastTouchPosition))
                skip = true;
            else
                m_touchCopyPending = false;
        }
        if (!skip)
        {
            u32 const mods = keyboard != nullptr ? MapModifiers(keyboard->Modifiers()) : 0;
            // The move comes first, so the dispatcher knows the new position before a button goes
            // down there.
            m_dispatcher->InjectMouseMove(point, mods);
            constexpr shell::MouseButton kButtons[3] = {shell::MouseButton::Left, shell::MouseButton::Middle,
                                                        shell::MouseButton::Right};
            for (shell::MouseButton const button : kButtons)
            {
                if (mouse->IsButtonPressed(button))
                    m_dispatcher->InjectMouseDown(point, MapButton(button), mods);
                // Not an else: a click that starts and ends within one poll reports both, and must
                // arrive as down, then up.
                if (mouse->IsButtonReleased(button))
                    m_dispatcher->InjectMouseUp(point, MapButton(button), mods);
            }
            if (mouse->ScrollX() != 0.0f || mouse->ScrollY() != 0.0f)
                m_dispatcher->InjectMouseWheel(point, core::Float2{mouse->ScrollX(), mouse->ScrollY()}, mods);
        }
    }
    SyncTextInput();
    SyncCursor();
}

// Finds what changed by comparing this poll's fingers with those of the last one, matched by id.
// With fingers 1 and 2 before and 2 and 3 now, it sends up for 1, then a move for 2 if its
// position differs, then down for 3.
void GuiInputBridge::PumpTouch(shell::ITouch& touch)
{
    if (m_dispatcher == nullptr)
        return;
    core::Array<TouchRecord> current;
    i32 const count = touch.TouchCount();
    for (i32 i = 0; i < count; ++i)
    {
        shell::TouchPoint point;
        if (touch.GetTouchPoint(i, point))
            current.PushBack(TouchRecord{point.id, core::Float2{point.x, point.y}});
    }
    auto find = [](core::Array<TouchRecord> const& list, u64 id) -> TouchRecord const* {
        for (TouchRecord const& record : list)
            if (record.id == id)
                return &record;
        return nullptr;
    };
    for (TouchRecord const& old : m_touches)
        if (find(current, old.id) == nullptr)
        {
            // A lifted finger has no current point, so its last known position is used.
            m_dispatcher->InjectTouchUp(old.id, old.position);
            Touched(old.position);
        }
    for (TouchRecord const& now : current)
    {
        TouchRecord const* const before = find(m_touches, now.id);
        if (before == nullptr)
        {
            m_dispatcher->InjectTouchDown(now.id, now.position);
            Touched(now.position);
        }
        else if (!(before->position.x == now.position.x) || !(before->position.y == now.position.y))
        {
            m_dispatcher->InjectTouchMove(now.id, now.position);
            Touched(now.position);
        }
    }
    // Replaced only after both loops, which still look up the old fingers.
    m_touches = static_cast<core::Array<TouchRecord>&&>(current);
}

// Joins a run of neighbouring entries with the same window and position into one drop. Only
// adjacent entries are joined: files at A, A, B, A arrive as three drops. The result is true if
// the GUI took at least one.
bool GuiInputBridge::DispatchFileDrops(core::Array<shell::DroppedFile> const& drops, u32 windowId)
{
    if (m_dispatcher == nullptr || drops.Size() == 0)
        return false;
    bool any = false;
    usize begin = 0;
    while (begin < drops.Size())
    {
        shell::DroppedFile const& first = drops[begin];
        usize end = begin + 1;
        // Exact comparison of the coordinates: the slightest difference starts a new group.
        while (end < drops.Size() && drops[end].window == first.window && drops[end].x == first.x &&
               drops[end].y == first.y)
            ++end;
        if (windowId == 0 || first.window == windowId || first.window == 0)
        {
            Array<core::String> paths;
            for (usize i = begin; i < end; ++i)
                paths.PushBack(core::String(core::StringView(drops[i].path.Data(), drops[i].path.Size())));
            if (m_dispatcher->InjectFileDrop(ToContent(core::Float2{first.x, first.y}), paths))
                any = true;
        }
        // Groups for other windows are stepped over too, so the loop moves on by at least one
        // entry each time.
        begin = end;
    }
    return any;
}

void GuiInputBridge::SyncInputKind()
{
    if (m_inputKinds == nullptr || m_dispatcher == nullptr)
        return;
    u8 const kind = static_cast<u8>(m_inputKinds->Kind());
    if (kind == m_lastInputKind)
        return;
    // Remembered so that an unchanged kind is not sent again on each sync.
    m_lastInputKind = kind;
    m_dispatcher->SetInputKind(MapInputKind(m_inputKinds->Kind()));
}

void GuiInputBridge::SyncCursor()
{
    // Runs before the target check, so the GUI learns of a new input kind even without a mouse to
    // set cursors on.
    SyncInputKind();
    if (m_cursorTarget == nullptr || m_dispatcher == nullptr)
        return;
    Cursor const cursor = m_dispatcher->GetCursor();
    bool const hidden = cursor == Cursor::None;
    // Visibility and shape are remembered apart. While hidden no shape is sent, and on return the
    // shape is sent only if it differs from the last one.
    if (hidden != m_cursorHidden)
    {
        m_cursorHidden = hidden;
        m_cursorTarget->SetCursorVisible(!hidden);
    }
    if (hidden)
        return;
    u32 const shape = static_cast<u32>(MapCursor(cursor));
    if (shape != m_lastCursorShape)
    {
        m_lastCursorShape = shape;
        m_cursorTarget->SetCursor(static_cast<shell::CursorType>(shape));
    }
}

// Asks the window for its actual state instead of remembering it, so text input that ended outside
// the bridge is started again while the GUI still wants it.
void GuiInputBridge::SyncTextInput()
{
    if (m_textInputTarget == nullptr || m_dispatcher == nullptr)
        return;
    bool const wants = m_dispatcher->WantsTextInput();
    shell::TextInputKind const kind =
        m_dispatcher->IsTextInputSecret() ? shell::TextInputKind::Secret : shell::TextInputKind::Text;
    bool const active = m_textInputTarget->IsTextInputActive();
    if (wants)
    {
        // Also restarts when already active with the other kind, as when focus goes from an
        // ordinary field to a secret one.
        if (!active || m_textInputTarget->GetTextInputKind() != kind)
            m_textInputTarget->StartTextInput(kind);
    }
    else if (active)
        m_textInputTarget->StopTextInput();
    SyncTextInputArea();
}

void GuiInputBridge::SyncTextInputArea()
{
    if (m_textInputTarget == nullptr || m_dispatcher == nullptr)
        return;
    Rect area;
    float caret = 0.0f;
    // With no area to report, the window keeps the last one sent.
    if (!m_dispatcher->GetTextInputArea(area, caret))
        return;
    // Opposite corners and the caret's point on the top edge, each mapped to the window on its
    // own.
    core::Float2 a{area.x, area.y};
    core::Float2 b{area.x + area.width, area.y + area.height};
    core::Float2 c{area.x + caret, area.y};
    if (m_hasContentFit)
    {
        a = m_fit.FromContent(a);
        b = m_fit.FromContent(b);
        c = m_fit.FromContent(c);
    }
    // Taking the smaller coordinate here and absolute differences below keeps the size positive
    // even if the mapping swaps the corners.
    float const left = a.x < b.x ? a.x : b.x;
    float const top = a.y < b.y ? a.y : b.y;
    // Position and caret are truncated, while sizes are rounded by adding 0.5: a left edge of 10.9
    // gives 10, a width of 99.6 gives 100. The caret is measured from the left edge, so with x =
    // 100, a caret of 30 and no fit it is 130 - 100 = 30.
    i32 const sent[5] = {BridgeTruncate(left), BridgeTruncate(top), BridgeTruncate(std::fabs(b.x - a.x) + 0.5f),
                         BridgeTruncate(std::fabs(b.y - a.y) + 0.5f), BridgeTruncate(c.x - left)};
    // Compared as whole numbers, so movement too small to change them causes no call.
    if (sent[0] == m_lastTextArea[0] && sent[1] == m_lastTextArea[1] && sent[2] == m_lastTextArea[2] &&
        sent[3] == m_lastTextArea[3] && sent[4] == m_lastCaret)
        return;
    for (int i = 0; i < 4; ++i)
        m_lastTextArea[i] = sent[i];
    m_lastCaret = sent[4];
    m_textInputTarget->SetTextInputArea(sent[0], sent[1], sent[2], sent[3], sent[4]);
}

bool GuiInputBridge::IsPointerOverGui() const
{
    if (m_dispatcher == nullptr)
        return false;
    return m_dispatcher->IsPointerOver(m_dispatcher->GetMousePosition());
}

// The right stick sets a scroll value, while the left stick acts as direction keys. True means the
// axis is one the GUI uses, even if nothing changed.
bool GuiInputBridge::DispatchStick(shell::GamepadAxis axis, float value)
{
    if (m_dispatcher == nullptr)
        return false;
    if (axis == shell::GamepadAxis::RightX || axis == shell::GamepadAxis::RightY)
    {
        // Axes arrive one at a time, so the other component is read back and kept.
        core::Float2 stick = m_dispatcher->GetScrollStick();
        if (axis == shell::GamepadAxis::RightX)
            stick.x = value;
        else
            stick.y = value;
        m_dispatcher->SetScrollStick(stick);
        return true;
    }
    if (axis != shell::GamepadAxis::LeftX && axis != shell::GamepadAxis::LeftY)
        return false;
    // Two thresholds stop a stick near the limit from flickering: past 0.5 it presses, below 0.33
    // it releases, and between them the state stays. On LeftX, 0.6 presses Right, 0.4 holds it and
    // 0.2 releases it. NaN also leaves the state alone.
    int direction = 0;
    if (value > 0.5f)
        direction = 1;
    else if (value < -0.5f)
        direction = -1;
    else if (!(std::fabs(value) < 0.33f))
        return true;
    int& state = axis == shell::GamepadAxis::LeftX ? m_stickX : m_stickY;
    if (direction == state)
        return true;
    // On a swing from 0.8 to -0.8 the old direction is released before the opposite one is
    // pressed, so both are never held at once.
    if (state != 0)
        m_dispatcher->ReleaseDirection(BridgeStickDirection(axis, state));
    state = direction;
    if (direction != 0)
        m_dispatcher->PressDirection(BridgeStickDirection(axis, direction));
    return true;
}

// The D-pad presses and releases directions at once. The other mapped buttons act on release, and
// only if the focus is where it was when the press began.
bool GuiInputBridge::DispatchPadButton(shell::GamepadButton button, bool down)
{
    if (m_dispatcher == nullptr)
        return false;
    NavDirection direction{};
    bool dpad = true;
    switch (button)
    {
    case shell::GamepadButton::DPadUp: direction = NavDirection::Up; break;
    case shell::GamepadButton::DPadDown: direction = NavDirection::Down; break;
    case shell::GamepadButton::DPadLeft: direction = NavDirection::Left; break;
    case shell::GamepadButton::DPadRight: direction = NavDirection::Right; break;
    default: dpad = false; break;
    }
    if (dpad)
    {
        if (down)
            m_dispatcher->PressDirection(direction);
        else
            m_dispatcher->ReleaseDirection(direction);
        return true;
    }
    PadButton pad{};
    if (!MapPadButton(button, pad))
        return false;
    // One bit for each button held, so PadButton values must stay below 32.
    u32 const bit = 1u << static_cast<u32>(pad);
    if (down)
    {
        // Taken only when no other button is held, so buttons pressed together share the focus of
        // the first.
        if (m_heldPadButtons == 0)
            m_padFocus = m_dispatcher->GetFocusNode();
        m_heldPadButtons |= bit;
        return true;
    }
    // Read before the bit is cleared. A release whose press was not seen here triggers nothing,
    // yet still counts as handled.
    bool const wasHeld = (m_heldPadButtons & bit) != 0;
    m_heldPadButtons &= ~bit;
    // If the focus moved while the button was down, the release does not act on the newly focused
    // node. The remembered node is only compared by address, never dereferenced, so it may be gone
    // by now.
    if (wasHeld && m_dispatcher->GetFocusNode() == m_padFocus)
        m_dispatcher->InjectPadButton(pad);
    return true;
}

bool ShellClipboard::HasText() const
{
    return m_shell != nullptr && m_shell->HasClipboardText();
}

core::String ShellClipboard::GetText() const
{
    if (m_shell == nullptr)
        return core::String();
    core::BasicString<char8_t> const text = m_shell->GetClipboardText();
    // Built from pointer and length, so the text need not end in a null character.
    return core::String(core::StringView(text.Data(), text.Size()));
}

void ShellClipboard::SetText(core::StringView text)
{
    if (m_shell != nullptr)
        m_shell->SetClipboardText(text);
}

} // namespace foundation::gui
