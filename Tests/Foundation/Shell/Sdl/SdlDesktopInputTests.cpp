// Keys and pointer driven from outside the process through the X server (by
// xdotool, as a user's keyboard and mouse would), read back as engine events.
#include "Foundation/Gui/Shell/InputBridge.h"
#include "../../Gui/DispatcherTestSupport.h"
#include "../../Input/InputMapBuilders.h"
#include "Foundation/Input/ActionRuntime.h"
#include "Foundation/Input/InputSource.h"
#include "ShellTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <cstdio>
#include <string>

namespace foundation::shell::testing
{
namespace
{

class DesktopInput : public ShellFixture
{
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        if (HasFailure() || IsSkipped())
            return;
        if (m_shell->MainWindow()->Native().kind != NativeWindowKind::X11)
            GTEST_SKIP() << "the desktop tool drives an X server";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed (scripts/setup.sh installs it)";
        // The tool sends to the focused window: give it the focus first.
        RunPlain("windowfocus --sync " + Window());
        Drain();
    }

    std::string Window() { return std::to_string(m_shell->MainWindow()->Native().window); }

    void Run(std::string const& verb, std::string const& tail = "")
    {
        std::string const command = "xdotool " + verb + " --window " + Window() + " " + tail + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void RunPlain(std::string const& arguments)
    {
        std::string const command = "xdotool " + arguments + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // Pumps until events of the kinds arrive and the server stays quiet.
    core::Array<InputEvent> Collect(std::initializer_list<InputEventKind> kinds, usize wanted)
    {
        core::Array<InputEvent> kept;
        for (int pump = 0; pump < 200 && kept.Size() < wanted; ++pump)
        {
            SyncWithDisplay(m_shell->MainWindow());
            for (InputEvent const& event : PumpAndKeep(kinds))
                kept.PushBack(event);
            if (kept.Size() < wanted)
                SDL_Delay(5);
        }
        return kept;
    }

    void Drain() { SettleStartupEvents(*m_shell); }
};

struct KeyCase
{
    char const* keysym;
    KeyCode key;
};

TEST_F(DesktopInput, KeysTypedOnTheDesktopArriveWithTheirEngineCodes)
{
    KeyCase const cases[] = {
        {"a", KeyCode::A},           {"z", KeyCode::Z},
        {"1", KeyCode::Digit1},      {"0", KeyCode::Digit0},
        {"Return", KeyCode::Return}, {"Escape", KeyCode::Escape},
        {"space", KeyCode::Space},   {"BackSpace", KeyCode::Backspace},
        {"Tab", KeyCode::Tab},       {"semicolon", KeyCode::Semicolon},
        {"F1", KeyCode::F1},         {"F12", KeyCode::F12},
        {"Left", KeyCode::Left},     {"Up", KeyCode::Up},
        {"Home", KeyCode::Home},     {"Delete", KeyCode::Delete},
        {"KP_Enter", KeyCode::KeypadEnter},
        {"Shift_L", KeyCode::LeftShift}, {"Shift_R", KeyCode::RightShift}, {"Alt_L", KeyCode::LeftAlt}, {"Control_L", KeyCode::LeftCtrl},
    };
    for (KeyCase const& c : cases)
    {
        SCOPED_TRACE(c.keysym);
        RunPlain(std::string("keydown ") + c.keysym);
        // The tool may press a left-hand modifier on the way to a right-hand
        // one; the key asked for comes last.
        auto down = Collect({InputEventKind::KeyDown}, 1);
        ASSERT_FALSE(down.IsEmpty());
        EXPECT_EQ(down.Back().key, c.key);
        EXPECT_EQ(down.Back().window, MainId());
        EXPECT_TRUE(m_shell->Input()->Keyboard()->IsKeyDown(c.key));
        RunPlain(std::string("keyup ") + c.keysym);
        auto up = Collect({InputEventKind::KeyUp}, down.Size());
        bool released = false;
        for (InputEvent const& event : up)
            released = released || event.key == c.key;
        EXPECT_TRUE(released);
        EXPECT_FALSE(m_shell->Input()->Keyboard()->IsKeyDown(c.key));
        Drain();
    }
}

TEST_F(DesktopInput, HeldShiftAndControlRideOnTheKeyAndTheButton)
{
    RunPlain("keydown shift+ctrl+b");
    auto down = Collect({InputEventKind::KeyDown}, 3);
    ASSERT_EQ(down.Size(), 3u);
    EXPECT_EQ(down[2].key, KeyCode::B);
    EXPECT_EQ(down[2].modifiers, KeyModifiers::LeftShift | KeyModifiers::LeftCtrl);
    RunPlain("keyup shift+ctrl+b");
    auto up = Collect({InputEventKind::KeyUp}, 3);
    EXPECT_EQ(up.Size(), 3u);
    EXPECT_EQ(m_shell->Input()->Keyboard()->Modifiers(), KeyModifiers::None);
}

TEST_F(DesktopInput, PointerPositionsAreRelativeToTheWindow)
{
    struct Spot
    {
        int x, y;
    } const spots[] = {{100, 50}, {1, 1}, {639, 359}, {320, 180}};
    IMouse& mouse = *m_shell->Input()->Mouse();
    for (Spot const& spot : spots)
    {
        SCOPED_TRACE(spot.x);
        Run("mousemove", "--sync " + std::to_string(spot.x) + " " + std::to_string(spot.y));
        auto moves = Collect({InputEventKind::MouseMove}, 1);
        ASSERT_FALSE(moves.IsEmpty());
        EXPECT_EQ(moves.Back().position.x, float(spot.x));
        EXPECT_EQ(moves.Back().position.y, float(spot.y));
        EXPECT_EQ(moves.Back().window, MainId());
        EXPECT_EQ(mouse.X(), float(spot.x));
        EXPECT_EQ(mouse.Y(), float(spot.y));
    }

    Run("mousemove", "--sync 200 100");
    Drain();
    Run("mousemove", "--sync 230 80");
    auto moves = Collect({InputEventKind::MouseMove}, 1);
    ASSERT_FALSE(moves.IsEmpty());
    float dx = 0.0f, dy = 0.0f;
    for (InputEvent const& move : moves)
    {
        dx += move.delta.x;
        dy += move.delta.y;
    }
    EXPECT_EQ(dx, 30.0f);
    EXPECT_EQ(dy, -20.0f);
}

TEST_F(DesktopInput, ButtonsAndWheelFromTheDesktop)
{
    Run("mousemove", "--sync 150 90");
    Drain();
    struct ButtonCase
    {
        int x11;
        MouseButton button;
    } const buttons[] = {{1, MouseButton::Left}, {2, MouseButton::Middle}, {3, MouseButton::Right}};
    for (ButtonCase const& c : buttons)
    {
        SCOPED_TRACE(c.x11);
        RunPlain("mousedown " + std::to_string(c.x11));
        auto down = Collect({InputEventKind::MouseDown}, 1);
        ASSERT_EQ(down.Size(), 1u);
        EXPECT_EQ(down[0].button, c.button);
        EXPECT_EQ(down[0].position.x, 150.0f);
        EXPECT_EQ(down[0].position.y, 90.0f);
        EXPECT_TRUE(m_shell->Input()->Mouse()->IsButtonDown(c.button));
        RunPlain("mouseup " + std::to_string(c.x11));
        auto up = Collect({InputEventKind::MouseUp}, 1);
        ASSERT_EQ(up.Size(), 1u);
        EXPECT_EQ(up[0].button, c.button);
        EXPECT_FALSE(m_shell->Input()->Mouse()->IsButtonDown(c.button));
    }

    // X buttons 4 and 5 are one notch of the wheel away from and toward the user.
    RunPlain("click 4");
    auto away = Collect({InputEventKind::MouseWheel}, 1);
    ASSERT_EQ(away.Size(), 1u);
    EXPECT_EQ(away[0].position.y, 1.0f);
    RunPlain("click 5");
    auto toward = Collect({InputEventKind::MouseWheel}, 1);
    ASSERT_EQ(toward.Size(), 1u);
    EXPECT_EQ(toward[0].position.y, -1.0f);
}

// Letters the layout lacks (the tool maps them onto a spare key) reach SDL as
// nothing at all under a bare X server, so only the layout's own are typed.
TEST_F(DesktopInput, TypedTextArrivesAsTextInputWhileTheWindowTakesText)
{
    IWindow& window = *m_shell->MainWindow();
    window.StartTextInput(TextInputKind::Text);
    Drain();
    struct TextCase
    {
        char const* typed;
        char const* utf8;
    } const cases[] = {{"abc", "abc"}, {"Hello, World!", "Hello, World!"}, {"a+b=[c];", "a+b=[c];"}};
    for (TextCase const& c : cases)
    {
        SCOPED_TRACE(c.utf8);
        RunPlain(std::string("type --delay 20 '") + c.typed + "'");
        std::string joined;
        for (int pump = 0; pump < 200 && joined.size() < std::strlen(c.utf8); ++pump)
        {
            SyncWithDisplay(&window);
            for (InputEvent const& event : PumpAndKeep({InputEventKind::TextInput}))
                joined += reinterpret_cast<char const*>(event.text);
            SDL_Delay(5);
        }
        EXPECT_EQ(joined, c.utf8);
        Drain();
    }
    window.StopTextInput();
}

// Pointer presses from the desktop reach a GUI root through the bridge at
// the window position they were made, and two quick ones count as a double
// click on the GUI's clock.
TEST_F(DesktopInput, DesktopClicksReachTheGuiAtTheirWindowPositionAndCountDoubleClicks)
{
    foundation::gui::testing::DispatcherRig rig(640.0f, 360.0f);
    rig.Box(*rig.root, "box", 200.0f, 100.0f, 100.0f, 80.0f);
    rig.root->UpdateLayout();
    foundation::gui::GuiInputBridge bridge(&rig.dispatcher);

    auto feed = [&](float seconds)
    {
        rig.dispatcher.Tick(seconds);
        SyncWithDisplay(m_shell->MainWindow());
        m_shell->ProcessEvents();
        for (InputEvent const& event : m_shell->Input()->Events())
            bridge.Dispatch(event);
    };
    auto clicksIn = [](std::vector<std::string> const& log)
    {
        std::vector<std::string> clicks;
        std::copy_if(log.begin(), log.end(), std::back_inserter(clicks),
                     [](std::string const& line) { return line.rfind("click ", 0) == 0; });
        return clicks;
    };

    Run("mousemove", "--sync 250 140");
    for (int pump = 0; pump < 20; ++pump)
        feed(0.01f);
    EXPECT_EQ(rig.dispatcher.GetMousePosition(), (core::Float2{250.0f, 140.0f}));
    rig.Take();

    // Two presses 0.2 s apart on the GUI's clock.
    RunPlain("click 1");
    for (int pump = 0; pump < 20; ++pump)
        feed(0.01f);
    RunPlain("click 1");
    for (int pump = 0; pump < 20; ++pump)
        feed(0.01f);
    EXPECT_EQ(clicksIn(rig.Take()), (std::vector<std::string>{"click box 1", "click box 2"}));

    // Outside the box the press clicks nothing; back in, after a pause, the
    // count starts over.
    Run("mousemove", "--sync 199 140");
    RunPlain("click 1");
    for (int pump = 0; pump < 60; ++pump)
        feed(0.01f);
    Run("mousemove", "--sync 200 140");
    RunPlain("click 1");
    for (int pump = 0; pump < 20; ++pump)
        feed(0.01f);
    EXPECT_EQ(clicksIn(rig.Take()), (std::vector<std::string>{"click box 1"}));
}

// Mouse look: with the pointer locked, the desktop's movements arrive as the
// frame's delta.
TEST_F(DesktopInput, LockedPointerMovementsArriveAsTheFramesDelta)
{
    IMouse& mouse = *m_shell->Input()->Mouse();
    // Away from the screen's centre, where a fresh server keeps the pointer:
    // a move onto the place it is already would keep --sync waiting.
    Run("mousemove", "--sync 300 170");
    Drain();
    mouse.SetRelativeMode(true);
    ASSERT_TRUE(mouse.RelativeMode());
    Drain();
    struct Step
    {
        int dx, dy;
    } const steps[] = {{10, 5}, {-25, 0}, {0, -40}, {7, 7}};
    for (Step const& step : steps)
    {
        SCOPED_TRACE(step.dx * 1000 + step.dy);
        // Not --sync: the locked pointer is put back, so the tool would wait
        // for a position it never sees; the pumping below waits instead.
        RunPlain("mousemove_relative -- " + std::to_string(step.dx) + " " + std::to_string(step.dy));
        float dx = 0.0f, dy = 0.0f;
        for (int pump = 0; pump < 100 && (dx != float(step.dx) || dy != float(step.dy)); ++pump)
        {
            SyncWithDisplay(m_shell->MainWindow());
            m_shell->ProcessEvents();
            dx += mouse.DeltaX();
            dy += mouse.DeltaY();
            SDL_Delay(5);
        }
        EXPECT_EQ(dx, float(step.dx));
        EXPECT_EQ(dy, float(step.dy));
    }
    mouse.SetRelativeMode(false);
}

// Held keys drive an input map as a player's would: four movement keys give a
// vector of unit length on the diagonals, opposite keys cancel, and a key
// bound with shift needs shift.
TEST_F(DesktopInput, HeldDesktopKeysDriveMovementAndAShiftedAction)
{
    using namespace foundation::input;
    using namespace foundation::input::testing;
    Binding shifted = KeyBinding(KeyCode::Space, KeyModifiers::LeftShift | KeyModifiers::RightShift);
    ActionRuntime runtime;
    runtime.SetMap(MakeMap({MakeSet(
        "Play", 0,
        {MakeAction("Move", {FourKeys(KeyCode::A, KeyCode::D, KeyCode::S, KeyCode::W)}),
         MakeAction("Dodge", {shifted})})}));
    ActionRef const move = runtime.Resolve(View("Move"));
    ActionRef const dodge = runtime.Resolve(View("Dodge"));
    ShellInputSource source(m_shell->Input());

    float const diagonal = 1.0f / std::sqrt(2.0f);
    struct Chord
    {
        char const* keys; // held together, in this order
        float x, y;
        bool dodge;
    } const chords[] = {
        {"w", 0.0f, 1.0f, false},
        {"w d", diagonal, diagonal, false},
        {"s a", -diagonal, -diagonal, false},
        {"a d", 0.0f, 0.0f, false},
        {"a d w", 0.0f, 1.0f, false},
        {"space", 0.0f, 0.0f, false},
        {"Shift_L space", 0.0f, 0.0f, true},
        {"Shift_R space d", 1.0f, 0.0f, true},
    };
    for (Chord const& chord : chords)
    {
        SCOPED_TRACE(chord.keys);
        RunPlain(std::string("keydown ") + chord.keys);
        for (int pump = 0; pump < 20; ++pump)
        {
            SyncWithDisplay(m_shell->MainWindow());
            m_shell->ProcessEvents();
            SDL_Delay(5);
        }
        runtime.Update(source, 1.0f / 60.0f);
        core::Float2 const value = runtime.Value2D(move);
        EXPECT_NEAR(value.x, chord.x, 1e-6f);
        EXPECT_NEAR(value.y, chord.y, 1e-6f);
        EXPECT_EQ(runtime.IsDown(dodge), chord.dodge);
        RunPlain(std::string("keyup ") + chord.keys);
        Drain();
        runtime.Update(source, 1.0f / 60.0f);
        EXPECT_FALSE(runtime.IsDown(move));
        EXPECT_FALSE(runtime.IsDown(dodge));
    }
}

} // namespace
} // namespace foundation::shell::testing
