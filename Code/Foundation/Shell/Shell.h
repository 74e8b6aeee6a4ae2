#pragma once
// The engine's view of the operating system: windows, the event pump, input
// devices, dialogs, the clipboard, dropped files and the background state.
#include "Foundation/Core/Containers/Array.h"
#include "Foundation/Core/Function.h"
#include "Foundation/Core/Memory/Allocator.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Shell/Dialogs.h"
#include "Foundation/Shell/Input.h"
#include "Foundation/Shell/WindowManager.h"

namespace foundation::shell
{

struct DroppedFile
{
    u32 window = 0;
    // The drop position in window coordinates as the platform gives it.
    float x = 0.0f;
    float y = 0.0f;
    core::BasicString<char8_t> path;
};

class IShell
{
public:
    virtual ~IShell() = default;

    // Asked when the platform asks the application to quit and when the main
    // window's close button is used; false vetoes it.
    core::Function<bool()> onQuitRequested;
    // Called once when the application is about to go into the background.
    core::Function<void()> onEnterBackground;
    // Called once when it has come back.
    core::Function<void()> onEnterForeground;

    virtual IWindowManager* WindowManager() = 0;
    // Null when it was not created or has been destroyed.
    virtual IWindow* MainWindow() = 0;
    virtual IInputManager* Input() = 0;
    virtual IDialogService* Dialogs() = 0;
    // Starts a new input frame and pumps the platform's events into it.
    virtual void ProcessEvents() = 0;
    // False once exit was requested or the main window is closed or missing.
    virtual bool IsRunning() const = 0;
    virtual void RequestExit() = 0;
    virtual bool InBackground() const { return false; }
    // Lets the platform perform its own "back" action.
    virtual void PassBackToPlatform() {}
    // Appends every file dropped since the last call, in arrival order, and forgets them.
    virtual void DrainDroppedFiles(core::Array<DroppedFile>& out) { (void)out; }
    virtual void SetClipboardText(core::BasicStringView<char8_t> text) = 0;
    // Empty when there is none.
    virtual core::BasicString<char8_t> GetClipboardText() const = 0;
    virtual bool HasClipboardText() const = 0;
};

// The SDL shell with its main window. A shell whose MainWindow() is null
// failed to start (no platform video or no main window).
core::UniquePtr<IShell> CreateShell(core::IAllocator& allocator, WindowSettings const& settings);

} // namespace foundation::shell
