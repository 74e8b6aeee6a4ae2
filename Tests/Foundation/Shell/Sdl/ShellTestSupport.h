#pragma once
// A real SDL shell under the test's display (Xvfb in CI), and helpers that
// queue SDL events the way the platform would.
#include "Foundation/Shell/Sdl/SdlShell.h"
#include "Support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace foundation::shell::testing
{

using core::Span;
using core::usize;

inline bool DisplayConfigured()
{
    char const* x11 = std::getenv("DISPLAY");
    char const* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

using ::foundation::testing::ScopedEnvironment;

inline SDL_Window* SdlHandle(IWindow* window)
{
    return static_cast<sdl::SdlWindow*>(window)->Handle();
}

inline WindowSettings TestWindowSettings()
{
    WindowSettings settings;
    settings.title = u8"Shell test";
    settings.width = 640;
    settings.height = 360;
    settings.resizable = true;
    return settings;
}

// The X server resets when its last client leaves (between two shells of a
// test run) and refuses connections for a moment while it does, so a shell
// that finds no display on a configured one is tried again a few times.
inline core::UniquePtr<IShell> CreateTestShell(WindowSettings const& settings)
{
    auto shell = CreateShell(core::DefaultAllocator(), settings);
    for (int attempt = 0; attempt < 40 && shell->MainWindow() == nullptr && DisplayConfigured(); ++attempt)
    {
        shell.Reset();
        SDL_Delay(50);
        shell = CreateShell(core::DefaultAllocator(), settings);
    }
    return shell;
}

// Skips only when no display is configured at all; a configured display
// that refuses the shell is a failure.
#define QUORAVEL_REQUIRE_MAIN_WINDOW(owner)                                                                      \
    if ((owner)->MainWindow() == nullptr)                                                                        \
    {                                                                                                            \
        if (!::foundation::shell::testing::DisplayConfigured())                                                  \
            GTEST_SKIP() << "no display to open a window on (set DISPLAY or run under xvfb-run)";                \
        FAIL() << "the shell did not open its main window on the configured display: " << SDL_GetError();      \
    }

// Waits until the X server has handled every request made so far (through
// the libX11 that SDL loaded, so the tests need no X11 link of their own):
// the events those requests cause are then queued.
inline void SyncWithDisplay(IWindow* window)
{
    NativeWindow const native = window->Native();
    if (native.kind != NativeWindowKind::X11 || native.display == nullptr)
        return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    using Sync = int (*)(void*, int);
    if (auto sync = reinterpret_cast<Sync>(dlsym(xlib, "XSync")))
        sync(native.display, 0);
    dlclose(xlib);
}

// The window's start-up events (mapping, exposure, focus and the pointer
// entering) reach the pump whenever the server gets to them, which on a busy
// machine is after the first pump: pump until the server has been quiet for a
// while, so that no start-up event lands in a test's frame.
inline void SettleStartupEvents(IShell& shell)
{
    int quietPumps = 0;
    for (int pump = 0; pump < 200 && quietPumps < 5; ++pump)
    {
        SyncWithDisplay(shell.MainWindow());
        shell.ProcessEvents();
        bool const quiet = shell.Input()->Events().Size() == 0 && shell.WindowManager()->Events().Size() == 0;
        quietPumps = quiet ? quietPumps + 1 : 0;
        SDL_Delay(quiet ? 20 : 5);
    }
}

class ShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_shell = CreateTestShell(TestWindowSettings());
        QUORAVEL_REQUIRE_MAIN_WINDOW(m_shell);
        // Start-up events (exposure, focus, added pads) belong to no test.
        SettleStartupEvents(*m_shell);
    }

    sdl::SdlShell& Sdl() { return *static_cast<sdl::SdlShell*>(m_shell.Get()); }
    u32 MainId() { return m_shell->MainWindow()->Id(); }

    // Pumps one frame and keeps only the input events of these kinds.
    core::Array<InputEvent> PumpAndKeep(std::initializer_list<InputEventKind> kinds)
    {
        m_shell->ProcessEvents();
        core::Array<InputEvent> kept;
        for (InputEvent const& event : m_shell->Input()->Events())
        {
            for (InputEventKind kind : kinds)
            {
                if (event.kind == kind)
                    kept.PushBack(event);
            }
        }
        return kept;
    }

    core::Array<WindowEvent> WindowEventsOf(u32 window)
    {
        core::Array<WindowEvent> kept;
        for (WindowEvent const& event : m_shell->WindowManager()->Events())
        {
            if (event.window == window)
                kept.PushBack(event);
        }
        return kept;
    }

    core::UniquePtr<IShell> m_shell;
};

inline void PushKey(u32 window, SDL_Scancode scancode, bool down, Uint16 modifiers = 0, bool repeat = false)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.scancode = scancode;
    event.key.keysym.mod = modifiers;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

inline void PushWindowEvent(u32 window, Uint8 kind, Sint32 data1 = 0, Sint32 data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

inline void PushType(Uint32 type)
{
    SDL_Event event{};
    event.type = type;
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

inline void PushText(u32 window, char const* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = window;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1);
}

} // namespace foundation::shell::testing
