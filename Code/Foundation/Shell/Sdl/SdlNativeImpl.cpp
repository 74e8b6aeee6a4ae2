// Native window handles for GPU surfaces. SDL2 stands in for SDL3 here: the
// handles come from SDL_GetWindowWMInfo instead of window properties. Kept in
// a file of its own because SDL_syswm.h brings in the X11 headers.
#include "Foundation/Shell/Sdl/SdlShell.h"

#include <SDL_syswm.h>

#include <cstdint>

namespace foundation::shell::sdl
{

NativeWindow QueryNativeWindow(SDL_Window* window)
{
    NativeWindow native;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE)
        return native;
    switch (info.subsystem)
    {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
        native.kind = NativeWindowKind::X11;
        native.display = info.info.x11.display;
        native.window = u64(info.info.x11.window);
        break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
        native.kind = NativeWindowKind::Wayland;
        native.display = info.info.wl.display;
        native.window = u64(reinterpret_cast<std::uintptr_t>(info.info.wl.surface));
        break;
#endif
    default: break;
    }
    return native;
}

} // namespace foundation::shell::sdl
