#pragma once
// Feeds one GUI root's event dispatcher from the shell, in the GUI's
// coordinates, key codes, buttons and navigation directions, and keeps the
// OS text input, its rectangle and the mouse cursor in step with the GUI.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Math/ContentFit.h"
#include "Foundation/Gui/Input/EventDispatcher.h"
#include "Foundation/Shell/InputEvent.h"

namespace foundation::input
{
class InputKindTracker;
enum class InputKind : core::u8;
} // namespace foundation::input

namespace foundation::shell
{
class IKeyboard;
class IMouse;
class IShell;
class ITouch;
class IWindow;
class InputSurface;
struct DroppedFile;
enum class CursorType : u32;
} // namespace foundation::shell

namespace foundation::gui
{

class Node;

class GuiInputBridge
{
public:
    explicit GuiInputBridge(EventDispatcher* dispatcher);
    ~GuiInputBridge();
    GuiInputBridge(GuiInputBridge const&) = delete;
    GuiInputBridge& operator=(GuiInputBridge const&) = delete;

    EventDispatcher* Dispatcher() const { return m_dispatcher; }
    void SetContentFit(core::ContentFit const& fit)
    {
        m_fit = fit;
        m_hasContentFit = true;
    }
    void ClearContentFit() { m_hasContentFit = false; }
    bool HasContentFit() const { return m_hasContentFit; }
    core::ContentFit const& ContentFit() const { return m_fit; }
    void SetWindowSize(core::Float2 size) { m_windowSize = size; }
    core::Float2 WindowSize() const { return m_windowSize; }
    void SetTextInputTarget(shell::IWindow* window) { m_textInputTarget = window; }
    shell::IWindow* TextInputTarget() const { return m_textInputTarget; }
    // The next sync sets the shape again.
    void SetCursorTarget(shell::IMouse* mouse);
    shell::IMouse* CursorTarget() const { return m_cursorTarget; }
    // The tracker's current kind counts as already handed over.
    void SetInputKindTracker(input::InputKindTracker const* tracker);
    input::InputKindTracker const* InputKindTracker() const { return m_inputKinds; }

    core::Float2 ToContent(core::Float2 point) const;

    // One queued shell event; what the dispatcher answered.
    bool Dispatch(shell::InputEvent const& event);
    // Polled devices; any may be null. The mouse reports root units already.
    void PumpDevices(shell::IMouse* mouse, shell::ITouch* touch, shell::IKeyboard* keyboard);
    void PumpFromSurface(shell::InputSurface& surface);
    void PumpTouch(shell::ITouch& touch);
    // Drops of windowId (0: any) or of no window, grouped by window and position.
    bool DispatchFileDrops(core::Array<shell::DroppedFile> const& drops, u32 windowId);

    void SyncInputKind();
    void SyncCursor();
    void SyncTextInput();
    void SyncTextInputArea();

    bool IsPointerOverGui() const;

    static u32 MapKey(shell::KeyCode key);
    static u32 MapKeyRange(shell::KeyCode key);
    static u32 MapModifiers(shell::KeyModifiers modifiers);
    static MouseButton MapButton(shell::MouseButton button);
    static shell::CursorType MapCursor(Cursor cursor);
    static InputKind MapInputKind(input::InputKind kind);
    static bool MapPadButton(shell::GamepadButton button, PadButton& out);
    bool IsTouchCopy(core::Float2 point);
    bool ForwardTouch(shell::InputEventKind kind, u64 id, core::Float2 point);

    bool DispatchStick(shell::GamepadAxis axis, float value);
    bool DispatchPadButton(shell::GamepadButton button, bool down);

private:
    struct TouchRecord
    {
        u64 id = 0;
        core::Float2 position;
    };

    bool DispatchPointer(shell::InputEvent const& event);
    bool DispatchTouch(shell::InputEvent const& event);
    void Touched(core::Float2 point);

    u32 m_heldPadButtons = 0;
    Node* m_padFocus = nullptr;
    int m_stickX = 0;
    int m_stickY = 0;
    EventDispatcher* m_dispatcher = nullptr;
    shell::IWindow* m_textInputTarget = nullptr;
    shell::IMouse* m_cursorTarget = nullptr;
    u32 m_lastCursorShape = 20;
    bool m_cursorHidden = false;
    input::InputKindTracker const* m_inputKinds = nullptr;
    u8 m_lastInputKind = 0;
    core::ContentFit m_fit;
    i32 m_lastTextArea[4] = {-1, -1, -1, -1};
    i32 m_lastCaret = -1;
    bool m_hasContentFit = false;
    core::Float2 m_windowSize;
    bool m_touchCopyPending = false;
    core::Float2 m_lastTouchPosition;
    core::Array<TouchRecord> m_touches;
};

// The GUI's clipboard over the shell's; without a shell it is always empty.
class ShellClipboard final : public IClipboard
{
public:
    explicit ShellClipboard(shell::IShell* shell) : m_shell(shell) {}
    bool HasText() const override;
    core::String GetText() const override;
    void SetText(core::StringView text) override;

private:
    shell::IShell* m_shell = nullptr;
};

} // namespace foundation::gui
