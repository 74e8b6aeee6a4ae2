// The SDL shell as a whole: start-up, shut-down, the background watch and the
// clipboard. SDL2 stands in for SDL3 here (see SdlShell.h).
#include "Foundation/Shell/Sdl/SdlShell.h"

#include "Foundation/Core/System/System.h"

#include <cstring>

namespace foundation::shell
{

core::UniquePtr<IShell> CreateShell(core::IAllocator& allocator, WindowSettings const& settings)
{
    return core::UniquePtr<IShell>(allocator.New<sdl::SdlShell>(allocator, settings), &allocator);
}

} // namespace foundation::shell

namespace foundation::shell::sdl
{

namespace
{

char const* WindowSystemName(NativeWindowKind kind)
{
    switch (kind)
    {
    case NativeWindowKind::Win32: return "Win32";
    case NativeWindowKind::X11: return "X11";
    case NativeWindowKind::Wayland: return "Wayland";
    case NativeWindowKind::Cocoa: return "Cocoa";
    default: return "Unknown";
    }
}

void ConsoleText(char const* text)
{
    core::sys::ConsoleWrite(text, std::strlen(text));
}

// True when the comma-separated driver list of SDL_VIDEODRIVER names `driver`.
bool DriverRequested(char const* driver)
{
    char const* list = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (list == nullptr)
        return false;
    usize const length = std::strlen(driver);
    for (char const* item = list; *item != '\0';)
    {
        char const* end = std::strchr(item, ',');
        usize const itemLength = end != nullptr ? usize(end - item) : std::strlen(item);
        if (itemLength == length && SDL_strncasecmp(item, driver, length) == 0)
            return true;
        if (end == nullptr)
            break;
        item = end + 1;
    }
    return false;
}

} // namespace

SdlShell::SdlShell(IAllocator& allocator, WindowSettings const& settings)
    : m_allocator(allocator), m_windows(allocator), m_input(allocator), m_dialogs(allocator),
      m_droppedFiles(allocator), m_pendingText(allocator)
{
    SDL_SetMainReady();
    // Button numbers must follow position (south, east, west, north), not
    // the printed labels, so that stored bindings mean the same on every pad.
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    // PresentPixels draws without a GPU: SDL2 would otherwise back the window
    // surface with an OpenGL renderer on X11, a GL context on a window that a
    // Vulkan swap chain may take later.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Compositions longer than SDL2's 32-byte events arrive whole (SDL_TEXTEDITING_EXT).
    SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
    if (settings.imeCompositionUI)
    {
        // The application draws the composition; the input method keeps its candidate list.
        SDL_SetHint(SDL_HINT_IME_INTERNAL_EDITING, "0");
        SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0)
    {
        // The hints set above live until SDL_Quit, which a failed start needs too.
        SDL_Quit();
        m_running = false;
        return;
    }
    // SDL2 falls back to its offscreen driver when no display answers, which
    // would open an invisible window; it counts as a display only when asked for.
    char const* started = SDL_GetCurrentVideoDriver();
    if (started != nullptr && std::strcmp(started, "offscreen") == 0 && !DriverRequested("offscreen"))
    {
        SDL_Quit();
        m_running = false;
        return;
    }
    m_sdlInitialized = true;
    // SDL2 starts with text input on; windows turn it on when they want it.
    SDL_StopTextInput();
    SDL_AddEventWatch(&SdlShell::OnWatchedEvent, this);
    m_windows.ReadScreens();

    auto created = m_windows.CreateWindow(settings);
    if (!created)
    {
        m_running = false;
        return;
    }
    auto* mainWindow = static_cast<SdlWindow*>(created.Value());
    m_input.SetWindow(mainWindow->Handle());

    char const* driver = SDL_GetCurrentVideoDriver();
    ConsoleText("[Shell] SDL video driver: ");
    ConsoleText(driver != nullptr ? driver : "unknown");
    ConsoleText(" | main window WSI: ");
    ConsoleText(WindowSystemName(mainWindow->Native().kind));
    ConsoleText("\n");
}

SdlShell::~SdlShell()
{
    // Every SDL object goes before SDL itself.
    m_input.ReleaseDevices();
    m_windows.DestroyAllNow();
    if (m_sdlInitialized)
    {
        SDL_DelEventWatch(&SdlShell::OnWatchedEvent, this);
        SDL_Quit();
    }
}

bool SdlShell::IsRunning() const
{
    IWindow* mainWindow = m_windows.MainWindow();
    return m_running && mainWindow != nullptr && mainWindow->IsOpen();
}

int SDLCALL SdlShell::OnWatchedEvent(void* shell, SDL_Event* event)
{
    auto& self = *static_cast<SdlShell*>(shell);
    if (event->type == SDL_APP_WILLENTERBACKGROUND && !self.m_inBackground)
    {
        self.m_inBackground = true;
        if (self.onEnterBackground)
            self.onEnterBackground();
    }
    else if (event->type == SDL_APP_DIDENTERFOREGROUND && self.m_inBackground)
    {
        self.m_inBackground = false;
        if (self.onEnterForeground)
            self.onEnterForeground();
    }
    return 1;
}

void SdlShell::DrainDroppedFiles(Array<DroppedFile>& out)
{
    for (DroppedFile& file : m_droppedFiles)
        out.PushBack(static_cast<DroppedFile&&>(file));
    m_droppedFiles.Clear();
}

void SdlShell::SetClipboardText(BasicStringView<char8_t> text)
{
    BasicString<char8_t> terminated(text, m_allocator);
    SDL_SetClipboardText(reinterpret_cast<char const*>(terminated.Data()));
}

BasicString<char8_t> SdlShell::GetClipboardText() const
{
    BasicString<char8_t> result(m_allocator);
    char* text = SDL_GetClipboardText();
    if (text != nullptr)
    {
        result.Append(reinterpret_cast<char8_t const*>(text), std::strlen(text));
        SDL_free(text);
    }
    return result;
}

bool SdlShell::HasClipboardText() const
{
    return SDL_HasClipboardText() == SDL_TRUE;
}

} // namespace foundation::shell::sdl
