#pragma once
// Feeds one GUI root's event dispatcher from the shell, in the GUI's
// coordinates: what it is pointed at (dispatcher, content fit, window size,
// text-input window, cursor target, input-kind tracker). The pumping of
// events and devices comes with the input routing.
#include "Foundation/Core/Math/ContentFit.h"

namespace foundation::input
{
class InputKindTracker;
}

namespace foundation::shell
{
class IMouse;
class IWindow;
} // namespace foundation::shell

namespace foundation::gui
{

class EventDispatcher;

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
    void SetCursorTarget(shell::IMouse* mouse) { m_cursorTarget = mouse; }
    shell::IMouse* CursorTarget() const { return m_cursorTarget; }
    void SetInputKindTracker(input::InputKindTracker const* tracker) { m_inputKinds = tracker; }
    input::InputKindTracker const* InputKindTracker() const { return m_inputKinds; }

private:
    EventDispatcher* m_dispatcher = nullptr;
    core::ContentFit m_fit;
    bool m_hasContentFit = false;
    core::Float2 m_windowSize;
    shell::IWindow* m_textInputTarget = nullptr;
    shell::IMouse* m_cursorTarget = nullptr;
    input::InputKindTracker const* m_inputKinds = nullptr;
};

} // namespace foundation::gui
