// SDL windows and the window manager. SDL2 stands in for SDL3 here (see
// SdlShell.h): fullscreen modes go through SDL_GetClosestDisplayMode and
// SDL_SetWindowDisplayMode, content scale is the pixel/logical size ratio.
#include "Foundation/Core/Logging/Logger.h"
#include "Foundation/Shell/Sdl/SdlShell.h"

#include <cstring>

namespace foundation::shell::sdl
{

namespace
{

// Only with a positive logical size; otherwise the scale is unknown.
float ScaleOf(int pixels, int logical)
{
    // A zero or negative size on either side gives 1, so callers never divide by zero.
    if (pixels <= 0 || logical <= 0)
        return 1.0f;
    // Both sides become float first: 3840 over 2560 gives 1.5, where integer division would give
    // 1.
    return float(pixels) / float(logical);
}

// The surface borrows the caller's tightly packed pixels without copying them, so they must
// outlive it. SDL_FreeSurface releases only the surface. The const_cast holds only while callers
// use the result as a source to read from.
SDL_Surface* SurfaceOver(core::u8 const* pixels, u32 width, u32 height)
{
    // ABGR8888 is the byte order R, G, B, A on the little-endian target.
    return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<core::u8*>(pixels), int(width), int(height), 32,
                                              int(width * 4), SDL_PIXELFORMAT_ABGR8888);
}

} // namespace

// SdlWindow --------------------------------------------------------------------------------

SdlWindow::SdlWindow(SDL_Window* window, u32& textInputUsers) : m_window(window), m_textInputUsers(textInputUsers)
{
    if (m_window == nullptr)
        return;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    // A negative size would turn into a huge unsigned number, so it is clamped to 0.
    m_width = u32(width > 0 ? width : 0);
    m_height = u32(height > 0 ? height : 0);
    m_id = SDL_GetWindowID(m_window);
}

SdlWindow::~SdlWindow()
{
    // Gives back this window's share of the text input count, which other windows use too. If it
    // was the last user, SDL text input goes off before the window is destroyed.
    StopTextInput();
    if (m_window != nullptr)
        SDL_DestroyWindow(m_window);
}

// Each side falls back to the window-coordinate size when SDL gives no positive value.
SdlWindow::Extent SdlWindow::PixelSize() const
{
    int width = 0;
    int height = 0;
    if (m_window != nullptr)
        SDL_GetWindowSizeInPixels(m_window, &width, &height);
    return Extent{width > 0 ? u32(width) : m_width, height > 0 ? u32(height) : m_height};
}

u32 SdlWindow::PixelWidth() const
{
    return PixelSize().width;
}

u32 SdlWindow::PixelHeight() const
{
    return PixelSize().height;
}

core::Rectangle SdlWindow::SafeArea() const
{
    // SDL2 knows no safe area: the whole drawable is safe.
    Extent const pixels = PixelSize();
    return core::Rectangle(0.0f, 0.0f, float(pixels.width), float(pixels.height));
}

i32 SdlWindow::X() const
{
    int x = 0;
    if (m_window != nullptr)
        SDL_GetWindowPosition(m_window, &x, nullptr);
    return x;
}

i32 SdlWindow::Y() const
{
    int y = 0;
    if (m_window != nullptr)
        SDL_GetWindowPosition(m_window, nullptr, &y);
    return y;
}

void SdlWindow::SetPosition(i32 x, i32 y)
{
    if (m_window != nullptr)
        SDL_SetWindowPosition(m_window, x, y);
}

void SdlWindow::SetSize(u32 width, u32 height)
{
    if (m_window == nullptr)
        return;
    SDL_SetWindowSize(m_window, int(width), int(height));
    // The cached size follows the request at once; PixelSize falls back to it when SDL reports no
    // positive pixel size.
    m_width = width;
    m_height = height;
}

float SdlWindow::ContentScale() const
{
    if (m_window == nullptr)
        return 1.0f;
    int width = 0;
    int height = 0;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_GetWindowSize(m_window, &width, &height);
    SDL_GetWindowSizeInPixels(m_window, &pixelWidth, &pixelHeight);
    // The width alone decides the scale: 2560 pixels over a logical width of 1280 gives 2.
    return ScaleOf(pixelWidth, width);
}

NativeWindow SdlWindow::Native() const
{
    if (m_window == nullptr)
        return NativeWindow{};
    return QueryNativeWindow(m_window);
}

bool SdlWindow::IsMinimized() const
{
    return m_window != nullptr && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED) != 0;
}

void SdlWindow::StartTextInput(TextInputKind kind)
{
    if (m_window == nullptr)
        return;
    // SDL2 has no password kind: the kind is only remembered.
    m_textInputKind = kind;
    // A repeated start still updates the kind above, but must not count the same window twice,
    // since one stop takes back only one.
    if (m_textInputActive)
        return;
    // SDL text input is a single switch for all windows, so the manager's shared counter records
    // how many want it.
    ++m_textInputUsers;
    SDL_StartTextInput();
    m_textInputActive = true;
}

void SdlWindow::StopTextInput()
{
    if (!m_textInputActive)
        return;
    m_textInputActive = false;
    // With two windows active the count is 2: the first stop leaves 1 and input stays on, the
    // second reaches 0 and turns it off. The active flag checked above keeps the unsigned counter
    // from wrapping below 0.
    if (--m_textInputUsers == 0)
        SDL_StopTextInput();
}

void SdlWindow::SetTextInputArea(i32 x, i32 y, i32 width, i32 height, i32 cursor)
{
    // SDL2 takes no caret offset.
    (void)cursor;
    if (m_window == nullptr)
        return;
    SDL_Rect area{x, y, width, height};
    SDL_SetTextInputRect(&area);
}

void SdlWindow::SetIcon(Span<WindowIconImage const> images)
{
    // The order matters: images[0] may be read only once the span is known not to be empty.
    if (m_window == nullptr || images.IsEmpty() || images[0].pixels == nullptr)
        return;
    // SDL2 takes one image; the further sizes are for platforms that choose.
    SDL_Surface* surface = SurfaceOver(images[0].pixels, images[0].width, images[0].height);
    if (surface == nullptr)
        return;
    SDL_SetWindowIcon(m_window, surface);
    // SDL keeps its own copy of the icon, so neither the surface nor the caller's pixels are
    // needed after this.
    SDL_FreeSurface(surface);
}

void SdlWindow::Show()
{
    if (m_window != nullptr)
        SDL_ShowWindow(m_window);
}

void SdlWindow::SetTitle(BasicStringView<char8_t> title)
{
    if (m_window == nullptr)
        return;
    // SDL reads up to a zero byte, which a view need not end with, hence the owning copy.
    BasicString<char8_t> terminated(title);
    SDL_SetWindowTitle(m_window, reinterpret_cast<char const*>(terminated.Data()));
}

void SdlWindow::Raise()
{
    if (m_window != nullptr)
        SDL_RaiseWindow(m_window);
}

bool SdlWindow::PresentPixels(Span<core::u8 const> pixels, u32 width, u32 height)
{
    // Four bytes per pixel: a 2x2 image needs at least 16. The product is taken in 64 bits because
    // 65536 x 65536 would already wrap to 0 in 32.
    if (m_window == nullptr || u64(pixels.Size()) < u64(width) * u64(height) * 4u)
        return false;
    // SDL owns this surface and a resize invalidates it, so it is fetched anew for each call and
    // never freed here.
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (target == nullptr)
        return false;
    SDL_Surface* source = SurfaceOver(pixels.Data(), width, height);
    if (source == nullptr)
        return false;
    bool copied = false;
    // Equal sizes need only a blit, which converts the format itself. A 640x480 image for a
    // 1280x960 window takes the stretching path below.
    if (target->w == int(width) && target->h == int(height))
    {
        copied = SDL_BlitSurface(source, nullptr, target, nullptr) == 0;
    }
    else
    {
        // Linear stretching wants both surfaces in one format.
        SDL_Surface* converted = SDL_ConvertSurface(source, target->format, 0);
        if (converted != nullptr)
        {
            copied = SDL_SoftStretchLinear(converted, nullptr, target, nullptr) == 0;
            SDL_FreeSurface(converted);
        }
    }
    SDL_FreeSurface(source);
    // The window is updated only after a successful copy; a failure in either step returns false.
    return copied && SDL_UpdateWindowSurface(m_window) == 0;
}

// SdlWindowManager ---------------------------------------------------------------------------

SdlWindowManager::SdlWindowManager(IAllocator& allocator)
    : m_allocator(allocator), m_owned(allocator), m_live(allocator), m_pendingDestroy(allocator), m_events(allocator),
      m_screens(allocator), m_knownDisplays(allocator)
{
}

SdlWindowManager::~SdlWindowManager()
{
    // Window destructors may write to m_textInputUsers through their reference, so they run here
    // while all the manager's members still exist.
    DestroyAllNow();
}

core::Result<IWindow*, core::ErrorCode> SdlWindowManager::CreateWindow(WindowSettings const& settings)
{
    BasicString<char8_t> title(settings.title, m_allocator);
    Uint32 flags = 0;
    if (settings.resizable)
        flags |= SDL_WINDOW_RESIZABLE;
    if (settings.borderless)
        flags |= SDL_WINDOW_BORDERLESS;
    if (settings.hidden)
        flags |= SDL_WINDOW_HIDDEN;
    char const* driver = SDL_GetCurrentVideoDriver();
    // The Vulkan flag has to be given at creation. The dummy driver has no Vulkan support, and
    // asking for it there would make SDL_CreateWindow fail.
    if (!settings.noVulkanSurface && driver != nullptr && std::strcmp(driver, "dummy") != 0)
        flags |= SDL_WINDOW_VULKAN;

    SDL_Window* window = SDL_CreateWindow(reinterpret_cast<char const*>(title.Data()), SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, int(settings.width), int(settings.height), flags);
    if (window == nullptr)
        return core::ErrorCode::Unknown;
    if (settings.hasPosition)
        SDL_SetWindowPosition(window, settings.x, settings.y);

    if (settings.mode != 0)
    {
        // Mode 0 stays windowed, 1 tries a real display mode, and any other value takes desktop
        // fullscreen. Desktop is also the fallback for 1: SDL looks for a mode at least as large
        // as the request and returns null if there is none.
        Uint32 fullscreen = SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (settings.mode == 1)
        {
            SDL_DisplayMode wanted{};
            wanted.w = int(settings.width);
            wanted.h = int(settings.height);
            SDL_DisplayMode closest{};
            // Display 0 is SDL2's primary display.
            if (SDL_GetClosestDisplayMode(0, &wanted, &closest) != nullptr &&
                SDL_SetWindowDisplayMode(window, &closest) == 0)
            {
                fullscreen = SDL_WINDOW_FULLSCREEN;
            }
            else
            {
                core::Logf(core::LogLevel::Warning, u8"Shell", u8"no fullscreen mode near {}x{}; the desktop's is used",
                           settings.width, settings.height);
            }
        }
        // A refusal is only logged, and creation still succeeds with a usable window.
        if (SDL_SetWindowFullscreen(window, fullscreen) != 0)
            core::Logf(core::LogLevel::Warning, u8"Shell", u8"fullscreen refused; the window stays windowed");
    }

    // From here the wrapper owns the SDL window and its destructor destroys it. It is built after
    // the fullscreen change so that its constructor reads the size SDL reports then.
    UniquePtr<SdlWindow> owned = core::MakeUnique<SdlWindow>(m_allocator, window, m_textInputUsers);
    // The raw pointer is taken before the move below empties the owner.
    SdlWindow* created = owned.Get();
    m_owned.PushBack(static_cast<UniquePtr<SdlWindow>&&>(owned));
    m_live.PushBack(created);
    // The first window created becomes the main one. Id 0 means none, as in GetWindow.
    if (m_mainWindowId == 0)
        m_mainWindowId = created->Id();
    return static_cast<IWindow*>(created);
}

void SdlWindowManager::DestroyWindow(IWindow* window)
{
    // Null or a pointer not in m_live is ignored before anything is read through it.
    if (!Owns(window))
        return;
    window->Close();
    // The object stays alive until FlushDestroyed, so pointers held by callers remain valid up to
    // then. Storing the id makes a repeated request harmless: the second entry simply finds
    // nothing.
    m_pendingDestroy.PushBack(window->Id());
}

IWindow* SdlWindowManager::GetWindow(u32 id) const
{
    if (id == 0)
        return nullptr;
    for (IWindow* window : m_live)
    {
        if (window->Id() == id)
            return window;
    }
    return nullptr;
}

WindowCapabilities SdlWindowManager::Capabilities() const
{
    return CapabilitiesFor(SDL_GetCurrentVideoDriver());
}

WindowCapabilities SdlWindowManager::CapabilitiesFor(char const* driver)
{
    WindowCapabilities capabilities;
    if (driver == nullptr)
        return capabilities;
    bool const android = std::strcmp(driver, "android") == 0;
    capabilities.multipleWindows = !android;
    // Wayland does not let a client choose its global position. So "wayland" gives several windows
    // without positions, "android" gives neither, and "x11" gives both.
    capabilities.windowPositions = !android && std::strcmp(driver, "wayland") != 0;
    return capabilities;
}

void SdlWindowManager::FlushDestroyed()
{
    for (u32 id : m_pendingDestroy)
    {
        // The m_live entry must go first: it is a raw pointer to the object that m_owned frees
        // below, and this search calls Id() through it.
        for (usize i = 0; i < m_live.Size(); ++i)
        {
            if (m_live[i]->Id() == id)
            {
                m_live.RemoveAt(i);
                break;
            }
        }
        for (usize i = 0; i < m_owned.Size(); ++i)
        {
            if (m_owned[i]->Id() == id)
            {
                m_owned.RemoveAt(i);
                break;
            }
        }
    }
    m_pendingDestroy.Clear();
}

SdlWindow* SdlWindowManager::Find(u32 id) const
{
    for (UniquePtr<SdlWindow> const& window : m_owned)
    {
        if (window->Id() == id)
            return window.Get();
    }
    return nullptr;
}

bool SdlWindowManager::Owns(IWindow* window) const
{
    // Pointers are only compared, never followed.
    if (window == nullptr)
        return false;
    for (IWindow* live : m_live)
    {
        if (live == window)
            return true;
    }
    return false;
}

void SdlWindowManager::DestroyAllNow()
{
    // The raw pointers go before their owners. Calling this again on empty lists does nothing,
    // which the destructor relies on after an earlier explicit call.
    m_live.Clear();
    m_owned.Clear();
    m_pendingDestroy.Clear();
}

// Gives a display the same id on each read, keyed by its name and its rank among screens of that
// name. Entries are not removed here, so a display that vanishes and returns under the same key
// gets its old id back.
u32 SdlWindowManager::StableDisplayId(BasicStringView<char8_t> name, u32 rank)
{
    for (KnownDisplay const& known : m_knownDisplays)
    {
        if (known.rank == rank && known.name == name)
            return known.id;
    }
    KnownDisplay& added = m_knownDisplays.EmplaceBack();
    added.name = BasicString<char8_t>(name, m_allocator);
    added.rank = rank;
    added.id = m_nextDisplayId++;
    return added.id;
}

void SdlWindowManager::ReadScreens()
{
    m_screens.Clear();
    // An error gives a negative count, so the loop does not run and the list stays empty.
    int const count = SDL_GetNumVideoDisplays();
    for (int index = 0; index < count; ++index)
    {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(index, &bounds) != 0)
            continue;
        Screen& screen = m_screens.EmplaceBack();
        screen.bounds = ScreenBounds{bounds.x, bounds.y, bounds.w, bounds.h};
        // The full bounds stand in unless SDL can report the usable area.
        screen.usableBounds = screen.bounds;
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(index, &usable) == 0)
            screen.usableBounds = ScreenBounds{usable.x, usable.y, usable.w, usable.h};
        screen.name = BasicString<char8_t>(m_allocator);
        if (char const* name = SDL_GetDisplayName(index))
            screen.name.Append(reinterpret_cast<char8_t const*>(name), std::strlen(name));
        u32 rank = 0;
        // Counts earlier screens with the same name, leaving out the one just added. Two screens
        // both called "Panel" get ranks 0 and 1, and so different ids.
        for (usize i = 0; i + 1 < m_screens.Size(); ++i)
        {
            if (m_screens[i].name == screen.name)
                ++rank;
        }
        screen.id = StableDisplayId(screen.name, rank);
        SDL_DisplayMode mode{};
        // A desktop mode 3840 wide over bounds 1920 wide gives 2; a failed query gives 1.
        screen.contentScale = SDL_GetDesktopDisplayMode(index, &mode) == 0 ? ScaleOf(mode.w, bounds.w) : 1.0f;
        screen.primary = index == 0;
    }
}

} // namespace foundation::shell::sdl
