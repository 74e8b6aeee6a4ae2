#pragma once
// Creates, lists and destroys the OS windows; reads the screens.
#include "Foundation/Core/Result.h"
#include "Foundation/Shell/Window.h"

namespace foundation::shell
{

class IWindowManager
{
public:
    virtual ~IWindowManager() = default;

    virtual core::Result<IWindow*, core::ErrorCode> CreateWindow(WindowSettings const& settings) = 0;
    // Closes the window now and destroys it at the next FlushDestroyed; a
    // window this manager does not list is ignored.
    virtual void DestroyWindow(IWindow* window) = 0;
    // Live windows in creation order.
    virtual core::Span<IWindow* const> Windows() const = 0;
    // The first window created; null once it is gone.
    virtual IWindow* MainWindow() const = 0;
    virtual IWindow* GetWindow(u32 id) const = 0;
    // The window events of the current frame.
    virtual core::Span<WindowEvent const> Events() const = 0;
    virtual core::Span<Screen const> Screens() const = 0;
    virtual WindowCapabilities Capabilities() const = 0;
    // Destroys the windows given to DestroyWindow since the last flush.
    virtual void FlushDestroyed() = 0;
};

} // namespace foundation::shell
