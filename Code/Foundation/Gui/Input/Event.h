#pragma once
// Event records that nodes receive, the payload types they carry and the
// names scripts listen by.
#include "Foundation/Core/Base.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Math/Float.h"
#include "Foundation/Core/RefCounted.h"
#include "Foundation/Core/Reflection/Variant.h"
#include "Foundation/Core/Text/String.h"

namespace foundation::gui
{

using core::f32;
using core::i32;
using core::i64;
using core::u32;
using core::u64;
using core::u8;

class Node;

// The GUI's own pointer buttons; the shell bridge maps shell buttons here.
enum class MouseButton : u32
{
    Left = 0,
    Right = 1,
    Middle = 2,
    X1 = 3,
    X2 = 4,
};

enum class PointerType : u8
{
    Mouse = 0,
    Touch = 1,
};

// The GUI's own key numbering, independent of the platform's codes.
enum class KeyCode : u32
{
    None = 0,
    Enter = 1,
    Escape = 2,
    Backspace = 3,
    Tab = 4,
    Space = 5,
    Delete = 6,
    Insert = 7,
    Home = 8,
    End = 9,
    PageUp = 10,
    PageDown = 11,
    Left = 12,
    Right = 13,
    Up = 14,
    Down = 15,
    // Letters in the order a, c, v, x, then the rest alphabetically; z is 41.
    A = 16,
    C = 17,
    V = 18,
    X = 19,
    Z = 41,
    Digit0 = 42,
    Digit9 = 51,
    F1 = 52,
    F24 = 75,
    Minus = 76,
    Equals = 77,
    LeftBracket = 78,
    RightBracket = 79,
    Backslash = 80,
    Semicolon = 81,
    Apostrophe = 82,
    Grave = 83,
    Comma = 84,
    Period = 85,
    Slash = 86,
    CapsLock = 87,
    ScrollLock = 88,
    NumLock = 89,
    PrintScreen = 90,
    Pause = 91,
    Menu = 92,
    Numpad0 = 93,
    Numpad9 = 102,
    NumpadDivide = 103,
    NumpadMultiply = 104,
    NumpadMinus = 105,
    NumpadPlus = 106,
    NumpadEnter = 107,
    NumpadDecimal = 108,
    LeftCtrl = 109,
    LeftShift = 110,
    LeftAlt = 111,
    LeftSuper = 112,
    RightCtrl = 113,
    RightShift = 114,
    RightAlt = 115,
    RightSuper = 116,
    Back = 117,
};

// Allowed-effect bits of a drag payload.
inline constexpr u8 kDragAllowCopy = 1;
inline constexpr u8 kDragAllowMove = 2;
inline constexpr u8 kDragAllowLink = 4;

struct DragPayload
{
    core::String type;
    core::Variant value;
    core::String label;
    u8 allowedEffects = 7;
};

// The address of an item in a model; row -1 is the invalid index (the root).
struct ModelIndex
{
    i32 row = -1;
    i32 column = 0;
    i64 id = -1;

    bool IsValid() const { return row >= 0 && column >= 0; }
    bool operator==(ModelIndex const&) const = default;
};

enum class EventType : u32
{
    PositionChange = 0,
    SizeChange = 1,
    VisibilityChange = 2,
    EnabledChange = 3,
    ParentChange = 4,
    Close = 5,
    MouseDown = 6,
    MouseUp = 7,
    MouseMove = 8,
    MouseEnter = 9,
    MouseLeave = 10,
    Click = 11,
    Wheel = 12,
    KeyDown = 13,
    KeyUp = 14,
    TextInput = 15,
    Focus = 16,
    Blur = 17,
    DragEnter = 18,
    DragOver = 19,
    DragLeave = 20,
    Drop = 21,
    DragStart = 22,
    DragEnd = 23,
    DragQuery = 24,
    Change = 25,
    Input = 26,
    Submit = 27,
    PointerCaptureLost = 28,
    PointerCancel = 29,
    Link = 30,
    Composition = 31,
    Toggle = 32,
    ContextMenu = 33,
    Scroll = 34,
    TabClose = 35,
    Activate = 36,
    GestureStart = 37,
    GestureChange = 38,
    GestureEnd = 39,
    GestureCancel = 40,
    TransitionEnd = 41,
    AnimationEnd = 42,
    InputKind = 43,
    Named = 44,
    Entered = 45,
};

namespace detail
{
struct EventTypeName
{
    char8_t const* text;
    EventType value;
};
inline constexpr u32 kEventTypeNameCount = 39;
extern EventTypeName const kEventTypeNames[kEventTypeNameCount];
// Exact, case-sensitive; Named for any other text.
EventType EventTypeNamed(core::StringView text);
} // namespace detail

enum class EventPhase : u8
{
    Capture = 0,
    Target = 1,
    Bubble = 2,
};

enum class PopupCloseReason : u8
{
    // By code or script, a key press closing a tooltip.
    Explicit = 0,
    // The root's "back" command.
    Back = 1,
    // A press outside, or another root became active.
    Outside = 2,
    Replaced = 3,
    // Its node left the tree.
    Removed = 4,
};

enum class DropEffect : u8
{
    None = 0,
    Copy = 1,
    Move = 2,
    Link = 3,
};

class Event
{
public:
    Event(EventType type, Node* target) : m_type(type), m_target(target), m_current(target) {}
    virtual ~Event() = default;
    Event(Event const&) = default;
    Event& operator=(Event const&) = default;

    EventType m_type;
    Node* m_target;
    Node* m_current;
    EventPhase m_phase = EventPhase::Target;
    // Handlers receive the event const and still stop it.
    mutable bool m_stopped = false;
};

class MouseEvent : public Event
{
public:
    MouseEvent(EventType type, Node* target, core::Float2 position, MouseButton button, u32 modifiers)
        : Event(type, target), m_position(position), m_button(button), m_modifiers(modifiers)
    {
    }

    core::Float2 m_position;
    MouseButton m_button;
    u32 m_modifiers;
    i32 m_clickCount = 1;
    PointerType m_pointerType = PointerType::Mouse;
    u64 m_pointerId = 0;
};

class WheelEvent : public Event
{
public:
    WheelEvent(Node* target, core::Float2 position, core::Float2 delta, u32 modifiers)
        : Event(EventType::Wheel, target), m_position(position), m_delta(delta), m_modifiers(modifiers)
    {
    }

    core::Float2 m_position;
    core::Float2 m_delta;
    u32 m_modifiers;
};

class GestureEvent : public Event
{
public:
    GestureEvent(EventType type, Node* target) : Event(type, target) {}

    core::Float2 m_position{0.0f, 0.0f};
    f32 m_scale = 1.0f;
    f32 m_rotation = 0.0f;
    core::Float2 m_translation{0.0f, 0.0f};
    f32 m_scaleDelta = 1.0f;
    f32 m_rotationDelta = 0.0f;
    core::Float2 m_delta{0.0f, 0.0f};
    PointerType m_pointerType = PointerType::Touch;
};

class KeyEvent : public Event
{
public:
    KeyEvent(EventType type, Node* target, u32 key, u32 modifiers) : Event(type, target), m_key(key), m_modifiers(modifiers)
    {
    }

    u32 m_key;
    u32 m_modifiers;
};

class TextInputEvent : public Event
{
public:
    TextInputEvent(Node* target, core::StringView text) : Event(EventType::TextInput, target), m_text(text) {}

    core::StringView m_text;
};

class ToggleEvent : public Event
{
public:
    ToggleEvent(Node* target, bool open, PopupCloseReason reason)
        : Event(EventType::Toggle, target), m_open(open), m_reason(reason)
    {
    }

    bool m_open;
    PopupCloseReason m_reason;
};

class TabEvent : public Event
{
public:
    TabEvent(EventType type, Node* target, i32 index) : Event(type, target), m_index(index) {}

    i32 m_index;
};

class ItemEvent : public Event
{
public:
    ItemEvent(EventType type, Node* target, i32 row, ModelIndex index) : Event(type, target), m_row(row), m_index(index) {}

    i32 m_row;
    ModelIndex m_index;
};

class CompositionEvent : public Event
{
public:
    CompositionEvent(Node* target, core::StringView text, i32 cursor)
        : Event(EventType::Composition, target), m_text(text), m_cursor(cursor)
    {
    }

    core::StringView m_text;
    i32 m_cursor;
};

class LinkEvent : public Event
{
public:
    LinkEvent(Node* target, core::StringView link) : Event(EventType::Link, target), m_link(link) {}

    core::StringView m_link;
};

class MotionEndEvent : public Event
{
public:
    MotionEndEvent(EventType type, Node* target, core::StringView name, f32 elapsed)
        : Event(type, target), m_name(name), m_elapsed(elapsed)
    {
    }

    core::StringView m_name;
    f32 m_elapsed;
};

class NamedEvent : public Event
{
public:
    NamedEvent(Node* target, core::StringView name, core::StringView detail)
        : Event(EventType::Named, target), m_name(name), m_detail(detail)
    {
    }

    core::StringView m_name;
    core::StringView m_detail;
};

class DragEvent : public Event
{
public:
    DragEvent(EventType type, Node* target, DragPayload const& payload) : Event(type, target), m_payload(&payload) {}

    DragPayload const* m_payload;
    DropEffect m_effect = DropEffect::None;
    core::Float2 m_position{0.0f, 0.0f};
    u32 m_modifiers = 0;
    i32 m_place = 0;
};

// What a drop target answers to one drag query; not an event.
struct DropQuery
{
    // None takes the proposal; an effect the payload does not allow falls
    // back to the proposal too.
    void Accept(DropEffect effect);
    void Refuse(core::StringView reason);

    DragPayload const* m_payload = nullptr;
    core::Float2 m_position{0.0f, 0.0f};
    u32 m_modifiers = 0;
    DropEffect m_proposed = DropEffect::None;
    // Asked at the focused node by a keyboard drag.
    bool m_keyboard = false;
    DropEffect m_effect = DropEffect::None;
    core::String m_hint;
    bool m_refused = false;
    i32 m_place = 0;
};

// Filled by the code that starts a drag and by the node that accepts it.
struct DragRequest
{
    // In the source's coordinates: the press point, or its centre from keys.
    core::Float2 grabPoint{0.0f, 0.0f};
    u32 modifiers = 0;
    PointerType pointerType = PointerType::Mouse;
    bool keyboard = false;
    DragPayload payload;
    core::RefPtr<Node> preview;
    core::Float2 previewOffset{0.0f, 0.0f};
    bool hasPreviewOffset = false;
    // A source that shows the movement itself gets no default preview.
    core::Function<void(core::Float2)> onMove;
};

// Handed to the source when its drag ends.
struct DragResult
{
    DropEffect effect = DropEffect::None;
    Node* target = nullptr;
    bool cancelled = false;
    // Released outside every root, with no target and not cancelled.
    bool outside = false;
    bool hasScreenPoint = false;
    core::Float2 screenPoint{0.0f, 0.0f};
};

} // namespace foundation::gui
