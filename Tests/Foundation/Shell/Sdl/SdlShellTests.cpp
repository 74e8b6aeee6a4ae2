// The shell as the player meets it: start-up on a real display, start-up
// without one, the background watch, the clipboard, drops and dialogs.
#include "Foundation/Gui/Shell/InputBridge.h"
#include "../../Gui/DispatcherTestSupport.h"
#include "Foundation/Shell/Sdl/ShellTestSupport.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

#include <string>

namespace foundation::shell::testing
{
namespace
{

// Asks the X server for a window's size through the libX11 that SDL loaded,
// so the test needs no X11 link of its own.
bool QueryX11Geometry(NativeWindow const& native, unsigned& width, unsigned& height)
{
    // RTLD_NOLOAD gives a handle only if the library is already in the process, and null
    // otherwise. It also adds a reference, which the dlclose below gives back; SDL's own reference
    // keeps the library loaded.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (xlib == nullptr)
        return false;
    using GetGeometry =
        int (*)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*);
    // No Xlib header is included, so the function type spells the display as void* and the window
    // as unsigned long, which is how Xlib passes them on the wire of a C call.
    auto getGeometry = reinterpret_cast<GetGeometry>(dlsym(xlib, "XGetGeometry"));
    unsigned long root = 0;
    int x = 0;
    int y = 0;
    unsigned border = 0;
    unsigned depth = 0;
    // XGetGeometry returns 0 on failure, and a missing symbol is caught before the call. Width and
    // height mean something only when this function returns true.
    bool const known = getGeometry != nullptr &&
                       getGeometry(native.display, native.window, &root, &x, &y, &width, &height, &border, &depth) != 0;
    dlclose(xlib);
    return known;
}

TEST(SdlShellStartup, OpensTheMainWindowAndNamesTheRealDriverAndWindowSystem)
{
    ::testing::internal::CaptureStdout();
    // The driver line is printed while the shell is being created, so the capture has to enclose
    // exactly this call.
    auto shell = CreateTestShell(TestWindowSettings());
    std::string const console = ::testing::internal::GetCapturedStdout();
    QUORAVEL_REQUIRE_MAIN_WINDOW(shell);
    IWindow& window = *shell->MainWindow();
    EXPECT_TRUE(shell->IsRunning());
    EXPECT_NE(window.Id(), 0u);
    EXPECT_EQ(window.Width(), 640u);
    EXPECT_EQ(window.Height(), 360u);
    // Width() and Height() are in window units, while the pixel sizes may be larger on a scaled
    // display. Hence "at least" here and exact values above.
    EXPECT_GE(window.PixelWidth(), 640u);
    EXPECT_GE(window.PixelHeight(), 360u);
    EXPECT_GT(window.ContentScale(), 0.0f);
    core::Rectangle const safe = window.SafeArea();
    EXPECT_EQ(safe.x, 0.0f);
    EXPECT_EQ(safe.width, float(window.PixelWidth())) << "without a platform safe area the whole window is safe";

    // What follows depends on the machine: under x11 the native handles are checked against the
    // server, under other drivers only the printed line is.
    std::string const driver = SDL_GetCurrentVideoDriver();
    if (driver == "x11")
    {
        NativeWindow const native = window.Native();
        EXPECT_EQ(native.kind, NativeWindowKind::X11);
        EXPECT_NE(native.display, nullptr);
        EXPECT_NE(native.window, 0u);
        // The handles name the real X window: the server knows its size.
        unsigned width = 0;
        unsigned height = 0;
        // An assertion and not an expectation, because the two sizes would still be 0 after a
        // failed query and the comparisons below would only mislead.
        ASSERT_TRUE(QueryX11Geometry(native, width, height));
        EXPECT_EQ(width, window.PixelWidth());
        EXPECT_EQ(height, window.PixelHeight());
        // The whole output is compared, so any extra line printed during start-up fails the test
        // as well.
        EXPECT_EQ(console, "[Shell] SDL video driver: x11 | main window WSI: X11\n");
        EXPECT_NE(SDL_GetWindowFlags(SdlHandle(&window)) & SDL_WINDOW_VULKAN, 0u)
            << "a desktop driver prepares the window for Vulkan surfaces";
    }
    else
    {
        // rfind with position 0 can match only at the very front, which makes this a "starts with"
        // check. The window system's name after the prefix is left open.
        EXPECT_EQ(console.rfind("[Shell] SDL video driver: " + driver + " | main window WSI: ", 0), 0u) << console;
    }

    Span<Screen const> screens = shell->WindowManager()->Screens();
    ASSERT_FALSE(screens.IsEmpty());
    // The list puts the primary screen first, so callers may take entry 0 as the default.
    EXPECT_TRUE(screens[0].primary);
    EXPECT_NE(screens[0].id, 0u);
    EXPECT_GT(screens[0].bounds.width, 0);
    EXPECT_GT(screens[0].bounds.height, 0);
    EXPECT_GT(screens[0].contentScale, 0.0f);
}

// No display at all: neither an X server nor a Wayland socket to try.
class NoDisplay
{
public:
    // A null driver leaves the choice to SDL. The object must be a named local that lives through
    // CreateShell; an unnamed temporary would be gone before the shell looks at the environment.
    NoDisplay(char const* videoDriver) : m_driver("SDL_VIDEODRIVER", videoDriver) {}

private:
    ScopedEnvironment m_x11{"DISPLAY", nullptr};
    ScopedEnvironment m_wayland{"WAYLAND_DISPLAY", nullptr};
    // Without a runtime folder Wayland has no default socket either.
    ScopedEnvironment m_runtime{"XDG_RUNTIME_DIR", nullptr};
    ScopedEnvironment m_driver;
};

TEST(SdlShellStartup, FailsCleanlyWithoutADisplayForTheDesktopDrivers)
{
    // Only desktop drivers: a console machine's KMS driver would open a screen.
    for (char const* driver : {"x11", "x11,wayland"})
    {
        SCOPED_TRACE(driver);
        // Declared before the shell, so the shell is destroyed first, while the changed
        // environment is still in place.
        NoDisplay noDisplay(driver);
        ::testing::internal::CaptureStdout();
        auto shell = CreateShell(core::DefaultAllocator(), TestWindowSettings());
        std::string const console = ::testing::internal::GetCapturedStdout();
        // A failed start still returns a shell object. Callers must look at MainWindow() or
        // IsRunning(), as a null test on the shell would not notice the failure.
        ASSERT_NE(shell.Get(), nullptr);
        EXPECT_EQ(shell->MainWindow(), nullptr);
        EXPECT_FALSE(shell->IsRunning());
        EXPECT_EQ(console, "") << "the shell leaves the report to its caller";
        // A failed shell still takes the calls of a frame without crashing.
        shell->ProcessEvents();
        EXPECT_TRUE(shell->Input()->Events().IsEmpty());
        EXPECT_TRUE(shell->WindowManager()->Windows().IsEmpty());
        EXPECT_TRUE(shell->WindowManager()->Events().IsEmpty());
        EXPECT_EQ(shell->Input()->GetGamepad(0), nullptr);
        // Setting the clipboard without a video driver must be harmless and must not turn the
        // shell into a running one.
        shell->SetClipboardText(u8"nowhere");
        EXPECT_FALSE(shell->IsRunning());
    }
}

TEST(SdlShellStartup, SdlsOffscreenFallbackIsNoDisplayUnlessAskedFor)
{
    // A window without the Vulkan flag is one the offscreen driver could open.
    WindowSettings settings = TestWindowSettings();
    settings.noVulkanSurface = true;
    {
        // With no driver named, SDL may fall back to its offscreen driver by itself. The shell
        // must not take that for a display. The inner block ends this shell and its environment
        // before the second half sets its own.
        NoDisplay noDisplay(nullptr);
        auto shell = CreateShell(core::DefaultAllocator(), settings);
        // Both outcomes are right, depending on the machine: a window on a real driver, or a shell
        // that does not run.
        if (shell->MainWindow() != nullptr)
        {
            // Only a real display may serve (a console machine's KMS driver).
            std::string const driver = SDL_GetCurrentVideoDriver();
            EXPECT_NE(driver, "offscreen");
            EXPECT_NE(driver, "dummy");
        }
        else
        {
            EXPECT_FALSE(shell->IsRunning());
        }
    }
    // Named outright, the same offscreen driver is accepted. It has no native window system, so
    // the printed line ends in "Unknown".
    NoDisplay asked("offscreen");
    ::testing::internal::CaptureStdout();
    auto shell = CreateShell(core::DefaultAllocator(), settings);
    std::string const console = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(shell->MainWindow(), nullptr) << SDL_GetError();
    EXPECT_TRUE(shell->IsRunning());
    EXPECT_EQ(console, "[Shell] SDL video driver: offscreen | main window WSI: Unknown\n");
}

TEST_F(ShellFixture, BackgroundWatchCallsEachSideOnceAndAtTheMomentOfTheEvent)
{
    int background = 0;
    int foreground = 0;
    m_shell->onEnterBackground = [&] { ++background; };
    m_shell->onEnterForeground = [&] { ++foreground; };

    PushType(SDL_APP_WILLENTERBACKGROUND);
    EXPECT_EQ(background, 1) << "the watch runs as the event is queued, before the pump";
    EXPECT_TRUE(m_shell->InBackground());
    // The shell is already in the background, so the second event is swallowed. The pump then
    // delivers both queued events, and the count must stay at 1: the watch has dealt with them
    // already.
    PushType(SDL_APP_WILLENTERBACKGROUND);
    m_shell->ProcessEvents();
    EXPECT_EQ(background, 1);

    // The same rule on the way back: two foreground events make one call, because only the first
    // one changes the state.
    PushType(SDL_APP_DIDENTERFOREGROUND);
    PushType(SDL_APP_DIDENTERFOREGROUND);
    EXPECT_EQ(foreground, 1);
    EXPECT_FALSE(m_shell->InBackground());
}

TEST_F(ShellFixture, ClipboardTextRoundTrips)
{
    // The text mixes ASCII with characters of two and three UTF-8 bytes, so a conversion that
    // loses or splits bytes would show up.
    core::BasicStringView<char8_t> const text = u8"clipboard: h\u00e9llo \u65e5\u672c";
    m_shell->SetClipboardText(text);
    EXPECT_TRUE(m_shell->HasClipboardText());
    EXPECT_TRUE(m_shell->GetClipboardText() == text);

    // A second text replaces the first one; nothing of it may remain.
    m_shell->SetClipboardText(u8"second");
    EXPECT_TRUE(m_shell->GetClipboardText() == core::BasicStringView<char8_t>(u8"second"));
}

TEST_F(ShellFixture, TheGuisClipboardRoundTripsThroughTheShells)
{
    foundation::gui::ShellClipboard clipboard(m_shell.Get());
    clipboard.SetText(u8"gui: caf\u00e9");
    EXPECT_TRUE(clipboard.HasText());
    EXPECT_TRUE(clipboard.GetText() == core::StringView(u8"gui: caf\u00e9"));
    // Reading through the shell shows that the text really reached the system clipboard and was
    // not just kept inside the GUI's object.
    EXPECT_TRUE(m_shell->GetClipboardText() == core::BasicStringView<char8_t>(u8"gui: caf\u00e9"));
}

// SDL's own events, turned into the shell's, reach a GUI root through the
// bridge: the mouse presses and clicks the box under it, keys and text go to
// the focused box, a dropped file reaches the root's drop handler, and the hovered
// box's cursor becomes the OS cursor.
TEST_F(ShellFixture, SdlsEventsReachTheGuiThroughTheBridge)
{
    // The root has the size of the test window, so window coordinates in SDL's events can be used
    // in the GUI as they are.
    foundation::gui::testing::DispatcherRig rig(640.0f, 360.0f);
    foundation::gui::testing::RecordingNode& box = rig.Box(*rig.root, "box", 0.0f, 0.0f, 100.0f, 100.0f, true);
    box.cursorNow = foundation::gui::Cursor::Text;
    // Layout has to run before any event is sent: it places the box at 0, 0 with 100 by 100 units,
    // and the point 50, 50 used below then falls inside.
    rig.root->UpdateLayout();
    rig.dispatcher.SetFocusNode(&box);
    foundation::gui::GuiInputBridge bridge(&rig.dispatcher);
    bridge.SetCursorTarget(m_shell->Input()->Mouse());
    std::vector<std::string> droppedPaths;
    rig.dispatcher.SetOnFileDrop(
        [&droppedPaths](core::Array<core::String> const& paths, core::Float2)
        {
            // The string is built from pointer and size, so the copy does not depend on a
            // terminator.
            for (core::String const& path : paths)
                droppedPaths.emplace_back(reinterpret_cast<char const*>(path.Data()), path.Size());
            // Returning true reports the drop as handled, and DispatchFileDrops passes that answer
            // on to its caller.
            return true;
        });
    // Setup may already have logged lines, such as the focus change, and the checks should see
    // only what the events cause.
    rig.log.clear();
    // The test ends by checking that the cursor is no longer the default one, which proves
    // something only if it was the default at the start.
    ASSERT_EQ(SDL_GetCursor(), SDL_GetDefaultCursor());

    // The motion is queued ahead of the buttons, as with a real mouse, so the box is hovered
    // before it is pressed.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = MainId();
    motion.motion.x = 50;
    motion.motion.y = 50;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)})
    {
        SDL_Event button{};
        button.type = type;
        button.button.windowID = MainId();
        button.button.button = SDL_BUTTON_LEFT;
        button.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        button.button.clicks = 1;
        button.button.x = 50;
        button.button.y = 50;
        ASSERT_EQ(SDL_PushEvent(&button), 1);
    }
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = MainId();
    key.key.state = SDL_PRESSED;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.keysym.sym = SDLK_a;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = MainId();
    // The two bytes are one character, é in UTF-8. With the terminator they fit easily into the
    // event's fixed array.
    std::strcpy(text.text.text, "\xc3\xa9");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.windowID = MainId();
    // The receiver of a drop event frees the string with SDL_free, so it must come from SDL's
    // allocator; a literal would break that.
    drop.drop.file = SDL_strdup("/tmp/dropped.png");
    ASSERT_EQ(SDL_PushEvent(&drop), 1);
    m_shell->ProcessEvents();

    // The input list is read after the pump that filled it and before any other pump.
    for (InputEvent const& event : m_shell->Input()->Events())
        bridge.Dispatch(event);
    EXPECT_EQ(rig.dispatcher.GetMousePosition(), (core::Float2{50.0f, 50.0f}));
    core::Array<DroppedFile> dropped;
    // Dropped files take a separate path: they are drained from the shell and handed to the bridge
    // with the id of the window they fell on.
    m_shell->DrainDroppedFiles(dropped);
    ASSERT_EQ(dropped.Size(), 1u);
    EXPECT_TRUE(bridge.DispatchFileDrops(dropped, MainId()));
    EXPECT_EQ(droppedPaths, std::vector<std::string>{"/tmp/dropped.png"});
    // The context is updated before the cursor is read, and SyncCursor() then carries the result
    // to the target set on the bridge. Only that last step touches the OS cursor.
    rig.context->Update(0);
    EXPECT_EQ(int(rig.dispatcher.GetCursor()), int(foundation::gui::Cursor::Text));
    bridge.SyncCursor();

    // Looks for a complete log line, wherever it stands. The order of the lines is not checked;
    // the joined text below only makes a failure readable.
    auto const saw = [&](std::string const& line)
    { return std::find(rig.log.begin(), rig.log.end(), line) != rig.log.end(); };
    std::string all;
    for (std::string const& line : rig.log)
        all += line + "; ";
    for (char const* line : {"mousedown box 1", "mouseup box", "click box 1", "keydown box", "textinput box"})
        EXPECT_TRUE(saw(line)) << line << " in " << all;
    EXPECT_NE(SDL_GetCursor(), SDL_GetDefaultCursor()) << "the text cursor is the OS cursor now";
}

TEST_F(ShellFixture, DroppedFilesAreDrainedOnceInArrivalOrder)
{
    for (char const* path : {"/tmp/first.png", "/tmp/second.txt"})
    {
        SDL_Event event{};
        event.type = SDL_DROPFILE;
        event.drop.windowID = MainId();
        event.drop.file = SDL_strdup(path);
        ASSERT_EQ(SDL_PushEvent(&event), 1);
    }
    // A text drop shares the pump with the two files but is no file, so the drained list must
    // still have two entries.
    SDL_Event text{};
    text.type = SDL_DROPTEXT;
    text.drop.file = SDL_strdup("not a file");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    m_shell->ProcessEvents();

    core::Array<DroppedFile> dropped;
    m_shell->DrainDroppedFiles(dropped);
    ASSERT_EQ(dropped.Size(), 2u);
    EXPECT_TRUE(dropped[0].path == core::BasicStringView<char8_t>(u8"/tmp/first.png"));
    EXPECT_TRUE(dropped[1].path == core::BasicStringView<char8_t>(u8"/tmp/second.txt"));
    EXPECT_EQ(dropped[0].window, MainId());

    // The same array is passed again without being cleared. Its size stays 2, so a drain appends
    // to the caller's array and leaves what is in it alone.
    m_shell->DrainDroppedFiles(dropped);
    EXPECT_EQ(dropped.Size(), 2u) << "a second drain adds nothing";
}

TEST_F(ShellFixture, FileDialogsReportUnsupportedAsACancelledDialog)
{
    int calls = 0;
    // Starts at 99 so that the 0 checked below can come only from the callback.
    usize paths = 99;
    FileFilter const filters[] = {{u8"Images", u8"png;jpg"}};
    // The completion runs before the call returns: the count is checked right afterwards, with no
    // pump between. Callers must be ready for their callback to run inside the call.
    m_shell->Dialogs()->ShowOpenFile(
        [&](Span<core::BasicString<char8_t> const> chosen)
        {
            ++calls;
            paths = chosen.Size();
        },
        Span<FileFilter const>(filters, 1), u8"", true, MainId());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(paths, 0u);
    // Each callback adds 1 plus the number of chosen paths, so the total reaches 3 only if both
    // dialogs answer once and with an empty list. A single path would already make it 4.
    m_shell->Dialogs()->ShowSaveFile([&](Span<core::BasicString<char8_t> const> chosen) { calls += 1 + int(chosen.Size()); },
                                     Span<FileFilter const>(), u8"/tmp", 0);
    m_shell->Dialogs()->ShowOpenFolder([&](Span<core::BasicString<char8_t> const> chosen) { calls += 1 + int(chosen.Size()); },
                                       u8"", false, 12345);
    EXPECT_EQ(calls, 3);
    // An empty completion is not called.
    m_shell->Dialogs()->ShowOpenFile(IDialogService::Completion(), Span<FileFilter const>(), u8"", false, 0);
}

} // namespace
} // namespace foundation::shell::testing
