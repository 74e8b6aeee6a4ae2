#pragma once
// The SDL shell. Internal to foundation_shell: nothing outside the library
// includes this header (the shell's own tests aside).
//
// SDL2 stands in for SDL3 here: Debian 12 packages SDL 2.26 only. The shell
// interfaces carry no SDL type, so only this code knows. Where SDL2 differs:
// displays are indices (the shell keeps stable ids of its own), content scale
// is the pixel/logical size ratio, window events are SDL_WINDOWEVENT
// subtypes, native handles come from SDL_GetWindowWMInfo, text events are 32
// bytes (a long commit arrives in pieces that the pump joins), text input is
// one switch for the process (on while any window wants it; no password
// kind, no caret offset), gamepads use the GameController
// API, there are no native file dialogs, no pinch events, no finger-cancel,
// no safe area, no drop position and no directional resize cursors.
#include "Foundation/Shell/Shell.h"

#include <SDL.h>

namespace foundation::shell::sdl
{

using core::Array;
using core::BasicString;
using core::BasicStringView;
using core::i64;
using core::IAllocator;
using core::Span;
using core::UniquePtr;
using core::usize;

// Translation rules of the event pump ---------------------------------------------------

// Unmapped scancodes give Unknown.
KeyCode MapScancode(i32 scancode);
// SDL's modifier state to KeyModifiers: shift bits stay, bits 6..13 move down
// by 4, scroll lock (bit 15) becomes bit 10, every other bit is dropped.
KeyModifiers MapModifiers(u32 sdlModifiers);
// SDL button numbers 0..20 (SDL_GameControllerButton); false above that.
bool MapGamepadButton(i32 sdlButton, GamepadButton& out);
// SDL's button 1..5 give Left..X2; any other button gives 5.
MouseButton MapMouseButton(u8 sdlButton);
// Copies at most 63 bytes, cut at the start of a character; always NUL-terminated.
void CopyEventText(char8_t (&out)[kInputEventTextCapacity], char const* text);
// Track-pad fingers (indirect devices, absolute or relative) are not touches.
bool IsIndirectTouchDevice(SDL_TouchDeviceType type);
// SDL's system cursor for a CursorType below 20.
SDL_SystemCursor SystemCursorFor(CursorType type);

// Devices ------------------------------------------------------------------------------

// Repeating a state makes no new edge.
struct ButtonLatch
{
    bool down = false;
    bool pressed = false;
    bool released = false;

    void Set(bool isDown)
    {
        if (isDown && !down)
            pressed = true;
        else if (!isDown && down)
            released = true;
        down = isDown;
    }
    void BeginFrame()
    {
        pressed = false;
        released = false;
    }
};

class SdlKeyboard final : public IKeyboard
{
public:
    bool IsKeyDown(KeyCode key) const override { return m_keys[Index(key)].down; }
    bool IsKeyPressed(KeyCode key) const override { return m_keys[Index(key)].pressed; }
    bool IsKeyReleased(KeyCode key) const override { return m_keys[Index(key)].released; }
    KeyModifiers Modifiers() const override { return m_modifiers; }

    void SetKey(KeyCode key, bool down) { m_keys[Index(key)].Set(down); }
    void SetModifiers(KeyModifiers modifiers) { m_modifiers = modifiers; }
    void BeginFrame();
    static usize Index(KeyCode key) { return u32(key) < kKeyCodeCount ? usize(key) : 0; }

private:
    ButtonLatch m_keys[kKeyCodeCount];
    KeyModifiers m_modifiers = KeyModifiers::None;
};

class SdlMouse final : public IMouse
{
public:
    SdlMouse() = default;
    SdlMouse(SdlMouse const&) = delete;
    SdlMouse& operator=(SdlMouse const&) = delete;
    ~SdlMouse() override { ReleaseCursors(); }

    float X() const override { return m_x; }
    float Y() const override { return m_y; }
    float GlobalX() const override;
    float GlobalY() const override;
    float DeltaX() const override { return m_deltaX; }
    float DeltaY() const override { return m_deltaY; }
    float ScrollX() const override { return m_scrollX; }
    float ScrollY() const override { return m_scrollY; }
    bool IsButtonDown(MouseButton button) const override { return m_buttons[Index(button)].down; }
    bool IsButtonPressed(MouseButton button) const override { return m_buttons[Index(button)].pressed; }
    bool IsButtonReleased(MouseButton button) const override { return m_buttons[Index(button)].released; }
    bool RelativeMode() const override { return m_relativeMode; }
    void SetRelativeMode(bool on) override;
    bool CursorVisible() const override { return m_cursorVisible; }
    void SetCursorVisible(bool visible) override;
    void SetCursor(CursorType type) override;
    void SetGlobalCapture(bool on) override;

    void OnMotion(float x, float y, float dx, float dy);
    void OnButton(u32 index, bool down);
    void OnWheel(float x, float y);
    void BeginFrame();
    void SetWindow(SDL_Window* window) { m_window = window; }
    void ReleaseCursors();
    CursorType Cursor() const { return m_cursor; }
    SDL_Cursor* CachedCursor(CursorType type) const { return m_cursors[u32(type)]; }
    static usize Index(MouseButton button) { return u32(button) < kMouseButtonCount ? usize(button) : 0; }

private:
    SDL_Window* m_window = nullptr;
    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_deltaX = 0.0f;
    float m_deltaY = 0.0f;
    float m_scrollX = 0.0f;
    float m_scrollY = 0.0f;
    ButtonLatch m_buttons[kMouseButtonCount];
    bool m_relativeMode = false;
    u32 m_relativeWindowId = 0;
    float m_savedX = 0.0f;
    float m_savedY = 0.0f;
    bool m_cursorVisible = true;
    bool m_globalCapture = false;
    CursorType m_cursor = CursorType::Arrow;
    SDL_Cursor* m_cursors[kCursorTypeCount] = {};
};

class SdlTouch final : public ITouch
{
public:
    explicit SdlTouch(IAllocator& allocator) : m_points(allocator) {}

    i32 TouchCount() const override { return i32(m_points.Size()); }
    bool GetTouchPoint(i32 index, TouchPoint& out) const override;
    bool HasTouch() const override { return m_points.Size() > 0; }

    void AddOrUpdate(TouchPoint const& point);
    void Remove(u64 id);

private:
    Array<TouchPoint> m_points;
};

class SdlGamepad final : public IGamepad
{
public:
    SdlGamepad(SDL_GameController* handle, u32 id, i32 index, BasicStringView<char8_t> name, IAllocator& allocator);
    SdlGamepad(SdlGamepad const&) = delete;
    SdlGamepad& operator=(SdlGamepad const&) = delete;
    ~SdlGamepad() override;

    i32 Index() const override { return m_index; }
    BasicStringView<char8_t> Name() const override { return BasicStringView<char8_t>(m_name.Data(), m_name.Size()); }
    bool Connected() const override { return m_handle != nullptr; }
    bool IsButtonDown(GamepadButton button) const override { return m_buttons[ButtonIndex(button)].down; }
    bool IsButtonPressed(GamepadButton button) const override { return m_buttons[ButtonIndex(button)].pressed; }
    bool IsButtonReleased(GamepadButton button) const override { return m_buttons[ButtonIndex(button)].released; }
    float Axis(GamepadAxis axis) const override;
    void SetRumble(float low, float high, u32 milliseconds) override;

    u32 Id() const { return m_id; }
    SDL_GameController* Handle() const { return m_handle; }
    void SetIndex(i32 index) { m_index = index; }
    void SetButton(GamepadButton button, bool down) { m_buttons[ButtonIndex(button)].Set(down); }
    void BeginFrame();
    // Forgets the handle without closing it.
    void Disconnect() { m_handle = nullptr; }
    static usize ButtonIndex(GamepadButton button)
    {
        return u32(button) < kGamepadButtonCount ? usize(button) : 0;
    }

private:
    SDL_GameController* m_handle;
    u32 m_id;
    i32 m_index;
    BasicString<char8_t> m_name;
    ButtonLatch m_buttons[kGamepadButtonCount];
};

class SdlInputManager final : public IInputManager
{
public:
    explicit SdlInputManager(IAllocator& allocator);

    IKeyboard* Keyboard() override { return &m_keyboard; }
    IMouse* Mouse() override { return &m_mouse; }
    ITouch* Touch() override { return &m_touch; }
    i32 GamepadCount() const override { return i32(m_gamepads.Size()); }
    IGamepad* GetGamepad(i32 index) override;
    Span<InputEvent const> Events() const override { return Span<InputEvent const>(m_events.Data(), m_events.Size()); }
    u32 HoverWindow() const override { return m_hoverWindow; }
    u32 FocusedWindow() const override { return m_focusedWindow; }
    void Update() override;

    SdlKeyboard& KeyboardDevice() { return m_keyboard; }
    SdlMouse& MouseDevice() { return m_mouse; }
    SdlTouch& TouchDevice() { return m_touch; }
    // Returns the stored event.
    InputEvent& EmitEvent(InputEvent const& event) { return m_events.PushBack(event); }
    InputEvent& EventAt(usize index) { return m_events[index]; }
    void SetHoverWindow(u32 id) { m_hoverWindow = id; }
    void SetFocusWindow(u32 id) { m_focusedWindow = id; }
    void SetWindow(SDL_Window* window) { m_mouse.SetWindow(window); }
    // SDL2 names a new pad by its device index; the list holds instance ids.
    void AddGamepadAtDeviceIndex(i32 deviceIndex);
    SdlGamepad* FindGamepadById(u32 id);
    void RemoveGamepad(u32 id);
    void ReleaseDevices();

private:
    SdlKeyboard m_keyboard;
    SdlMouse m_mouse;
    SdlTouch m_touch;
    IAllocator& m_allocator;
    Array<UniquePtr<SdlGamepad>> m_gamepads;
    Array<InputEvent> m_events;
    u32 m_hoverWindow = 0;
    u32 m_focusedWindow = 0;
};

// Windows ------------------------------------------------------------------------------

class SdlWindow final : public IWindow
{
public:
    // `textInputUsers` counts the windows with text input on: SDL2 has one
    // switch for the process, which stays on while any window wants it.
    SdlWindow(SDL_Window* window, u32& textInputUsers);
    SdlWindow(SdlWindow const&) = delete;
    SdlWindow& operator=(SdlWindow const&) = delete;
    ~SdlWindow() override;

    u32 Id() const override { return m_id; }
    u32 Width() const override { return m_width; }
    u32 Height() const override { return m_height; }
    u32 PixelWidth() const override;
    u32 PixelHeight() const override;
    core::Rectangle SafeArea() const override;
    i32 X() const override;
    i32 Y() const override;
    void SetPosition(i32 x, i32 y) override;
    void SetSize(u32 width, u32 height) override;
    float ContentScale() const override;
    NativeWindow Native() const override;
    bool IsOpen() const override { return m_open; }
    bool IsMinimized() const override;
    void Close() override { m_open = false; }
    void StartTextInput(TextInputKind kind) override;
    void StopTextInput() override;
    bool IsTextInputActive() const override { return m_textInputActive; }
    TextInputKind GetTextInputKind() const override { return m_textInputKind; }
    void SetTextInputArea(i32 x, i32 y, i32 width, i32 height, i32 cursor) override;
    void SetIcon(Span<WindowIconImage const> images) override;
    void Show() override;
    void SetTitle(BasicStringView<char8_t> title) override;
    void Raise() override;
    bool PresentPixels(Span<core::u8 const> pixels, u32 width, u32 height) override;

    SDL_Window* Handle() const { return m_window; }
    void OnResized(u32 width, u32 height)
    {
        m_width = width;
        m_height = height;
    }

private:
    struct Extent
    {
        u32 width;
        u32 height;
    };
    Extent PixelSize() const;

    SDL_Window* m_window;
    u32& m_textInputUsers;
    u32 m_id = 0;
    u32 m_width = 0;
    u32 m_height = 0;
    bool m_open = true;
    bool m_textInputActive = false;
    TextInputKind m_textInputKind = TextInputKind::Text;
};

// The native handles of an SDL window (kept apart: the X11 headers SDL_syswm.h
// pulls in define names that clash with engine code).
NativeWindow QueryNativeWindow(SDL_Window* window);

class SdlWindowManager final : public IWindowManager
{
public:
    explicit SdlWindowManager(IAllocator& allocator);
    ~SdlWindowManager() override;

    core::Result<IWindow*, core::ErrorCode> CreateWindow(WindowSettings const& settings) override;
    void DestroyWindow(IWindow* window) override;
    Span<IWindow* const> Windows() const override { return Span<IWindow* const>(m_live.Data(), m_live.Size()); }
    IWindow* MainWindow() const override { return GetWindow(m_mainWindowId); }
    IWindow* GetWindow(u32 id) const override;
    Span<WindowEvent const> Events() const override
    {
        return Span<WindowEvent const>(m_events.Data(), m_events.Size());
    }
    Span<Screen const> Screens() const override { return Span<Screen const>(m_screens.Data(), m_screens.Size()); }
    WindowCapabilities Capabilities() const override;
    void FlushDestroyed() override;

    // A null driver name gives both capabilities.
    static WindowCapabilities CapabilitiesFor(char const* driver);
    void ClearEvents() { m_events.Clear(); }
    void PushEvent(WindowEvent const& event) { m_events.PushBack(event); }
    void ReadScreens();
    SdlWindow* Find(u32 id) const;
    bool Owns(IWindow* window) const;
    void DestroyAllNow();

private:
    // SDL2 numbers displays by position, which shifts when one goes; ids stay
    // with a display by its name (and its rank among displays of that name).
    struct KnownDisplay
    {
        BasicString<char8_t> name;
        u32 rank = 0;
        u32 id = 0;
    };
    u32 StableDisplayId(BasicStringView<char8_t> name, u32 rank);

    IAllocator& m_allocator;
    Array<UniquePtr<SdlWindow>> m_owned;
    Array<IWindow*> m_live;
    Array<u32> m_pendingDestroy;
    Array<WindowEvent> m_events;
    Array<Screen> m_screens;
    Array<KnownDisplay> m_knownDisplays;
    u32 m_nextDisplayId = 1;
    u32 m_mainWindowId = 0;
    u32 m_textInputUsers = 0;
};

// Dialogs ------------------------------------------------------------------------------

// SDL2 has no native file dialogs: every dialog completes at once as cancelled.
class SdlDialogService final : public IDialogService
{
public:
    explicit SdlDialogService(IAllocator& allocator) : m_allocator(allocator) {}

    void ShowOpenFile(Completion done, Span<FileFilter const> filters, BasicStringView<char8_t> defaultLocation,
                      bool allowMany, u32 parentWindow) override;
    void ShowSaveFile(Completion done, Span<FileFilter const> filters, BasicStringView<char8_t> defaultLocation,
                      u32 parentWindow) override;
    void ShowOpenFolder(Completion done, BasicStringView<char8_t> defaultLocation, bool allowMany,
                        u32 parentWindow) override;
    void OpenPath(BasicStringView<char8_t> path) override;

private:
    void CompleteUnsupported(Completion& done);

    IAllocator& m_allocator;
    bool m_warned = false;
};

// The shell ----------------------------------------------------------------------------

class SdlShell final : public IShell
{
public:
    SdlShell(IAllocator& allocator, WindowSettings const& settings);
    SdlShell(SdlShell const&) = delete;
    SdlShell& operator=(SdlShell const&) = delete;
    ~SdlShell() override;

    IWindowManager* WindowManager() override { return &m_windows; }
    IWindow* MainWindow() override { return m_windows.MainWindow(); }
    IInputManager* Input() override { return &m_input; }
    IDialogService* Dialogs() override { return &m_dialogs; }
    void ProcessEvents() override;
    bool IsRunning() const override;
    void RequestExit() override { m_running = false; }
    bool InBackground() const override { return m_inBackground; }
    void DrainDroppedFiles(Array<DroppedFile>& out) override;
    void SetClipboardText(BasicStringView<char8_t> text) override;
    BasicString<char8_t> GetClipboardText() const override;
    bool HasClipboardText() const override;

    SdlWindowManager& Windows() { return m_windows; }
    SdlInputManager& InputDevices() { return m_input; }

    // SDL calls it for every event as it is queued; never filters.
    static int SDLCALL OnWatchedEvent(void* shell, SDL_Event* event);

private:
    void HandleEvent(SDL_Event& event);
    void HandleWindowEvent(SDL_WindowEvent const& event);
    void HandleTextInput(SDL_TextInputEvent const& event);
    bool QuitVetoed();

    IAllocator& m_allocator;
    SdlWindowManager m_windows;
    SdlInputManager m_input;
    SdlDialogService m_dialogs;
    bool m_sdlInitialized = false;
    bool m_running = true;
    bool m_inBackground = false;
    Array<DroppedFile> m_droppedFiles;
    // The pieces of one text commit, joined: SDL2 splits a commit into
    // 32-byte events that follow one another with nothing between them.
    // Two short commits in a row stay two events.
    BasicString<char8_t> m_pendingText;
    i64 m_pendingTextEvent = -1;
    usize m_lastTextPieceLength = 0;
};

} // namespace foundation::shell::sdl
