// Windows and the window manager on a real display.
#include "Foundation/Shell/Sdl/ShellTestSupport.h"

#include <string>
#include <vector>

namespace foundation::shell::testing
{
namespace
{

using WindowManagement = ShellFixture;

// A window no manager made.
class ForeignWindow final : public IWindow
{
public:
    // A plain constant that may coincide with the id of a real window, so an equal number does not
    // make this object one of the manager's windows.
    u32 Id() const override { return 1; }
    u32 Width() const override { return 1; }
    u32 Height() const override { return 1; }
    u32 PixelWidth() const override { return 1; }
    u32 PixelHeight() const override { return 1; }
    i32 X() const override { return 0; }
    i32 Y() const override { return 0; }
    void SetPosition(i32, i32) override {}
    void SetSize(u32, u32) override {}
    float ContentScale() const override { return 1.0f; }
    NativeWindow Native() const override { return {}; }
    // Reports the flag below, which lets a test see whether the manager called Close on a window
    // that is not its own.
    bool IsOpen() const override { return open; }
    bool IsMinimized() const override { return false; }
    void Close() override { open = false; }
    void StartTextInput(TextInputKind) override {}
    void StopTextInput() override {}
    bool IsTextInputActive() const override { return false; }
    TextInputKind GetTextInputKind() const override { return TextInputKind::Text; }
    void SetTitle(core::BasicStringView<char8_t>) override {}
    void Raise() override {}

    // Starts true and is cleared by Close alone, so it still being true after DestroyWindow means
    // the manager left the object untouched.
    bool open = true;
};

// Destruction has two steps: DestroyWindow closes the window at once but leaves it listed, and
// FlushDestroyed then takes it off the list and destroys the SDL window. The checks follow one
// secondary window through both steps, with a foreign pointer, a null and a repeated call mixed
// in.
TEST_F(WindowManagement, DestroyingTwiceBeforeTheFlushDestroysOnceAndForeignWindowsAreIgnored)
{
    IWindowManager& windows = *m_shell->WindowManager();
    WindowSettings settings = TestWindowSettings();
    settings.hidden = true;
    auto second = windows.CreateWindow(settings);
    auto third = windows.CreateWindow(settings);
    ASSERT_TRUE(second.HasValue() && third.HasValue());
    // The fixture's main window sits at index 0, so the two created here make three. It is an
    // ASSERT because the indexing that follows relies on the count.
    ASSERT_EQ(windows.Windows().Size(), 3u);
    EXPECT_EQ(windows.Windows()[1], second.Value()) << "creation order";
    // Read while the window is still listed: the checks after the flush look the window up by
    // number and no longer go through the object.
    u32 const secondId = second.Value()->Id();

    // Lives on the stack, so a manager that took ownership of the pointer would end up freeing
    // memory it never allocated.
    ForeignWindow foreign;
    windows.DestroyWindow(&foreign);
    EXPECT_TRUE(foreign.open);
    windows.DestroyWindow(nullptr);

    // The second call finds the window already closed and still listed. It must not queue another
    // removal; the flush takes the list from three to two and leaves the third window in place.
    windows.DestroyWindow(second.Value());
    windows.DestroyWindow(second.Value());
    EXPECT_FALSE(second.Value()->IsOpen());
    EXPECT_EQ(windows.GetWindow(secondId), second.Value()) << "a closed window stays listed until the flush";
    windows.FlushDestroyed();
    ASSERT_EQ(windows.Windows().Size(), 2u);
    EXPECT_EQ(windows.GetWindow(secondId), nullptr);
    // The third window moves from index 2 to index 1, so an index kept across a flush may name a
    // different window.
    EXPECT_EQ(windows.Windows()[1], third.Value()) << "the others keep their order";
    EXPECT_EQ(SDL_GetWindowFromID(secondId), nullptr) << "the SDL window is gone";
    // A flush with nothing pending changes nothing.
    windows.FlushDestroyed();
    EXPECT_EQ(windows.Windows().Size(), 2u);
    EXPECT_TRUE(m_shell->IsRunning()) << "a secondary window does not end the run";
}

// Closing the main window already ends the run, before the flush. After the flush MainWindow() is
// null, and a window created later is an ordinary one: it neither takes over the main role nor
// sets the shell running again.
TEST_F(WindowManagement, DestroyedMainWindowIsNeverReplaced)
{
    IWindowManager& windows = *m_shell->WindowManager();
    windows.DestroyWindow(m_shell->MainWindow());
    EXPECT_FALSE(m_shell->IsRunning()) << "a closed main window ends the run";
    windows.FlushDestroyed();
    EXPECT_EQ(m_shell->MainWindow(), nullptr);

    auto later = windows.CreateWindow(TestWindowSettings());
    ASSERT_TRUE(later.HasValue());
    EXPECT_EQ(windows.MainWindow(), nullptr);
    EXPECT_FALSE(m_shell->IsRunning());
}

// Pumps frames until the main window's events hold one of `kind`; the X
// server answers asynchronously, so the wait is bounded generously.
bool PumpUntil(IShell& shell, WindowEventKind kind, WindowEvent& found)
{
    // At 10 ms a frame the wait lasts at least 3 seconds before giving up. The first match is
    // returned, and `found` keeps its old value when the function returns false. The shell must
    // have a main window, since its id is read for each event of the wanted kind.
    for (int frame = 0; frame < 300; ++frame)
    {
        shell.ProcessEvents();
        for (WindowEvent const& event : shell.WindowManager()->Events())
        {
            if (event.kind == kind && event.window == shell.MainWindow()->Id())
            {
                // Copied out, so the caller's event does not depend on the manager's list after
                // later pumps.
                found = event;
                return true;
            }
        }
        SDL_Delay(10);
    }
    return false;
}

// Uses a shell of its own and not the fixture, because the fixture's SetUp pumps until the
// start-up events are used up, and the exposure awaited here is one of them.
TEST(WindowManagementOnTheServer, ExposureAndAResizeByTheServerArriveAsWindowEvents)
{
    auto shell = CreateTestShell(TestWindowSettings());
    QUORAVEL_REQUIRE_MAIN_WINDOW(shell);
    WindowEvent event;
    ASSERT_TRUE(PumpUntil(*shell, WindowEventKind::Exposed, event)) << "a mapped window is exposed";

    IWindow& window = *shell->MainWindow();
    // Goes to SDL directly and past IWindow::SetSize, which would store the size itself. The
    // window starts at 640 by 360, so reading 480 by 270 afterwards shows that the pump updated
    // it.
    SDL_SetWindowSize(SdlHandle(&window), 480, 270);
    ASSERT_TRUE(PumpUntil(*shell, WindowEventKind::Resized, event));
    EXPECT_EQ(event.width, 480);
    EXPECT_EQ(event.height, 270);
    EXPECT_EQ(window.Width(), 480u) << "the pump stores the new size";
    EXPECT_EQ(window.Height(), 270u);
    EXPECT_EQ(window.PixelWidth(), 480u);
}

// No ProcessEvents call stands between SetSize and the reads, so the new size has to come from the
// call itself and not from a later resize event.
TEST_F(WindowManagement, SetSizeIsStoredAtOnceAndTitleAndPositionReachTheWindow)
{
    IWindow& window = *m_shell->MainWindow();
    window.SetSize(500, 300);
    EXPECT_EQ(window.Width(), 500u);
    EXPECT_EQ(window.Height(), 300u);
    window.SetTitle(u8"renamed");
    // The title is pure ASCII, so its UTF-8 bytes equal those of the ordinary string literal.
    EXPECT_STREQ(SDL_GetWindowTitle(SdlHandle(&window)), "renamed");
    EXPECT_FALSE(window.IsMinimized());
    EXPECT_TRUE(m_shell->WindowManager()->Capabilities().multipleWindows);
}

TEST_F(WindowManagement, PresentPixelsRefusesAShortImageAndShowsExactAndScaledOnes)
{
    IWindow& window = *m_shell->MainWindow();
    u32 const width = window.Width();
    u32 const height = window.Height();
    // Four bytes per pixel with no padding between rows: at 640 by 360 that is 921600 bytes. The
    // cast comes first so that the whole product is computed in usize.
    std::vector<core::u8> pixels(usize(width) * height * 4, 0x80);
    // One byte short of width * height * 4 is enough to be refused.
    EXPECT_FALSE(window.PresentPixels(Span<core::u8 const>(pixels.data(), pixels.size() - 1), width, height));
    EXPECT_TRUE(window.PresentPixels(Span<core::u8 const>(pixels.data(), pixels.size()), width, height));
    // 16 * 8 * 4 = 512 bytes is complete for its own stated size, so an image smaller than the
    // window is accepted and scaled.
    std::vector<core::u8> small(16 * 8 * 4, 0xFF);
    EXPECT_TRUE(window.PresentPixels(Span<core::u8 const>(small.data(), small.size()), 16, 8));
}

// Each window keeps its own text input state, while SDL has a single switch for all of them. That
// switch must stay on as long as one window wants text and go off with the last.
TEST_F(WindowManagement, TextInputStaysOnWhileAnyWindowWantsIt)
{
    IWindow& window = *m_shell->MainWindow();
    EXPECT_FALSE(window.IsTextInputActive());
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the shell starts with text input off";
    window.StartTextInput(TextInputKind::Secret);
    EXPECT_TRUE(window.IsTextInputActive());
    EXPECT_EQ(window.GetTextInputKind(), TextInputKind::Secret);
    EXPECT_TRUE(SDL_IsTextInputActive());
    window.SetTextInputArea(10, 20, 100, 20, 5);
    // Started again without a stop in between. One StopTextInput further down still turns this
    // window off, so starts on the same window do not add up.
    window.StartTextInput(TextInputKind::Text);
    EXPECT_EQ(window.GetTextInputKind(), TextInputKind::Text) << "a new kind replaces the old";

    WindowSettings settings = TestWindowSettings();
    settings.hidden = true;
    auto second = m_shell->WindowManager()->CreateWindow(settings);
    auto third = m_shell->WindowManager()->CreateWindow(settings);
    ASSERT_TRUE(second.HasValue() && third.HasValue());
    second.Value()->StartTextInput(TextInputKind::Text);
    third.Value()->StartTextInput(TextInputKind::Text);
    window.StopTextInput();
    EXPECT_FALSE(window.IsTextInputActive());
    EXPECT_TRUE(SDL_IsTextInputActive()) << "the other windows still want text";
    // Three windows wanted text and the main one has stopped. If both of these stops were counted,
    // the total would reach zero while the third window still wants text.
    second.Value()->StopTextInput();
    second.Value()->StopTextInput();
    EXPECT_TRUE(SDL_IsTextInputActive()) << "a repeated stop counts once";
    // Destroyed without a StopTextInput, so destruction itself has to give up the window's claim.
    m_shell->WindowManager()->DestroyWindow(third.Value());
    m_shell->WindowManager()->FlushDestroyed();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "the last window wanting text was destroyed";
}

// Each shell lives in its own block, so it is gone before the next one is created with other
// settings.
TEST(WindowSettingsModes, DesktopFullscreenForModeTwoAndNoVulkanFlagOnTheDummyDriver)
{
    {
        WindowSettings settings = TestWindowSettings();
        settings.mode = 2;
        auto shell = CreateTestShell(settings);
        QUORAVEL_REQUIRE_MAIN_WINDOW(shell);
        Uint32 const flags = SDL_GetWindowFlags(SdlHandle(shell->MainWindow()));
        // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit plus one more.
        // Comparing the masked flags with the full value checks both bits; a plain non-zero test
        // would also pass for mode 1.
        EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    }
    {
        WindowSettings settings = TestWindowSettings();
        settings.mode = 1;
        auto shell = CreateTestShell(settings);
        QUORAVEL_REQUIRE_MAIN_WINDOW(shell);
        Uint32 const flags = SDL_GetWindowFlags(SdlHandle(shell->MainWindow()));
        EXPECT_EQ(flags & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN))
            << "mode 1 takes a display mode of its own, not the desktop's";
    }
    {
        WindowSettings settings = TestWindowSettings();
        settings.noVulkanSurface = true;
        auto shell = CreateTestShell(settings);
        QUORAVEL_REQUIRE_MAIN_WINDOW(shell);
        EXPECT_EQ(SDL_GetWindowFlags(SdlHandle(shell->MainWindow())) & SDL_WINDOW_VULKAN, 0u);
    }

    // Must be set before the shell is created, since SDL picks its video driver when video starts.
    // Declared ahead of the shell, it also outlives it.
    ScopedEnvironment dummyDriver("SDL_VIDEODRIVER", "dummy");
    ::testing::internal::CaptureStdout();
    // The dummy driver needs no display, so neither the retry nor the skip of the other cases
    // applies. The capture encloses creation alone, and the text is compared whole, so an extra
    // line would fail.
    auto shell = CreateShell(core::DefaultAllocator(), TestWindowSettings());
    std::string const console = ::testing::internal::GetCapturedStdout();
    ASSERT_NE(shell->MainWindow(), nullptr) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
    EXPECT_EQ(console, "[Shell] SDL video driver: dummy | main window WSI: Unknown\n");
    EXPECT_EQ(SDL_GetWindowFlags(SdlHandle(shell->MainWindow())) & SDL_WINDOW_VULKAN, 0u);
    EXPECT_EQ(shell->MainWindow()->Native().kind, NativeWindowKind::None);
    WindowCapabilities const capabilities = shell->WindowManager()->Capabilities();
    EXPECT_TRUE(capabilities.multipleWindows && capabilities.windowPositions);
}

} // namespace
} // namespace foundation::shell::testing
