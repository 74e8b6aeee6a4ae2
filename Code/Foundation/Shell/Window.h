#pragma once
// An OS window and the values that describe windows and screens.
#include "Foundation/Core/Containers/Span.h"
#include "Foundation/Core/Math/Rectangle.h"
#include "Foundation/Core/Text/String.h"
#include "Foundation/Shell/KeyCode.h"

namespace foundation::shell
{

using core::i32;
using core::u64;

enum class WindowEventKind : u8
{
    // width, height: the new size in window coordinates.
    Resized = 0,
    // x, y: the new position.
    Moved = 1,
    FocusGained = 2,
    FocusLost = 3,
    CloseRequested = 4,
    Exposed = 5,
};

// Fields the kind does not use are zero.
struct WindowEvent
{
    WindowEventKind kind = WindowEventKind::Resized;
    u32 window = 0;
    i32 width = 0;
    i32 height = 0;
    i32 x = 0;
    i32 y = 0;
};

struct WindowSettings
{
    core::BasicStringView<char8_t> title;
    // Window coordinates.
    u32 width = 0;
    u32 height = 0;
    // Otherwise the platform places the window.
    bool hasPosition = false;
    i32 x = 0;
    i32 y = 0;
    bool resizable = false;
    bool borderless = false;
    // 0 windowed, 1 exclusive fullscreen at the display mode closest to
    // width x height, any other value fullscreen at the desktop's mode.
    u8 mode = 0;
    // Shown later with IWindow::Show.
    bool hidden = false;
    bool noVulkanSurface = false;
    // The application draws the input method's composition itself; read only
    // from the settings the shell is created with.
    bool imeCompositionUI = false;
};

struct ScreenBounds
{
    i32 x = 0;
    i32 y = 0;
    i32 width = 0;
    i32 height = 0;
};

// One display, as last read.
struct Screen
{
    u32 id = 0;
    // Empty when the platform gives none.
    core::BasicString<char8_t> name;
    // Desktop coordinates.
    ScreenBounds bounds;
    // Without task bars; equal to bounds when the platform cannot tell.
    ScreenBounds usableBounds;
    // 1.0 when the platform reports 0 or less.
    float contentScale = 1.0f;
    bool primary = false;
};

struct WindowCapabilities
{
    // The platform can open further OS windows.
    bool multipleWindows = true;
    // Windows can be placed at screen positions.
    bool windowPositions = true;
};

enum class NativeWindowKind : u8
{
    None = 0,
    Win32 = 1,
    X11 = 2,
    Wayland = 3,
    Cocoa = 4,
};

// What a GPU back end needs to make a surface; all zero when unknown.
struct NativeWindow
{
    NativeWindowKind kind = NativeWindowKind::None;
    // The X11 Display or the Wayland wl_display.
    void* display = nullptr;
    // The X11 window number or the Wayland wl_surface pointer.
    u64 window = 0;
};

// RGBA, 8 bits a channel, rows of width x 4 bytes without padding.
struct WindowIconImage
{
    core::u8 const* pixels = nullptr;
    u32 width = 0;
    u32 height = 0;
};

class IWindow
{
public:
    virtual ~IWindow() = default;

    // Never 0 for a live window.
    virtual u32 Id() const = 0;
    // Window coordinates.
    virtual u32 Width() const = 0;
    virtual u32 Height() const = 0;
    // The drawable in pixels; the window-coordinate size when the platform gives 0.
    virtual u32 PixelWidth() const = 0;
    virtual u32 PixelHeight() const = 0;
    // In pixels: the part not covered by notches or system bars.
    virtual core::Rectangle SafeArea() const
    {
        return core::Rectangle(0.0f, 0.0f, float(PixelWidth()), float(PixelHeight()));
    }
    // Position on the desktop.
    virtual i32 X() const = 0;
    virtual i32 Y() const = 0;
    virtual void SetPosition(i32 x, i32 y) = 0;
    virtual void SetSize(u32 width, u32 height) = 0;
    // 1.0 when unknown or not positive.
    virtual float ContentScale() const = 0;
    virtual NativeWindow Native() const = 0;
    // False once Close was called.
    virtual bool IsOpen() const = 0;
    virtual bool IsMinimized() const = 0;
    // Marks the window closed; it stays alive until the window manager destroys it.
    virtual void Close() = 0;
    virtual void StartTextInput(TextInputKind kind) = 0;
    virtual void StopTextInput() = 0;
    virtual bool IsTextInputActive() const = 0;
    // The kind last started.
    virtual TextInputKind GetTextInputKind() const = 0;
    // Where the edited text is, so candidate windows can sit beside it;
    // `cursor` is the caret's offset from x.
    virtual void SetTextInputArea(i32 x, i32 y, i32 width, i32 height, i32 cursor)
    {
        (void)x, (void)y, (void)width, (void)height, (void)cursor;
    }
    // One icon at several sizes, the first being the main image.
    virtual void SetIcon(core::Span<WindowIconImage const> images) { (void)images; }
    virtual void Show() {}
    virtual void SetTitle(core::BasicStringView<char8_t> title) = 0;
    // Brings the window to the front and asks for focus.
    virtual void Raise() = 0;
    // Shows an RGBA image (rows of width x 4 bytes) without a GPU, scaled to
    // the window when the sizes differ; true when it was shown.
    virtual bool PresentPixels(core::Span<core::u8 const> pixels, u32 width, u32 height)
    {
        (void)pixels, (void)width, (void)height;
        return false;
    }
};

} // namespace foundation::shell
